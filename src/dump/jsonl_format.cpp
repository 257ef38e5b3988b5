#include "dump/jsonl_format.h"

#include <cstring>
#include <string_view>

#include "dump/number_rows.h"

namespace {

// Room for a record's line outside its texts, and for each field's outside its text.
constexpr size_t kRecordFrame = 128;
constexpr size_t kFieldFrame = 16;

// The record's status with what surrounds it, so that one copy writes it.
constexpr std::string_view kStatusTexts[] = {
    ",\"status\":\"active\",\"leader_mfn\":",
    ",\"status\":\"deleted\",\"leader_mfn\":",
    ",\"status\":\"physically-deleted\",\"leader_mfn\":",
    ",\"status\":\"absent\",\"leader_mfn\":",
};

char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

constexpr bool IsSubfieldCode(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The same by a look in a row of 256, for the loop that meets a mark at every subfield.
struct SubfieldCodes {
  bool is[256];
};
constexpr SubfieldCodes MakeSubfieldCodes() {
  SubfieldCodes codes{};
  for (int c = 0; c < 256; ++c) codes.is[c] = IsSubfieldCode(static_cast<uint8_t>(c));
  return codes;
}
constexpr SubfieldCodes kSubfieldCodes = MakeSubfieldCodes();

// "," and "[" and a tag of up to four digits and ",\"" in one row of eight bytes, for the start
// of each field: one move, and no division for the tags from 1000 up that most records hold.
// The first field's comma becomes the list's "[" once the fields are written, so that no
// field asks whether it is the first.
constexpr TagRows kTagOpenings = MakeTagRows(",[", ",\"");

// A field's ",[tag,\"".
char* PutTagOpening(char* at, int16_t tag) {
  if (tag < 0 || tag >= 10000) {
    *at++ = ',';
    *at++ = '[';
    at = WriteDecimal(at, tag);
    return Put(at, ",\"");
  }
  std::memcpy(at, kTagOpenings.text[tag], 8);
  return at + kTagOpenings.length[tag];
}

// Where the next mark "^x" begins at or after `from`, or `count`.
size_t NextMark(const uint8_t* bytes, size_t from, size_t count) {
  for (size_t i = from; i + 1 < count; ++i) {
    if (bytes[i] == '^' && IsSubfieldCode(bytes[i + 1])) return i;
  }
  return count;
}

void PutSubfields(const TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  size_t mark = NextMark(bytes, 0, count);
  PutJsonString(encoder, bytes, mark, out);
  PutText(out, ",[");
  bool first = true;
  while (mark < count) {
    const size_t start = mark + 2;
    const size_t next = NextMark(bytes, start, count);
    if (!first) PutChar(out, ',');
    first = false;
    PutChar(out, '[');
    PutJsonString(encoder, bytes + mark + 1, 1, out);
    PutChar(out, ',');
    PutJsonString(encoder, bytes + start, next - start, out);
    PutChar(out, ']');
    mark = next;
  }
  PutChar(out, ']');
}

// The JSON that a mark "^x" becomes: the end of the text before it, and the start of its pair,
// nine bytes with the code at the sixth; the first mark of a field opens the list of pairs, every
// later one closes the pair before it. Rows of sixteen, so that a mark is one move and its code.
// Each also holds the end of the field that no mark follows (its text's quote, the list of
// pairs closed or an empty one, and the field's "]"), so that the field's end is one move too,
// without asking whether a mark came.
struct MarkOpening {
  char text[16];
  char end[8];
  uint8_t end_length;
};
constexpr MarkOpening kFirstMark = {"\",[[\"?\",\"", "\",[]]", 5};
constexpr MarkOpening kLaterMark = {"\"],[\"?\",\"", "\"]]]", 4};
constexpr size_t kMarkBytes = 9;

char* PutMark(char* at, uint8_t code, const MarkOpening* opening) {
  std::memcpy(at, opening->text, 16);
  at[5] = static_cast<char>(code);  // a digit or a letter: itself in every encoding
  return at + kMarkBytes;
}

// The end of a split field, `opening` being what the next mark would open: no subfields, or
// the last one's.
char* PutSubfieldsEnd(char* at, const MarkOpening* opening) {
  std::memcpy(at, opening->end, 8);
  return at + opening->end_length;
}

#if defined(__SSE2__)
// A bit for each of sixteen bytes that needs a look in a split field: what a JSON string
// escapes or converts, and "^". Set bit 1, and "\" (5Ch) and "^" (5Eh) are both 5Eh and no other
// byte is: one comparison finds the two, and the loop tells them apart.
inline unsigned SubfieldLookMask16(__m128i v) {
  const __m128i marks = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x02)), _mm_set1_epi8(0x5E));
  const __m128i quotes = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i others = _mm_adds_epu8(_mm_sub_epi8(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x21));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(marks, quotes), others)));
}
#endif

