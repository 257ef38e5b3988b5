#include "dump/marc_record.h"

#include <cstring>
#include <iterator>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dump/marc_text.h"
#include "dump/number_rows.h"

namespace {

constexpr char kFieldEnd = '\x1E';
constexpr char kRecordEnd = '\x1D';
constexpr char kSubfieldMark = '\x1F';
constexpr size_t kLeaderBytes = 24;
constexpr size_t kEntryBytes = 12;
constexpr size_t kMostFieldBytes = 9999;    // four digits, the terminator counted
constexpr size_t kMostRecordBytes = 99999;  // five digits
constexpr int kLeaderTags = 3000;           // tag 3000 + n: leader position n
constexpr uint32_t kSettablePositions = 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 17 | 1u << 18 | 1u << 19;

using marc_text::CodeOf;
using marc_text::IsCode;
using marc_text::SmallCode;
char Blank(uint8_t c) { return c == '#' ? ' ' : static_cast<char>(c); }

// Each byte's indicator where it may be one (a digit, a small letter, a blank or "#", "#"
// meaning blank); 0 for any other byte.
struct IndicatorTable {
  char indicator[256];
};
constexpr IndicatorTable MakeIndicatorTable() {
  IndicatorTable table{};
  for (int c = 0; c < 256; ++c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == ' ') table.indicator[c] = static_cast<char>(c);
  }
  table.indicator[static_cast<int>('#')] = ' ';
  return table;
}
constexpr IndicatorTable kIndicators = MakeIndicatorTable();
inline char IndicatorOf(uint8_t c) { return kIndicators.indicator[c]; }

// A bit for each of the 16 bytes at `at` that is "^". Most fields are a few dozen bytes with a
// mark or two: a call of memchr a mark cost more than the rest of the field's work.
inline unsigned CaretMask(const uint8_t* at) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('^'))));
#else
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) mask |= static_cast<unsigned>(at[k] == '^') << k;
  return mask;
#endif
}

// Where the next mark "^x" begins at or after `from`, or `count`. Reads up to 16 bytes past
// `count`, which the fields and the output's room allow.
inline size_t NextMark(const uint8_t* bytes, size_t from, size_t count) {
  for (size_t i = from; i + 1 < count; i += 16) {
    unsigned mask = CaretMask(bytes + i);
    const size_t left = count - 1 - i;  // a mark needs its code before `count`
    if (left < 16) mask &= (1u << left) - 1;
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (IsCode(bytes[at + 1])) return at;
    }
  }
  return count;
}

// A data field's indicators and where its subfields start.
struct DataShape {
  char indicators[2] = {' ', ' '};
  size_t first_mark = 0;  // the first "^x", or the field's length
  bool leading = false;   // the text before the first mark is a subfield "a" of its own
  // The first subfield's code and where its text starts: the one pass opens it before it
  // starts (marc_text.h).
  char first_code = 'a';
  size_t first_text = 0;
};

[[gnu::always_inline]] inline DataShape ShapeData(const uint8_t* bytes, size_t count) {
  DataShape shape;
  // Most data fields start "10^a": two indicators and a mark, found without a scan.
  if (count > 3 && bytes[2] == '^') {
    const char first = IndicatorOf(bytes[0]);
    const char second = IndicatorOf(bytes[1]);
    const char code = CodeOf(bytes[3]);
    // Every indicator and code has 20h set (a blank, a digit, a small letter): one test for
    // the three.
    static_assert((' ' & '0' & '9' & 'a' & 'z' & 0x20) != 0);
    if ((first & second & code & 0x20) != 0) {
      shape.first_mark = 2;
      shape.indicators[0] = first;
      shape.indicators[1] = second;
      shape.first_code = code;
      shape.first_text = 4;
      return shape;
    }
  }
  shape.first_mark = NextMark(bytes, 0, count);
  // (A field of two bytes without a mark has no mark at 2: its text is its subfield "a".)
  if (shape.first_mark == 2 && count > 2 && IndicatorOf(bytes[0]) != 0 && IndicatorOf(bytes[1]) != 0) {
    shape.indicators[0] = IndicatorOf(bytes[0]);
    shape.indicators[1] = IndicatorOf(bytes[1]);
  } else {
    shape.leading = shape.first_mark > 0;
  }
  // Without text before it the first mark is a mark "^x" of the field (a data field has text).
  if (!shape.leading) {
    shape.first_code = CodeOf(bytes[shape.first_mark + 1]);
    shape.first_text = shape.first_mark + 2;
  }
  return shape;
}