#if defined(__SSE2__)
// One block of a split field (kWidth bytes, 16 or 32, copied to `*out` already, `look` its
// bytes that need a look): each row written with the rest of the block copied again after it,
// each mark as its JSON. `left` is what is left of the field from the block on. Returns how
// much of the field the block took: its length, or one more when a mark's code is the next
// block's first byte.
template <size_t kWidth>
[[gnu::always_inline]] inline size_t WriteSubfieldBlock(const char (*table)[8], const uint8_t* lengths,
                                                        const uint8_t* block, size_t block_length, size_t left,
                                                        uint32_t look, char** out, const MarkOpening** opening) {
  char* at = *out;
  size_t done = 0;  // bytes of the block written
  while (look != 0) {
    const size_t k = static_cast<unsigned>(__builtin_ctz(look));
    look &= look - 1;
    const uint8_t b = block[k];
    if (b == '^') {
      // A mark only before a code, inside the field; else a plain byte, in place already. A
      // code inside the block is inside the field; only a "^" at the block's end asks more.
      const bool inside = k + 1 < block_length;
      if (!inside && k + 1 >= left) continue;
      if (!kSubfieldCodes.is[block[k + 1]]) continue;
      at = PutMark(at + (k - done), block[k + 1], *opening);
      *opening = &kLaterMark;
      done = k + 2;
      if (!inside) {  // the code is the next block's first byte: begin after it
        *out = at;
        return done;
      }
      // The rest of the block copied again after the mark, as after a row; its code (a digit
      // or a letter) needs no look, so the bits left are the block's own.
      std::memcpy(at, block + done, kWidth);
      continue;
    }
    at += k - done;  // the plain bytes before it are in place already
    std::memcpy(at, table[b], 8);
    at += lengths[b];
    done = k + 1;
    std::memcpy(at, block + done, kWidth);
  }
  *out = at + (block_length - done);
  return block_length;
}
#endif

// How a record's texts are converted, settled once a record instead of once a field: checked
// as UTF-8, or through the encoder's JSON rows (raw too).
enum class JsonWay : uint8_t { kTable, kUtf8 };

// A field split at its marks, straight into the room reserved for it, in one pass over its
// bytes (a call a subfield, each copying its text into a buffer of its own, was most of the
// export's time). Through the code page's table: 32 bytes at a time as the plain conversion
// takes them, "^" looked at beside the bytes that need a row, and the rest of the block copied
// again after each mark as after a row (a block loaded and compared again after every mark
// cost a tenth of the export's instructions); only a mark whose code begins the next block
// begins that block after it. UTF-8, whose high bytes go through the sequence check: memchr finds the marks and
// each text between them is converted in place. The texts are read past their ends, as any
// field's are; what lies there is the field's own next bytes or the window's padding. The
// field's opening quote is written before, its end (the field's "]" too) here.
template <JsonWay kWay>
[[gnu::always_inline]] inline char* WriteSubfields(const TextEncoder& encoder, const uint8_t* bytes, size_t count,
                                                   char* at) {
  if constexpr (kWay == JsonWay::kUtf8) {
    const MarkOpening* opening = &kFirstMark;  // the next mark's
    const uint8_t* const end = bytes + count;
    const uint8_t* text = bytes;  // the text now being written: the leading text, then each subfield's
    const uint8_t* look = bytes;
    for (;;) {
      const auto* caret =
          look + 1 < end ? static_cast<const uint8_t*>(std::memchr(look, '^', static_cast<size_t>(end - look - 1))) : nullptr;
      if (caret == nullptr) break;
      if (!IsSubfieldCode(caret[1])) {
        look = caret + 1;
        continue;
      }
      at = EncodeJsonText(encoder, text, static_cast<size_t>(caret - text), at);
      at = PutMark(at, caret[1], opening);
      opening = &kLaterMark;
      text = caret + 2;
      look = text;
    }
    at = EncodeJsonText(encoder, text, static_cast<size_t>(end - text), at);
    return PutSubfieldsEnd(at, opening);
  }
  const MarkOpening* opening = &kFirstMark;  // the next mark's
#if defined(__SSE2__)
  const char (*const table)[8] = encoder.json;
  const uint8_t* const lengths = encoder.json_length;
  if (count - 1 < 16) {  // 1 to 16 bytes (half of a catalogue's fields) in one block of 16
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
    const uint32_t look = SubfieldLookMask16(v) & text_blocks::kLowBits.of[count];
    WriteSubfieldBlock<16>(table, lengths, bytes, count, count, look, &at, &opening);
  } else {
    // A block of 32 copied, and a bit for each of its first `length` bytes that needs a look.
    const auto take = [&](const uint8_t* block, size_t length) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), high);
      return (SubfieldLookMask16(low) | SubfieldLookMask16(high) << 16) & text_blocks::kLowBits.of[length];
    };
    // Whole blocks, then the last one (none when a mark's code ended the field).
    size_t i = 0;
    while (count - i > 32) {
      const uint32_t look = take(bytes + i, 32);
      i += WriteSubfieldBlock<32>(table, lengths, bytes + i, 32, count - i, look, &at, &opening);
    }
    if (i < count) {
      const uint32_t look = take(bytes + i, count - i);
      WriteSubfieldBlock<32>(table, lengths, bytes + i, count - i, count - i, look, &at, &opening);
    }
  }
#else
  const uint8_t* text = bytes;
  for (size_t i = 0; i + 1 < count; ++i) {
    if (bytes[i] != '^' || !IsSubfieldCode(bytes[i + 1])) continue;
    at = EncodeJsonText(encoder, text, static_cast<size_t>(bytes + i - text), at);
    at = PutMark(at, bytes[i + 1], opening);
    opening = &kLaterMark;
    text = bytes + i + 2;
    ++i;
  }
  at = EncodeJsonText(encoder, text, static_cast<size_t>(bytes + count - text), at);
#endif
  return PutSubfieldsEnd(at, opening);
}

// The line written straight into room reserved for all of it.
template <bool kSubfields, JsonWay kWay>
char* WriteJsonRecord(int32_t mfn, const WholeRecord& record, const TextEncoder& encoder, char* at) {
  at = Put(at, "{\"mfn\":");
  at = WriteDecimal(at, mfn);
  at = Put(at, kStatusTexts[record.status > 3 ? 3 : record.status]);
  at = WriteDecimal(at, record.leader_mfn);
  at = Put(at, ",\"fields\":");
  char* const list = at;  // the list's "[": the first field's comma, or its own byte
  for (const WholeField& field : record.fields) {
    at = PutTagOpening(at, field.tag);
    if constexpr (kSubfields) {
      at = WriteSubfields<kWay>(encoder, field.bytes, static_cast<size_t>(field.length), at);
    } else {
      if constexpr (kWay == JsonWay::kUtf8) {
        at = text_blocks::EncodeUtf8Piece<text_blocks::Shape::kJson>(encoder, field.bytes,
                                                                     static_cast<size_t>(field.length), at);
      } else {
        at = text_blocks::EncodeThroughTable<text_blocks::Shape::kJson>(encoder.json, encoder.json_length,
                                                                        field.bytes, static_cast<size_t>(field.length), at);
      }
      std::memcpy(at, "\"]", 2);
      at += 2;
    }
  }
  if (at == list) {
    *at++ = '[';
  } else {
    *list = '[';
  }
  return Put(at, "]}\n");
}

// The same through the buffer's own calls, for a record too large to be given room at once,
// and for fields split at their subfields.
void PutRecordPiecewise(int32_t mfn, const WholeRecord& record, const TextEncoder& encoder, bool subfields,
                        OutputBuffer& out) {
  PutText(out, "{\"mfn\":");
  PutNumber(out, mfn);
  PutText(out, ",\"status\":\"");
  PutText(out, JsonStatusWord(record.status));
  PutText(out, "\",\"leader_mfn\":");
  PutNumber(out, record.leader_mfn);
  PutText(out, ",\"fields\":[");
  bool first = true;
  for (const WholeField& field : record.fields) {
    if (!first) PutChar(out, ',');
    first = false;
    PutChar(out, '[');
    PutNumber(out, field.tag);
    PutChar(out, ',');
    if (subfields) {
      PutSubfields(encoder, field.bytes, static_cast<size_t>(field.length), out);
    } else {
      PutJsonString(encoder, field.bytes, static_cast<size_t>(field.length), out);
    }
    PutChar(out, ']');
  }
  PutText(out, "]}\n");
}

}  // namespace

const char* JsonStatusWord(RecordStatus status) {
  switch (status) {
    case 0: return "active";
    case 1: return "deleted";
    case 2: return "physically-deleted";
    default: return "absent";
  }
}

void PutJsonRecord(int32_t mfn, const WholeRecord& record, const TextEncoder& encoder, bool subfields,
                   OutputBuffer& out) {
  // The most the line can take, without a pass over the fields.
  const int64_t field_bytes = FieldBytesBound(record);
  const size_t most = kRecordFrame + kEncodeSlack + kJsonWidest * static_cast<size_t>(field_bytes) +
                      kFieldFrame * record.fields.size();
  if (field_bytes > static_cast<int64_t>(kMinOutputBufferSize) || most > kMinOutputBufferSize / 2) return PutRecordPiecewise(mfn, record, encoder, subfields, out);
  char* const begin = ReserveOutput(out, most);
  const bool utf8 = encoder.encoding == DumpEncoding::kUtf8;
  char* const end = subfields ? utf8 ? WriteJsonRecord<true, JsonWay::kUtf8>(mfn, record, encoder, begin)
                                     : WriteJsonRecord<true, JsonWay::kTable>(mfn, record, encoder, begin)
                    : utf8    ? WriteJsonRecord<false, JsonWay::kUtf8>(mfn, record, encoder, begin)
                              : WriteJsonRecord<false, JsonWay::kTable>(mfn, record, encoder, begin);
  CommitOutput(out, static_cast<size_t>(end - begin));
}