// Each subfield in order as (code, from, to) over the field's bytes.
template <typename Each>
void ForEachSubfield(const uint8_t* bytes, size_t count, const DataShape& shape, Each each) {
  if (shape.leading) each('a', 0, shape.first_mark);
  size_t mark = shape.first_mark;
  while (mark < count) {
    const size_t next = NextMark(bytes, mark + 2, count);
    each(SmallCode(bytes[mark + 1]), mark + 2, next);
    mark = next;
  }
}

enum class Role : uint8_t { kControl, kData, kSkip };

// How a record's texts are converted: in one pass with their marks and escapes (marc_text.h),
// or, for UTF-8 input, whose sequences are checked whole, converted first and then looked at
// again for the marks and the escapes.
enum class Way : uint8_t { kChecked, kOnePass };

// Whether an encoder's texts can take the one pass: not UTF-8 input, and no byte from 80h up
// becomes ASCII, which the pass would not see as a mark, or an XML mark, where the converted
// text holds one. The short code pages and raw bytes are so (the MARC tests check their
// rows); any other code page iconv knows takes the way of UTF-8, which looks at what was
// converted.
Way WayOf(const TextEncoder& encoder) {
  return encoder.encoding == DumpEncoding::kUtf8 || encoder.encoding == DumpEncoding::kNamed ? Way::kChecked
                                                                                              : Way::kOnePass;
}

// One field left out or changed, for the counts and the --verbose line.
struct Noted {
  NoteKind kind;
  int16_t tag;
};

// What one record is in MARC, whatever the form: its leader (lengths left to ISO 2709) and
// what it leaves out. Kept from record to record, a thread each.
struct MarcPlan {
  char leader[kLeaderBytes];
  RecordStatus status = 0;
  bool utf8 = false;
  uint32_t set = 0;  // the positions the record's tags set, to note a tag that sets one again
  // What the record leaves out, in field order: most records note a field or two, and the
  // rare record that notes more than the first ones hold goes on in `more_noted`.
  Noted noted[16];
  size_t noted_count = 0;
  std::vector<Noted> more_noted;
};

[[gnu::always_inline]] inline void Note(MarcPlan& plan, NoteKind kind, int16_t tag) {
  if (plan.noted_count < std::size(plan.noted)) {
    plan.noted[plan.noted_count++] = {kind, tag};
  } else {
    plan.more_noted.push_back({kind, tag});
  }
}

template <typename Each>
void ForEachNoted(const MarcPlan& plan, Each each) {
  for (size_t k = 0; k < plan.noted_count; ++k) each(plan.noted[k]);
  for (const Noted& noted : plan.more_noted) each(noted);
}

// The record's leader before its tags 3000 + n, which the writers give to TakeLeaderTag as they
// meet them; the overrides go last (EndLeader). MARCXML and MARC-in-JSON keep the leader's
// place and write it once the fields are written: looking for the leader tags first cost a
// pass over the fields of its own.
void StartLeader(RecordStatus status, bool utf8, MarcPlan& plan) {
  std::memcpy(plan.leader, "00000n    2200000   4500", kLeaderBytes);
  plan.leader[5] = status == 1 ? 'd' : 'n';
  plan.leader[9] = utf8 ? 'a' : ' ';
  plan.status = status;
  plan.utf8 = utf8;
  plan.set = 0;
  plan.noted_count = 0;
  plan.more_noted.clear();
}

// Field `field`, tag 3000 + `position`: its position set, or the field noted.
[[gnu::always_inline]] inline void TakeLeaderTag(const WholeField& field, int position, MarcPlan& plan) {
  const bool settable = (kSettablePositions >> position & 1) != 0;
  const bool one = field.length == 1 && field.bytes[0] >= 0x20 && field.bytes[0] < 0x7F;
  if (!settable || !one) {
    Note(plan, NoteKind::kLeaderTagUnused, field.tag);
    return;
  }
  // The record's status and the output's coding are the writer's to say where it knows them.
  if ((position == 5 && plan.status == 1) || (position == 9 && plan.utf8)) return;
  if ((plan.set >> position & 1) != 0) Note(plan, NoteKind::kLeaderTagUnused, field.tag);
  plan.set |= 1u << position;
  plan.leader[position] = Blank(field.bytes[0]);
}

void EndLeader(const MarcOptions& options, MarcPlan& plan) {
  for (uint32_t set_here = options.leader.set; set_here != 0; set_here &= set_here - 1) {
    const auto n = static_cast<size_t>(__builtin_ctz(set_here));
    plan.leader[n] = options.leader.value[n];
  }
}

// The bytes of all the fields' texts, for the room the record takes: four at a time, the
// fields being many and the work for each small.
[[gnu::always_inline]] inline size_t TextBytes(std::span<const WholeField> fields) {
  size_t bytes[4] = {};
  size_t k = 0;
  for (; k + 4 <= fields.size(); k += 4) {
    bytes[0] += static_cast<size_t>(fields[k].length);
    bytes[1] += static_cast<size_t>(fields[k + 1].length);
    bytes[2] += static_cast<size_t>(fields[k + 2].length);
    bytes[3] += static_cast<size_t>(fields[k + 3].length);
  }
  for (; k < fields.size(); ++k) bytes[0] += static_cast<size_t>(fields[k].length);
  return bytes[0] + bytes[1] + bytes[2] + bytes[3];
}

// What a field is in MARC, noting why when it is left out (a leader tag is the leader's:
// TakeLeaderTag). `separators`: look for the ISO 2709 separators here; the one pass finds them
// as it converts, and so does ISO 2709 and MARCXML's conversion of UTF-8.
[[gnu::always_inline]] inline Role RoleOf(const WholeField& field, bool separators, MarcPlan& plan) {
  // One comparison for the tags MARC has; the leader tags are among the others.
  if (static_cast<unsigned>(field.tag) > 999u) {
    const int position = field.tag - kLeaderTags;
    if (position < 0 || position >= static_cast<int>(kLeaderBytes)) {
      Note(plan, NoteKind::kTagOutOfRange, field.tag);
    } else {
      TakeLeaderTag(field, position, plan);
    }
    return Role::kSkip;
  }
  const auto count = static_cast<size_t>(field.length);
  if (separators && HoldsIsoSeparator(field.bytes, count)) {
    Note(plan, NoteKind::kFieldHoldsMark, field.tag);
    return Role::kSkip;
  }
  if (field.tag < 10) return Role::kControl;
  if (count == 0) {
    Note(plan, NoteKind::kEmptyField, field.tag);
    return Role::kSkip;
  }
  return Role::kData;
}

// The record's notes: counted, and with --verbose said on the record's line.
// The --verbose line of a record that noted something.
[[gnu::noinline]] void SayNoteLine(const MarcPlan& plan, int32_t mfn, DumpNotes& notes) {
  static constexpr const char* kCauses[] = {
      "left out, a tag above 999 or below 0", "left out, more than 9999 bytes", "left out, holding a byte 1Dh, 1Eh or 1Fh",
      "left out, leader tags that set nothing", "left out, data fields without text", "U+FFFD for a control character"};
  static_assert(std::size(kCauses) == static_cast<size_t>(NoteKind::kCount));
  std::string line;
  for (size_t k = 0; k < std::size(kCauses); ++k) {
    std::string tags;
    ForEachNoted(plan, [&](const Noted& noted) {
      if (static_cast<size_t>(noted.kind) == k) tags += (tags.empty() ? "" : ", ") + std::to_string(noted.tag);
    });
    if (!tags.empty()) line += (line.empty() ? "" : "; ") + std::string(kCauses[k]) + ": " + tags;
  }
  AddNoteLine(notes, mfn, line);
}

// Counted here, in the writer's call: most records note a field, and the line's work (a call
// of its own) only with --verbose.
void SayNotes(const MarcPlan& plan, int32_t mfn, DumpNotes* notes) {
  if (notes == nullptr || plan.noted_count == 0) return;
  ForEachNoted(plan, [&](const Noted& noted) { CountNote(*notes, noted.kind, noted.tag, mfn); });
  if (notes->verbose) SayNoteLine(plan, mfn, *notes);
}

char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Each tag MARC has (000-999) in three digits and a quote, in one copy of four bytes: every
// place a tag is written is followed by a quote (MARCXML, MARC-in-JSON) or by bytes written
// after it (ISO 2709's directory entry).
struct TagTexts {
  char text[1000][4];
};
constexpr TagTexts MakeTagTexts() {
  TagTexts texts{};
  for (int n = 0; n < 1000; ++n) {
    texts.text[n][0] = static_cast<char>('0' + n / 100);
    texts.text[n][1] = static_cast<char>('0' + n / 10 % 10);
    texts.text[n][2] = static_cast<char>('0' + n % 10);
    texts.text[n][3] = '"';
  }
  return texts;
}
constexpr TagTexts kTagTexts = MakeTagTexts();

// The tag (0-999) at `at`, a quote after it.
char* PutTag(char* at, int16_t tag) {
  std::memcpy(at, kTagTexts.text[tag], 4);
  return at + 3;
}

// Room for a record that does not go straight into the output: a buffer a thread, grown to
// the largest record met.
char* Room(std::vector<char>& buffer, size_t size) {
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

// The record written into `room` bytes by `write` (which returns its end, or nullptr for a
// record left out): straight into the output when it fits the buffer's least room, else in a
// buffer of the thread's first.
template <typename Write>
void WriteWithin(size_t room, OutputBuffer& out, Write write) {
  if (room <= kMinOutputBufferSize) {
    char* const begin = ReserveOutput(out, room);
    char* const end = write(begin);
    if (end != nullptr) CommitOutput(out, static_cast<size_t>(end - begin));
    return;
  }
  thread_local std::vector<char> scratch;
  char* const begin = Room(scratch, room);
  char* const end = write(begin);
  if (end != nullptr) PutBytes(out, begin, static_cast<size_t>(end - begin));
}

// Whether the leader holds any of three characters, which MARCXML or MARC-in-JSON must write
// otherwise: almost never, so the 24 bytes are looked at together.
[[gnu::always_inline]] inline bool LeaderHolds(const char (&leader)[kLeaderBytes], char a, char b, char c) {
#if defined(__SSE2__)
  const auto holds = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i any = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(a)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(b)), _mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
    return _mm_movemask_epi8(any) != 0;
  };
  static_assert(kLeaderBytes == 24);
  return holds(leader) || holds(leader + 8);
#else
  for (const char k : leader) {
    if (k == a || k == b || k == c) return true;
  }
  return false;
#endif
}

// Out of line for MARC-in-JSON, whose writer the compiler gave fewer registers with it inline.
[[gnu::noinline]] bool LeaderHoldsOutOfLine(const char (&leader)[kLeaderBytes], char a, char b, char c) {
  return LeaderHolds(leader, a, b, c);
}

// ---- ISO 2709 ----


// Every "^x" of the encoded text from `from` to `to` made a subfield mark: the marks are ASCII,
// so the text holds one exactly where the field's bytes do.
// In one pass over every "^": a code is never a "^", so marks cannot overlap and each "^"
// is looked at once. Reads up to 16 bytes past `to`, within the record's room.
void MarkSubfields(char* from, char* to) {
  auto* const bytes = reinterpret_cast<uint8_t*>(from);
  const auto count = static_cast<size_t>(to - from);
  for (size_t i = 0; i + 1 < count; i += 16) {
    unsigned mask = CaretMask(bytes + i);
    const size_t left = count - 1 - i;
    if (left < 16) mask &= (1u << left) - 1;
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (!IsCode(bytes[at + 1])) continue;
      bytes[at] = kSubfieldMark;
      bytes[at + 1] = static_cast<uint8_t>(SmallCode(bytes[at + 1]));
    }
  }
}

// Whether a record's fields, `bytes` of text in all, write less than 10000 bytes of data
// whatever they hold: each byte becomes at most kListingWidest, and a field adds at most five
// (its indicators, the first subfield's mark and code where the text before the first mark
// is a subfield of its own, its terminator). No field of such a record can then be too long,
// every start is below 10000 and the record below 99999 bytes, so that its writer checks none
// of these field by field; most catalogues' records are all short.
bool IsShortIso(size_t fields, size_t bytes) { return kListingWidest * bytes + 5 * fields < 10000; }

// A directory entry of a short record (IsShortIso): its start below 10000.
[[gnu::always_inline]] inline char* WriteShortEntry(char* at, size_t tag, size_t length, size_t start) {
  std::memcpy(at, kSmallNumberTexts.three_places[tag], 4);
  std::memcpy(at + 3, kFourDigits.text[length], 4);
  at[7] = '0';
  std::memcpy(at + 8, kFourDigits.text[start], 4);
  return at + kEntryBytes;
}

template <Way kWay, bool kShort>
char* WriteIso(int32_t mfn, std::span<const WholeField> fields, const MarcOptions& options,
               MarcPlan& plan, DumpNotes* notes, char* begin) {
  using marc_text::Frame;
  const TextEncoder& encoder = *options.encoder;
  char* const directory = begin + kLeaderBytes;
  // The data starts after room for an entry a field, and moves down to the directory's end
  // where fields are left out (the leader tags, in most records): counting the fields MARC
  // has no entry for first cost more than the move.
  char* const data = directory + kEntryBytes * fields.size() + 1;
  char* d = data;
  char* entry = directory;
  for (const WholeField& field : fields) {
    const Role role = RoleOf(field, false, plan);
    if (role == Role::kSkip) continue;
    const auto count = static_cast<size_t>(field.length);
    char* const start = d;
    bool separators = false;
    if constexpr (kWay == Way::kOnePass) {
      marc_text::Found found;
      if (role == Role::kControl) {
        d = marc_text::ConvertText<Frame::kIso, false>(encoder, field.bytes, count, d, nullptr, found);
      } else {
        const DataShape shape = ShapeData(field.bytes, count);
        *d++ = shape.indicators[0];
        *d++ = shape.indicators[1];
        d = marc_text::PutFirstSubfield<Frame::kIso>(d, shape.first_code);
        const size_t from = shape.first_text;
        d = marc_text::ConvertText<Frame::kIso, true>(encoder, field.bytes + from, count - from, d, nullptr, found);
      }
      separators = found.separators;
    } else if (role == Role::kControl) {
      d = EncodeDataText(encoder, field.bytes, count, d, &separators);
    } else {
      const DataShape shape = ShapeData(field.bytes, count);
      *d++ = shape.indicators[0];
      *d++ = shape.indicators[1];
      if (shape.leading) {
        *d++ = kSubfieldMark;
        *d++ = 'a';
        d = EncodeDataText(encoder, field.bytes, shape.first_mark, d, &separators);
      }
      char* const subfields = d;
      bool more = false;
      d = EncodeDataText(encoder, field.bytes + shape.first_mark, count - shape.first_mark, d, &more);
      separators = separators || more;
      MarkSubfields(subfields, d);
    }
    if (separators) {
      d = start;
      Note(plan, NoteKind::kFieldHoldsMark, field.tag);
      continue;
    }
    const auto length = static_cast<size_t>(d - start) + 1;
    if (!kShort && length > kMostFieldBytes) {
      d = start;
      Note(plan, NoteKind::kFieldTooLong, field.tag);
      continue;
    }
    *d++ = kFieldEnd;
    const auto offset = static_cast<size_t>(start - data);
    if constexpr (kShort) {
      entry = WriteShortEntry(entry, static_cast<size_t>(field.tag), length, offset);
    } else {
      // Past five digits the record is too long whatever follows; its length decides below.
      entry = offset > kMostRecordBytes ? entry + kEntryBytes : WriteDirectoryEntry(entry, static_cast<size_t>(field.tag), length, offset);
    }
  }
  const auto directory_size = static_cast<size_t>(entry - directory);
  const auto data_size = static_cast<size_t>(d - data);
  const size_t base = kLeaderBytes + directory_size + 1;
  const size_t total = base + data_size + 1;
  if (!kShort && total > kMostRecordBytes) {
    if (notes != nullptr) {
      ++notes->records_too_long;
      if (notes->verbose) {
        AddNoteLine(*notes, mfn, "left out, its " + std::to_string(total) + " bytes are more than the 99999 of ISO 2709");
      }
    }
    return nullptr;
  }
  SayNotes(plan, mfn, notes);
  if (begin + base != data) std::memmove(begin + base, data, data_size);
  begin[base - 1] = kFieldEnd;
  begin[total - 1] = kRecordEnd;
  EndLeader(options, plan);
  std::memcpy(begin, plan.leader, kLeaderBytes);
  WriteFiveDigits(begin, total);
  WriteFiveDigits(begin + 12, base);
  return begin + total;
}

size_t IsoRoom(size_t fields, size_t bytes) {
  return kLeaderBytes + kEntryBytes * fields + 2 + kEncodeSlack + kListingWidest * bytes + 8 * fields;
}

// ---- MARCXML ----

// The bytes of encoded text XML needs written otherwise: its three marks, a carriage return
// (which a reader would make a line feed of), and the control characters it cannot hold.
struct XmlLooks {
  bool look[256];
};
constexpr XmlLooks MakeXmlLooks() {
  XmlLooks looks{};
  for (int b = 0; b < 0x20; ++b) looks.look[b] = b != '\t' && b != '\n';
  looks.look[static_cast<int>('&')] = looks.look[static_cast<int>('<')] = looks.look[static_cast<int>('>')] = true;
  return looks;
}
constexpr XmlLooks kXmlLooks = MakeXmlLooks();

// The text encoded at `at` and made XML; at most kXmlWidest bytes a byte, and kEncodeSlack.
constexpr size_t kXmlWidest = 5;
// Where the first byte of [from, to) that XML needs written otherwise is, or `to`: sixteen
// bytes at a time, the candidates (bytes up to 1Fh and the three marks) looked up one by one.
// Reads up to 16 bytes past `to`, within the record's room.
char* FirstXmlLook(char* from, char* to) {
#if defined(__SSE2__)
  for (char* block = from; block < to; block += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, marks)));
    if (to - block < 16) mask &= (1u << (to - block)) - 1;
    for (; mask != 0; mask &= mask - 1) {
      char* const at = block + __builtin_ctz(mask);
      if (kXmlLooks.look[static_cast<uint8_t>(*at)]) return at;
    }
  }
  return to;
#else
  while (from < to && !kXmlLooks.look[static_cast<uint8_t>(*from)]) ++from;
  return from;
#endif
}

char* WriteXmlText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* at, bool* replaced,
                   bool* separators) {
  bool found = false;
  char* const end = EncodeDataText(encoder, bytes, count, at, &found);
  *separators = *separators || found;
  char* p = FirstXmlLook(at, end);
  if (p == end) return end;
  // Rare: the rest again from a copy, with its marks as entities.
  thread_local std::vector<char> copy;
  copy.assign(p, end);
  for (const char c : copy) {
    const auto b = static_cast<uint8_t>(c);
    if (!kXmlLooks.look[b]) {
      *p++ = c;
    } else if (c == '&') {
      p = Put(p, "&amp;");
    } else if (c == '<') {
      p = Put(p, "&lt;");
    } else if (c == '>') {
      p = Put(p, "&gt;");
    } else if (c == '\r') {
      p = Put(p, "&#13;");
    } else {
      p = Put(p, "\xEF\xBF\xBD");
      *replaced = true;
    }
  }
  return p;
}

template <Way kWay>
char* WriteXml(std::span<const WholeField> fields, const MarcOptions& options, MarcPlan& plan, char* at) {
  using marc_text::Frame;
  const TextEncoder& encoder = *options.encoder;
  const marc_text::EventBytes marks = marc_text::MakeEventBytes<Frame::kXml>();
  at = options.xml_namespace ? Put(at, "<record xmlns=\"http://www.loc.gov/MARC21/slim\">\n") : Put(at, "<record>\n");
  at = Put(at, "  <leader>");
  char* const leader = at;  // written once the fields have set it
  at = Put(at + kLeaderBytes, "</leader>\n");
  for (const WholeField& field : fields) {
    const Role role = RoleOf(field, false, plan);
    if (role == Role::kSkip) continue;
    const auto count = static_cast<size_t>(field.length);
    bool replaced = false;
    bool separators = false;  // found as the text is converted; the field is then taken back
    char* const field_start = at;
    if (role == Role::kControl) {
      static constexpr char kHead[] = "  <controlfield tag=\"000\">";
      static_assert(sizeof kHead - 1 == 26);
      std::memcpy(at, kHead, 26);
      PutTag(at + 21, field.tag);
      at += 26;
      if constexpr (kWay == Way::kOnePass) {
        marc_text::Found found;
        at = marc_text::ConvertText<Frame::kXml, false>(encoder, field.bytes, count, at, &marks, found);
        replaced = found.replaced;
        separators = found.separators;
      } else {
        at = WriteXmlText(encoder, field.bytes, count, at, &replaced, &separators);
      }
      at = Put(at, "</controlfield>\n");
    } else {
      const DataShape shape = ShapeData(field.bytes, count);
      // The head and the first subfield's in one copy, the tag, the indicators and the code
      // put in their places after.
      static constexpr char kHead[] = "  <datafield tag=\"000\" ind1=\" \" ind2=\" \">\n    <subfield code=\"a\">";
      static_assert(sizeof kHead - 1 == 65);
      std::memcpy(at, kHead, 65);
      PutTag(at + 18, field.tag);
      at[29] = shape.indicators[0];
      at[38] = shape.indicators[1];
      if constexpr (kWay == Way::kOnePass) {
        at[62] = shape.first_code;
        at += 65;
        const size_t from = shape.first_text;
        marc_text::Found found;
        at = marc_text::ConvertText<Frame::kXml, true>(encoder, field.bytes + from, count - from, at, &marks, found);
        replaced = found.replaced;
        separators = found.separators;
        at = Put(at, "</subfield>\n  </datafield>\n");
      } else {
        at += 42;
        ForEachSubfield(field.bytes, count, shape, [&](char code, size_t from, size_t to) {
          at = Put(at, "    <subfield code=\"");
          *at++ = code;
          at = Put(at, "\">");
          at = WriteXmlText(encoder, field.bytes + from, to - from, at, &replaced, &separators);
          at = Put(at, "</subfield>\n");
        });
        at = Put(at, "  </datafield>\n");
      }
    }
    if (separators) {
      at = field_start;
      Note(plan, NoteKind::kFieldHoldsMark, field.tag);
      continue;
    }
    if (replaced) Note(plan, NoteKind::kControlReplaced, field.tag);
  }
  EndLeader(options, plan);
  // A leader position set from a field or --leader may hold any printable ASCII character.
  if (!LeaderHolds(plan.leader, '<', '>', '&')) {
    std::memcpy(leader, plan.leader, kLeaderBytes);
  } else {
    size_t wider = 0;
    for (const char c : plan.leader) wider += c == '&' ? 4 : c == '<' || c == '>' ? 3 : 0;
    char* const after = leader + kLeaderBytes;
    std::memmove(after + wider, after, static_cast<size_t>(at - after));
    at += wider;
    char* put = leader;
    for (const char c : plan.leader) {
      put = c == '<' ? Put(put, "&lt;") : c == '>' ? Put(put, "&gt;") : c == '&' ? Put(put, "&amp;") : (*put++ = c, put);
    }
  }
  return Put(at, "</record>\n");
}

size_t XmlRoom(size_t fields, size_t bytes) {
  // The leader's 24 bytes may each be an entity. A subfield takes 4 bytes of the field ("^x"
  // and a byte of text or none) and 36 of frame.
  return 160 + 4 * 24 + kEncodeSlack + (kXmlWidest + 20) * bytes + 120 * fields;
}

// ---- MARC-in-JSON ----

template <Way kWay>
char* WriteJson(std::span<const WholeField> fields, const MarcOptions& options, MarcPlan& plan, char* at) {
  using marc_text::Frame;
  const TextEncoder& encoder = *options.encoder;
  const marc_text::EventBytes marks = marc_text::MakeEventBytes<Frame::kJson>();
  at = Put(at, "{\"leader\":\"");
  char* const leader = at;  // written once the fields have set it
  // Each field is written after a comma, and the first comma made the array's "[" at the end:
  // no field has to know whether one came before it.
  at = Put(at + kLeaderBytes, "\",\"fields\":");
  char* const list = at;
  for (const WholeField& field : fields) {
    // The one pass finds the separators as it converts, and takes the field back.
    const Role role = RoleOf(field, kWay == Way::kChecked, plan);
    if (role == Role::kSkip) continue;
    const auto count = static_cast<size_t>(field.length);
    char* const field_start = at;
    at = Put(at, ",{\"");
    at = PutTag(at, field.tag);
    marc_text::Found found;
    if (role == Role::kControl) {
      at = Put(at, "\":\"");
      if constexpr (kWay == Way::kOnePass) {
        at = marc_text::ConvertText<Frame::kJson, false>(encoder, field.bytes, count, at, &marks, found);
      } else {
        at = EncodeJsonText(encoder, field.bytes, count, at);
      }
      at = Put(at, "\"}");
    } else {
      const DataShape shape = ShapeData(field.bytes, count);
      // The head and the first subfield's in one copy, the indicators and the code put in
      // their places after.
      static constexpr char kHead[] = "\":{\"ind1\":\" \",\"ind2\":\" \",\"subfields\":[{\"a\":\"";
      static_assert(sizeof kHead - 1 == 44);
      std::memcpy(at, kHead, 44);
      at[11] = shape.indicators[0];
      at[22] = shape.indicators[1];
      if constexpr (kWay == Way::kOnePass) {
        at[40] = shape.first_code;
        at += 44;
        const size_t from = shape.first_text;
        at = marc_text::ConvertText<Frame::kJson, true>(encoder, field.bytes + from, count - from, at, &marks, found);
        at = Put(at, "\"}]}}");
      } else {
        at += 38;
        bool first_subfield = true;
        ForEachSubfield(field.bytes, count, shape, [&](char code, size_t from, size_t to) {
          at = Put(at, first_subfield ? "{\"" : ",{\"");
          first_subfield = false;
          *at++ = code;
          at = Put(at, "\":\"");
          at = EncodeJsonText(encoder, field.bytes + from, to - from, at);
          at = Put(at, "\"}");
        });
        at = Put(at, "]}}");
      }
    }
    if (found.separators) {
      at = field_start;
      Note(plan, NoteKind::kFieldHoldsMark, field.tag);
      continue;
    }
  }
  if (at == list) *at++ = ',';  // no field: the array is "[]"
  *list = '[';
  EndLeader(options, plan);
  // A leader position set from a field or --leader may hold any printable ASCII character.
  if (!LeaderHoldsOutOfLine(plan.leader, '"', '\\', '"')) {
    std::memcpy(leader, plan.leader, kLeaderBytes);
  } else {
    size_t wider = 0;
    for (const char c : plan.leader) wider += c == '"' || c == '\\' ? 1 : 0;
    char* const after = leader + kLeaderBytes;
    std::memmove(after + wider, after, static_cast<size_t>(at - after));
    at += wider;
    char* put = leader;
    for (const char c : plan.leader) {
      if (c == '"' || c == '\\') *put++ = '\\';
      *put++ = c;
    }
  }
  return Put(at, "]}\n");
}

size_t JsonRoom(size_t fields, size_t bytes) {
  return 80 + 24 + kEncodeSlack + (kJsonWidest + 6) * bytes + 80 * fields;  // the leader's 24 bytes may each be escaped
}

}  // namespace

bool MarcLeaderPositionSettable(int position) {
  return position >= 0 && position < static_cast<int>(kLeaderBytes) && (kSettablePositions >> position & 1) != 0;
}

bool ParseMarcLeaderSetting(std::string_view text, MarcLeader* leader, std::string* problem) {
  const size_t equals = text.find('=');
  int position = 0;
  bool number = equals != std::string_view::npos && equals > 0 && equals <= 2;
  for (size_t k = 0; number && k < equals; ++k) {
    number = text[k] >= '0' && text[k] <= '9';
    position = position * 10 + (text[k] - '0');
  }
  if (!number || equals + 1 >= text.size()) {
    *problem = "needs POS=VALUE, a leader position and the characters to put there, as in 6=a or 17=#";
    return false;
  }
  const std::string_view value = text.substr(equals + 1);
  for (size_t k = 0; k < value.size(); ++k) {
    const int at = position + static_cast<int>(k);
    if (!MarcLeaderPositionSettable(at)) {
      *problem = "position " + std::to_string(at) + " is the writer's to fill (set 5-9 and 17-19)";
      return false;
    }
    const auto c = static_cast<uint8_t>(value[k]);
    if (c < 0x20 || c >= 0x7F) {
      *problem = "a leader position holds one ASCII character";
      return false;
    }
    leader->value[at] = Blank(c);
    leader->set |= 1u << at;
  }
  return true;
}

void PutMarcRecord(MarcForm form, int32_t mfn, RecordStatus status, std::span<const WholeField> fields,
                   const MarcOptions& options, DumpNotes* notes, OutputBuffer& out) {
  if (status == 2 || status == 3) return;
  thread_local MarcPlan plan;
  const bool utf8 = form == MarcForm::kXml || options.encoder->encoding != DumpEncoding::kRaw;
  StartLeader(status, utf8, plan);
  const bool one_pass = WayOf(*options.encoder) == Way::kOnePass;
  switch (form) {
    case MarcForm::kIso2709: {
      const size_t bytes = TextBytes(fields);
      const bool short_record = IsShortIso(fields.size(), bytes);
      WriteWithin(IsoRoom(fields.size(), bytes), out, [&](char* at) {
        if (short_record) {
          return one_pass ? WriteIso<Way::kOnePass, true>(mfn, fields, options, plan, notes, at)
                          : WriteIso<Way::kChecked, true>(mfn, fields, options, plan, notes, at);
        }
        return one_pass ? WriteIso<Way::kOnePass, false>(mfn, fields, options, plan, notes, at)
                        : WriteIso<Way::kChecked, false>(mfn, fields, options, plan, notes, at);
      });
      return;
    }
    case MarcForm::kXml:
      WriteWithin(XmlRoom(fields.size(), TextBytes(fields)), out, [&](char* at) {
        return one_pass ? WriteXml<Way::kOnePass>(fields, options, plan, at) : WriteXml<Way::kChecked>(fields, options, plan, at);
      });
      break;
    case MarcForm::kJson:
      WriteWithin(JsonRoom(fields.size(), TextBytes(fields)), out, [&](char* at) {
        return one_pass ? WriteJson<Way::kOnePass>(fields, options, plan, at)
                        : WriteJson<Way::kChecked>(fields, options, plan, at);
      });
      break;
  }
  SayNotes(plan, mfn, notes);
}

void PutMarcXmlCollectionStart(OutputBuffer& out) {
  PutText(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection xmlns=\"");
  PutText(out, kMarcXmlNamespace);
  PutText(out, "\">\n");
}

void PutMarcXmlCollectionEnd(OutputBuffer& out) { PutText(out, "</collection>\n"); }

void AppendMarcRecord(MarcForm form, int32_t mfn, RecordStatus status, std::span<const WholeField> fields,
                      const MarcOptions& options, DumpNotes* notes, std::string* text) {
  thread_local OutputBuffer out;
  OpenOutputToText(&out, text, kMinOutputBufferSize);
  PutMarcRecord(form, mfn, status, fields, options, notes, out);
  FlushOutput(out);
}
