// Running a compiled format on one record. Errors unwind by an exception of their own, caught
// in RunFormat: the path without errors pays nothing for them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/format.h"
#include "format/format_bases.h"
#include "format/format_program.h"
#include "format/format_text.h"

using namespace pft;

namespace {

struct RunFailure {
  std::string message;
};

[[noreturn]] void Throw(std::string message) { throw RunFailure{std::move(message)}; }

// The first '^' in [p, end), or end, where [lo, end) may be read: sixteen bytes at a time,
// inline (a call of memchr for each of a record's short subfields cost more than the
// search); the last few as the sixteen that end at `end`, when the field is that long.
inline const uint8_t* FindMark(const uint8_t* lo, const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
  const __m128i mark = _mm_set1_epi8('^');
  while (end - p >= 16) {
    const unsigned hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mark)));
    if (hits != 0) return p + __builtin_ctz(hits);
    p += 16;
  }
  if (p < end && end - lo >= 16) {
    const unsigned all = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)), mark)));
    const unsigned hits = all >> (16 - (end - p));
    return hits != 0 ? p + __builtin_ctz(hits) : end;
  }
#else
  (void)lo;
#endif
  while (p < end && *p != '^') ++p;
  return p;
}

// A piece of a field's bytes.
struct Bytes {
  const uint8_t* p;
  int32_t n;
  // The selector's offset and length applied.
  Bytes Cut(const FieldSelector& spec) const {
    if (!spec.cut) return *this;
    Bytes b = *this;
    if (spec.offset > 0) {
      const int32_t skip = spec.offset < b.n ? spec.offset : b.n;
      b.p += skip;
      b.n -= skip;
    }
    if (spec.length >= 0 && spec.length < b.n) b.n = spec.length;
    return b;
  }
};

// What the searches below look for: subfield marks, or every byte heading and data modes
// change ('^' '<' '>' '=').
struct MarkBytes {
  static bool Byte(uint8_t c) { return c == '^'; }
#if defined(__SSE2__)
  static __m128i Vector(__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8('^')); }
#endif
};
struct HeadingBytes {
  static bool Byte(uint8_t c) { return c == '^' || c == '<' || c == '>' || c == '='; }
#if defined(__SSE2__)
  static __m128i Vector(__m128i v) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('^')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
                        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8('='))));
  }
#endif
};

// The bytes of [p + block, p + block + 16) that lie inside [p, p + n) and that Match looks
// for, as bits from `block` on; nothing outside [p, p + n) is read. A text shorter than
// sixteen bytes is read as two overlapping loads of eight (or four) bytes.
template <typename Match>
inline unsigned MatchesAt(const uint8_t* p, int32_t block, int32_t n) {
#if defined(__SSE2__)
  if (n - block >= 16)
    return static_cast<unsigned>(
        _mm_movemask_epi8(Match::Vector(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + block)))));
  if (n >= 16) {
    // The last few: the sixteen that end the text, without those already seen.
    return static_cast<unsigned>(
               _mm_movemask_epi8(Match::Vector(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))))) >>
           (16 - (n - block));
  }
  if (n >= 8) {
    const auto eight = [](const uint8_t* at) {
      return static_cast<unsigned>(
                 _mm_movemask_epi8(Match::Vector(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))))) &
             0xFFu;
    };
    return (eight(p) | eight(p + n - 8) << (n - 8)) >> block;
  }
  if (n >= 4) {
    const auto four = [](const uint8_t* at) {
      int32_t word;
      std::memcpy(&word, at, 4);
      return static_cast<unsigned>(_mm_movemask_epi8(Match::Vector(_mm_cvtsi32_si128(word)))) & 0xFu;
    };
    return (four(p) | four(p + n - 4) << (n - 4)) >> block;
  }
#endif
  unsigned hits = 0;
  const int32_t stop = n - block < 16 ? n - block : 16;
  for (int32_t i = 0; i < stop; ++i) hits |= static_cast<unsigned>(Match::Byte(p[block + i])) << i;
  return hits;
}

inline unsigned MarksAt(const uint8_t* p, int32_t block, int32_t n) { return MatchesAt<MarkBytes>(p, block, n); }

// The first byte of [p, end) that heading and data modes change ('^' '<' '>' '='), or end,
// where [lo, end) may be read (and no more): sixteen bytes at a time from p.
inline const uint8_t* FindHeadingMark(const uint8_t* lo, const uint8_t* p, const uint8_t* end) {
  const auto n = static_cast<int32_t>(end - lo);
  for (auto block = static_cast<int32_t>(p - lo); block < n; block += 16) {
    const unsigned hits = MatchesAt<HeadingBytes>(lo, block, n);
    if (hits != 0) return lo + block + __builtin_ctz(hits);
  }
  return end;
}

// The text of one occurrence as a selector takes it: subfield, offset, length. Returned by
// value, in registers: written through pointers and read back at once, it stalled the loads.
[[gnu::always_inline]] inline Bytes Extract(const FieldSelector& spec, const uint8_t* bytes, int32_t length) {
  const uint8_t* p = bytes;
  const int32_t n = length < 0 ? 0 : length;
  const uint8_t want = spec.subfield;
  if (want == 0) return Bytes{p, n}.Cut(spec);
  const uint8_t* const end = p + n;
  if (want == '*') {
    const uint8_t* start = n >= 2 && p[0] == '^' ? p + 2 : p;
    const uint8_t* stop = FindMark(p, start, end);
    return Bytes{start, static_cast<int32_t>(stop - start)}.Cut(spec);
  }
  // Codes match in either case: the selector holds the lower one.
  const uint8_t want_upper = spec.subfield_upper;
  // One pass over the marks, sixteen bytes at a time: the subfield's mark, then the next mark
  // after its code, which ends it.
  const uint8_t* start = nullptr;
  for (int32_t block = 0; block < n; block += 16) {
    unsigned hits = MarksAt(p, block, n);
    while (hits != 0) {
      const uint8_t* q = p + block + __builtin_ctz(hits);
      hits &= hits - 1;
      if (start != nullptr) {
        if (q < start) continue;
        return Bytes{start, static_cast<int32_t>(q - start)}.Cut(spec);
      }
      if (q + 1 >= end) continue;
      const uint8_t code = q[1];
      if (code == want || code == want_upper) start = q + 2;
    }
  }
  if (start == nullptr) return Bytes{p, 0};
  return Bytes{start, static_cast<int32_t>(end - start)}.Cut(spec);
}

// The decimal digits of v, right-aligned in at least `width` places filled with `pad`, as
// printf's "%*.0f" ("%0*d" with a pad of '0') writes a whole number: the sign before zeros,
// after blanks. Returns the bytes written; `out` holds width + 21 bytes.
size_t WholeDigits(int64_t v, int width, char pad, char* out) {
  // Two digits at a time, from the right: half the divisions.
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  // The digits end in the middle, so that sixteen bytes from the first may always be read.
  char digits[40];
  char* d = digits + 24;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  while (u >= 100) {
    const size_t pair = static_cast<size_t>(u % 100) * 2;
    u /= 100;
    d -= 2;
    d[0] = kPairs[pair];
    d[1] = kPairs[pair + 1];
  }
  if (u >= 10) {
    d -= 2;
    d[0] = kPairs[u * 2];
    d[1] = kPairs[u * 2 + 1];
  } else {
    *--d = static_cast<char>('0' + u);
  }
  int n = static_cast<int>(digits + 24 - d);
  const int sign = v < 0 ? 1 : 0;
  const int fill = width > n + sign ? width - n - sign : 0;
  size_t at = 0;
  if (pad == '0' && sign) out[at++] = '-';
  for (int i = 0; i < fill; ++i) out[at++] = pad;
  if (pad != '0' && sign) out[at++] = '-';
  // `out` has room for sixteen from here (width + 21 in all); what lies past the digits is
  // not part of what is returned.
  if (n <= 16) {
    std::memcpy(out + at, d, 16);
  } else {
    std::memcpy(out + at, d, static_cast<size_t>(n));
  }
  return at + static_cast<size_t>(n);
}

// Whether v is a whole number that WholeDigits writes as printf would: below 1e15, and not
// the negative zero ("-0").
bool PlainWhole(double v) { return std::fabs(v) < 1e15 && v == std::floor(v) && !(v == 0 && std::signbit(v)); }

}  // namespace

struct FormatMachine {
  const FormatProgram* prog = nullptr;
  // The program's vectors as plain pointers: a statement is reached with two loads fewer.
  const Node* nodes = nullptr;
  const int32_t* items = nullptr;
  const FieldSelector* selectors = nullptr;
  const char* texts = nullptr;
  const FormatField* fields = nullptr;
  int32_t count = 0;
  int32_t mfn = 0;
  Mode mode;
  int32_t iocc = 0;  // the repeatable group's turn; 0 outside groups
  bool raw = false;  // fields as stored: the operands of comparisons
  bool broken = false;
  int64_t steps_left = 0;  // of the record's step limit: a decrement and a sign test a step
  int64_t step_limit = kMaxFormatSteps;
  int ref_depth = 0;
  FormatText* top = nullptr;
  FormatText output;  // the record's text, handed to the caller at the end
  size_t top_start = 0;
  double numbers[kFormatVariables] = {};
  std::string strings[kFormatVariables];
  // The variables set in this record, to clear before the next.
  std::vector<int32_t> set_numbers, set_strings;
  bool number_set[kFormatVariables] = {};
  bool string_set[kFormatVariables] = {};
  std::vector<std::unique_ptr<FormatText>> scratch;
  size_t scratch_used = 0;
  // proc's copy of the record: fields and the bytes they point into, two of each so that the
  // copy being built may read the one in use.
  std::vector<FormatField> proc_fields[2];
  std::string proc_bytes[2];
  int proc_side = 0;
  int64_t proc_added = 0;
  std::vector<int64_t> proc_offsets;
  FormatBases bases;

  // ---- Buffers ----------------------------------------------------------------------------

  struct Scratch {
    FormatMachine* m;
    FormatText* text;
    explicit Scratch(FormatMachine* machine) : m(machine) {
      if (m->scratch_used == m->scratch.size()) {
        if (m->scratch.size() >= 4096) Throw("the format's values nest deeper than the interpreter allows");
        m->scratch.push_back(std::make_unique<FormatText>());
      }
      text = m->scratch[m->scratch_used++].get();
      text->clear();
    }
    ~Scratch() { --m->scratch_used; }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
  };

  // The checks of the limits are inline and the messages out of line, so that the checks
  // stay a comparison each on the path that passes them.
  [[noreturn, gnu::cold, gnu::noinline]] void StepsPassed() const {
    Throw("the record took more than the limit of " + std::to_string(step_limit) + " steps (a loop?)");
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void SizePassed() {
    Throw("the record's text is longer than the limit of " + std::to_string(kMaxFormatOutputBytes) + " bytes");
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void WorkPassed() {
    Throw("the record wrote more than the limit of " + std::to_string(kMaxFormatWorkBytes) + " bytes (a loop?)");
  }

  void Step() {
    if (--steps_left < 0) StepsPassed();
  }

  void CheckSize(const FormatText& sink) {
    // A text no longer than the limit cannot hold more than the limit past its start: one
    // comparison on every write, the exact one only for a long text.
    if (sink.size() > static_cast<size_t>(kMaxFormatOutputBytes) &&
        sink.size() - (&sink == top ? top_start : 0) > static_cast<size_t>(kMaxFormatOutputBytes))
      SizePassed();
  }

  [[gnu::always_inline]] void Put(FormatText& sink, const char* p, size_t n) {
    Work(n);
    sink.append(p, n);
    CheckSize(sink);
  }

  // Every byte written into a text, values and variables included: a loop that copies a large
  // text again and again ends at this bound as one that turns too often ends at its steps.
  int64_t work_left = kMaxFormatWorkBytes;  // of the record's bound
  void Work(size_t n) {
    work_left -= static_cast<int64_t>(n);
    if (work_left < 0) WorkPassed();
  }

  // The first place of `needle` in `hay` from `from` on, in linear time whatever the texts.
  static size_t Find(std::string_view hay, std::string_view needle, size_t from) {
    if (from > hay.size()) return std::string::npos;
    const void* hit = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    return hit == nullptr ? std::string::npos : static_cast<size_t>(static_cast<const char*>(hit) - hay.data());
  }
  void Put(FormatText& sink, std::string_view text) { Put(sink, text.data(), text.size()); }

  // A selector's indentation: the format says how much (up to a thousand million), so the text's limit is
  // looked at before the blanks go in, not after (an indentation of a thousand million made a
  // text of a gigabyte first), and the blanks count as bytes written, as every other text does.
  [[gnu::noinline]] void Indent(FormatText& sink, int32_t blanks) {
    const size_t start = &sink == top ? top_start : 0;
    if (sink.size() - start + static_cast<size_t>(blanks) > static_cast<size_t>(kMaxFormatOutputBytes)) SizePassed();
    Work(static_cast<size_t>(blanks));
    sink.append(static_cast<size_t>(blanks), ' ');
  }

  // A literal of the program: every one the compiler stores lies inside its texts.
  std::string_view Text(const TextRef& ref) const {
    return std::string_view(texts + ref.offset, static_cast<size_t>(ref.length));
  }

  // Column(sink) == 0, without the search for the line's start: the text is empty or ends a line.
  bool AtLineStart(const FormatText& sink) const {
    const size_t start = &sink == top ? top_start : 0;
    return sink.size() == start || sink.back() == '\n';
  }

  int32_t Column(const FormatText& sink) const {
    size_t start = &sink == top ? top_start : 0;
    const void* nl = memrchr(sink.data() + start, '\n', sink.size() - start);
    size_t line = nl == nullptr ? start : static_cast<size_t>(static_cast<const char*>(nl) - sink.data()) + 1;
    return static_cast<int32_t>(sink.size() - line);
  }

  // ---- Fields -----------------------------------------------------------------------------

  // The index of the record's fields by tag: for each slot of the program (a tag it names) its
  // first field and count, and for each field the next of its tag. Made at the first look at
  // a field, again after the fields change (ref, proc). What it was made of, so that the next
  // format of a set may keep it for the same record (FormatRun::same_record).
  bool indexed = false;
  // Each slot's first field and count side by side: one store clears both, one line holds both.
  struct SlotHead {
    int32_t first;
    int32_t total;
  };
  std::vector<SlotHead> slot_heads;
  std::vector<int32_t> next_same;
  const FormatField* indexed_fields = nullptr;
  int32_t indexed_count = 0;
  uint64_t indexed_set = 0;

  void Index() {
    const int32_t slots = prog->slot_count;
    if (slot_heads.size() < static_cast<size_t>(slots)) slot_heads.resize(static_cast<size_t>(slots));
    if (next_same.size() < static_cast<size_t>(count)) next_same.resize(static_cast<size_t>(count));
    SlotHead* heads = slot_heads.data();
    int32_t* next = next_same.data();
    for (int32_t s = 0; s < slots; ++s) heads[s] = SlotHead{-1, 0};
    const uint16_t* direct = prog->slot_by_tag.data();
    const auto direct_tags = static_cast<uint32_t>(prog->slot_by_tag.size());
    // Tags past the table have a slot only when the format names a far one: most formats
    // name none, and most of a record's tags are then passed over with one comparison.
    const bool far = !prog->far_slots.empty();
    for (int32_t i = count - 1; i >= 0; --i) {
      const int32_t tag = fields[i].tag;
      int32_t slot;
      if (static_cast<uint32_t>(tag) < direct_tags) {
        slot = direct[tag] - 1;
      } else {
        if (!far) continue;
        slot = prog->SlotOf(tag);
      }
      if (slot < 0) continue;
      SlotHead& head = heads[slot];
      next[i] = head.first;
      head.first = i;
      ++head.total;
    }
    indexed = true;
    indexed_fields = fields;
    indexed_count = count;
    indexed_set = prog->slot_set;
  }

  // The first field of the tag, then each next one; -1 past the last. A tag without a slot
  // is looked for through the record.
  int32_t FirstField(int32_t slot, int32_t tag) {
    if (slot >= 0) {
      if (!indexed) Index();
      return slot_heads[static_cast<size_t>(slot)].first;
    }
    return NextByScan(tag, -1);
  }
  int32_t NextField(int32_t slot, int32_t tag, int32_t i) const {
    return slot >= 0 ? next_same[static_cast<size_t>(i)] : NextByScan(tag, i);
  }
  int32_t NextByScan(int32_t tag, int32_t i) const {
    for (int32_t j = i + 1; j < count; ++j) {
      if (fields[j].tag == tag) return j;
    }
    return -1;
  }

  int32_t Occurrences(int32_t slot, int32_t tag) {
    if (slot >= 0) {
      if (!indexed) Index();
      return slot_heads[static_cast<size_t>(slot)].total;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) n += fields[i].tag == tag;
    return n;
  }

  // Writes one occurrence's text in the current mode: as stored, inline, in the lower proof
  // mode that most of a format's fields are written in; the other modes apart.
  [[gnu::always_inline]] void PutField(FormatText& sink, const uint8_t* p, int32_t n) {
    if (raw || (mode.kind == 0 && !mode.upper)) {
      Put(sink, reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      return;
    }
    PutFieldInMode(sink, p, n);
  }

  [[gnu::noinline]] void PutFieldInMode(FormatText& sink, const uint8_t* p, int32_t n) {
    // Most subfields hold nothing heading and data modes change: as stored, in one search.
    if (!mode.upper && FindHeadingMark(p, p, p + n) == p + n) {
      Put(sink, reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      return;
    }
    size_t start = sink.size();
    if (mode.kind == 0) {
      sink.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    } else {
      // Heading and data modes: subfield marks become punctuation ("^a" "; ", "^b"-"^i" ", ",
      // any other ". "; a mark at the start goes), "<…>" keep their text without the brackets,
      // and "=…" inside them goes.
      bool in_angle = false, skipping = false;
      for (int32_t i = 0; i < n; ++i) {
        // Runs of plain bytes go in one append.
        if (!skipping) {
          const auto run = static_cast<int32_t>(FindHeadingMark(p, p + i, p + n) - p);
          if (run > i) {
            sink.append(reinterpret_cast<const char*>(p + i), static_cast<size_t>(run - i));
            i = run;
            if (i >= n) break;
          }
        }
        uint8_t c = p[i];
        if (c == '^' && i + 1 < n) {
          uint8_t code = p[i + 1];
          if (code >= 'A' && code <= 'Z') code = static_cast<uint8_t>(code - 'A' + 'a');
          ++i;
          if (sink.size() == start) continue;
          if (code == 'a') {
            sink.append("; ");
          } else if (code >= 'b' && code <= 'i') {
            sink.append(", ");
          } else {
            sink.append(". ");
          }
          continue;
        }
        if (c == '<') {
          in_angle = true;
          skipping = false;
          continue;
        }
        if (c == '>' && in_angle) {
          in_angle = false;
          skipping = false;
          continue;
        }
        if (c == '=' && in_angle) {
          skipping = true;
          continue;
        }
        if (skipping) continue;
        sink.push_back(static_cast<char>(c));
      }
    }
    Work(sink.size() - start);
    if (mode.upper) {
      for (size_t i = start; i < sink.size(); ++i) {
        sink[i] = static_cast<char>(prog->upper[static_cast<uint8_t>(sink[i])]);
      }
    }
    CheckSize(sink);
  }

  // The occurrences a selector takes, each as its text after subfield, offset and length;
  // kept from record to record.
  struct Piece {
    const uint8_t* bytes;
    int32_t length;
    int32_t occurrence;
  };
  // A selector's pieces of the record, made once a record (a group's every turn takes them):
  // every occurrence, the range it takes, and the first and last occurrence of the range that
  // give text (conditional literals go once around them, "+" literals stop short of them).
  struct SelectorPieces {
    uint32_t generation = 0;
    int32_t nocc = 0, lo = 1, hi = 0, first = 0, last = 0;
    size_t at = 0;  // its first piece in piece_pool
  };
  std::vector<SelectorPieces> selector_pieces;
  // The pieces of every selector of the generation, one after another: a selector met first on
  // a later record takes no memory of its own.
  std::vector<Piece> piece_pool;
  size_t pool_used = 0;
  // Moves on whenever the fields change (a new record, ref, proc): pieces of an older one are
  // made again.
  uint32_t generation = 1;
  void FieldsChanged() {
    indexed = false;
    pool_used = 0;
    if (++generation == 0) {
      for (SelectorPieces& c : selector_pieces) c.generation = 0;
      generation = 1;
    }
  }

  const SelectorPieces& PiecesOf(const FieldSelector& spec) {
    SelectorPieces& c = selector_pieces[static_cast<size_t>(&spec - selectors)];
    if (c.generation == generation) return c;
    c.generation = generation;
    c.at = pool_used;
    int32_t nocc = 0;
    for (int32_t i = FirstField(spec.slot, spec.tag); i >= 0; i = NextField(spec.slot, spec.tag, i)) {
      if (pool_used == piece_pool.size()) piece_pool.resize(piece_pool.size() * 2 + 64);
      const Bytes piece = Extract(spec, fields[i].bytes, fields[i].length);
      piece_pool[pool_used++] = Piece{piece.p, piece.n, nocc + 1};
      ++nocc;
    }
    const Piece* pieces = piece_pool.data() + c.at;
    c.nocc = nocc;
    c.lo = 1;
    c.hi = nocc;
    if (spec.occ_range) {
      c.lo = spec.occ_from == -1 ? nocc : spec.occ_from;
      c.hi = spec.occ_to == -1 ? nocc : spec.occ_to;
    }
    c.first = c.last = 0;
    for (int32_t k = 0; k < nocc; ++k) {
      const Piece& piece = pieces[k];
      if (piece.length <= 0 || piece.occurrence < c.lo || piece.occurrence > c.hi) continue;
      if (c.first == 0) c.first = piece.occurrence;
      c.last = piece.occurrence;
    }
    return c;
  }

  void RunField(const FieldSelector& spec, FormatText& sink) {
    if (spec.dummy == 0 && !spec.occ_range) {
      // The common cases first: a field absent, or there once (its only occurrence is the
      // first and the last, and a group's turns after the first have nothing of it).
      const int32_t only = FirstField(spec.slot, spec.tag);
      if (only < 0) return;
      if (NextField(spec.slot, spec.tag, only) < 0) {
        if (iocc > 1) return;
        const Bytes piece = Extract(spec, fields[only].bytes, fields[only].length);
        if (piece.n <= 0) return;
        if (spec.bare) {
          PutField(sink, piece.p, piece.n);
          Step();
          return;
        }
        if (spec.cond_prefix.present()) Put(sink, Text(spec.cond_prefix));
        if (spec.rep_prefix.present() && !spec.rep_prefix_plus) Put(sink, Text(spec.rep_prefix));
        if (spec.indent > 0 && AtLineStart(sink)) Indent(sink, spec.indent);
        PutField(sink, piece.p, piece.n);
        if (spec.rep_suffix.present() && !spec.rep_suffix_plus) Put(sink, Text(spec.rep_suffix));
        if (spec.cond_suffix.present()) Put(sink, Text(spec.cond_suffix));
        Step();
        return;
      }
    }
    RunFieldPieces(spec, sink);
  }

  // A selector of a field there more than once, of an occurrence range, or a dummy one: its
  // pieces of the record, made once, then the turn or range it takes. Apart, so that the
  // common path above stays a small frame.
  [[gnu::noinline]] void RunFieldPieces(const FieldSelector& spec, FormatText& sink) {
    const SelectorPieces& taken = PiecesOf(spec);
    const Piece* pieces = piece_pool.data() + taken.at;
    const int32_t nocc = taken.nocc, lo = taken.lo, hi = taken.hi, first = taken.first, last = taken.last;
    int32_t from = lo, to = hi;
    if (iocc > 0) {
      // Inside a group: the group's turn, within the range.
      if (iocc < lo || iocc > hi) {
        from = 1;
        to = 0;
      } else {
        from = to = iocc;
      }
    }
    if (spec.dummy != 0) {
      bool in_turn = iocc > 0;
      bool present = in_turn ? (from <= to && from <= nocc && pieces[static_cast<size_t>(from - 1)].length > 0)
                             : first != 0;
      if ((spec.dummy == 'd') != present) return;
      // In a group the conditional literals go once: at the first and last turn that has the
      // field (d), or at the first turn (n).
      bool opening = !in_turn || (spec.dummy == 'd' ? from == first : iocc == 1);
      bool closing = !in_turn || (spec.dummy == 'd' ? from == last : iocc == 1);
      if (opening && spec.cond_prefix.present()) Put(sink, Text(spec.cond_prefix));
      if (spec.rep_prefix.present()) Put(sink, Text(spec.rep_prefix));
      if (spec.rep_suffix.present()) Put(sink, Text(spec.rep_suffix));
      if (closing && spec.cond_suffix.present()) Put(sink, Text(spec.cond_suffix));
      return;
    }
    if (first == 0) return;
    if (from < 1) from = 1;
    if (to > nocc) to = nocc;
    for (int32_t occ = from; occ <= to; ++occ) PutOccurrence(spec, taken, pieces[static_cast<size_t>(occ - 1)], sink);
  }

  // One occurrence of the selector's pieces with the literals it takes there.
  void PutOccurrence(const FieldSelector& spec, const SelectorPieces& taken, const Piece& piece, FormatText& sink) {
    if (piece.length <= 0) return;
    const int32_t occ = piece.occurrence;
    if (occ == taken.first && spec.cond_prefix.present()) Put(sink, Text(spec.cond_prefix));
    if (spec.rep_prefix.present() && !(spec.rep_prefix_plus && occ == taken.first)) Put(sink, Text(spec.rep_prefix));
    if (spec.indent > 0 && AtLineStart(sink)) Indent(sink, spec.indent);
    PutField(sink, piece.bytes, piece.length);
    if (spec.rep_suffix.present() && !(spec.rep_suffix_plus && occ == taken.last)) Put(sink, Text(spec.rep_suffix));
    if (occ == taken.last && spec.cond_suffix.present()) Put(sink, Text(spec.cond_suffix));
    Step();
  }

  // A group of one selector of its one tag (kRepeatedField): a turn for each occurrence (one
  // when there is none), its step, then the occurrence of the turn, as the group ran it.
  [[gnu::noinline]] void RunRepeatedField(const FieldSelector& spec, FormatText& sink) {
    const int32_t only = FirstField(spec.slot, spec.tag);
    if (only < 0 || NextField(spec.slot, spec.tag, only) < 0) {
      Step();
      if (only < 0) return;
      const int32_t saved = iocc;
      iocc = 1;
      RunField(spec, sink);
      iocc = saved;
      return;
    }
    const SelectorPieces& taken = PiecesOf(spec);
    const Piece* pieces = piece_pool.data() + taken.at;
    for (int32_t occ = 1; occ <= taken.nocc; ++occ) {
      Step();
      PutOccurrence(spec, taken, pieces[static_cast<size_t>(occ - 1)], sink);
    }
  }

  // f(mfn, W, D) with constant W and D (kMfnDigits): as PutF writes a whole number.
  [[gnu::noinline]] void PutMfnDigits(const Node& n, FormatText& sink) {
    char buffer[320];
    const int32_t places = n.decimals > 0 ? n.decimals + 1 : 0;
    size_t at = WholeDigits(mfn, n.width - places, ' ', buffer);
    if (places > 0) {
      buffer[at++] = '.';
      std::memset(buffer + at, '0', static_cast<size_t>(n.decimals));
      at += static_cast<size_t>(n.decimals);
    }
    Put(sink, buffer, at);
  }

  bool OccurrencePresent(const FieldSelector& spec, int32_t which) {
    int32_t occ = 0;
    for (int32_t i = FirstField(spec.slot, spec.tag); i >= 0; i = NextField(spec.slot, spec.tag, i)) {
      if (++occ != which) continue;
      return Extract(spec, fields[i].bytes, fields[i].length).n > 0;
    }
    return false;
  }

  // ---- Statements -------------------------------------------------------------------------

  void RunList(Span list, FormatText& sink) {
    int32_t i = 0;
    if (broken) {
      // A break waiting already (one inside a condition's or a value's text): the list's first
      // statement runs, then the test, as after every statement; past it the flag is clear,
      // and only statements that may set it return it.
      if (list.count == 0) return;
      RunStatement(items[list.first], sink);
      if (broken) return;
      i = 1;
    }
    for (; i < list.count; ++i) {
      if (RunStatement(items[list.first + i], sink)) return;
    }
  }

  // The statements of nearly every format's every record here; the others, with their values
  // and buffers, in RunOther, so that this stays a small frame. True when a break waits to end
  // the list: only statements that may hold one (if and those RunOther runs) look at the flag.
  bool RunStatement(int32_t index, FormatText& sink) {
    const Node& node = nodes[index];
    Step();
    switch (node.kind) {
      case NodeKind::kLiteral:
        Put(sink, Text(node.text));
        return false;
      case NodeKind::kField:
        RunField(selectors[node.field], sink);
        return false;
      case NodeKind::kNewline:
        if (!AtLineStart(sink)) Put(sink, "\n", 1);
        return false;
      case NodeKind::kMode:
        mode = node.mode;
        return false;
      case NodeKind::kIf:
        RunList(Bool(node.a) ? node.list : node.list2, sink);
        return broken;
      case NodeKind::kMfnDigits:
        PutMfnDigits(node, sink);
        return false;
      case NodeKind::kRepeatedField:
        RunRepeatedField(selectors[node.field], sink);
        return false;
      default:
        RunOther(node, sink);
        return broken;
    }
  }

  // Every statement RunStatement does not take itself (a literal, a field, a newline, a mode, an
  // if never come here).
  [[gnu::noinline]] void RunOther(const Node& node, FormatText& sink) {
    switch (node.kind) {
      case NodeKind::kHash:
        Put(sink, "\n", 1);
        return;
      case NodeKind::kPercent: {
        size_t start = &sink == top ? top_start : 0;
        while (sink.size() >= start + 2 && sink[sink.size() - 1] == '\n' && sink[sink.size() - 2] == '\n')
          sink.pop_back();
        return;
      }
      case NodeKind::kSpaces:
        Work(static_cast<size_t>(node.width));
        sink.append(static_cast<size_t>(node.width), ' ');
        CheckSize(sink);
        return;
      case NodeKind::kColumn: {
        int32_t column = Column(sink);
        int32_t want = node.width > 0 ? node.width - 1 : 0;
        if (column > want) {
          sink.push_back('\n');
          column = 0;
        }
        Work(static_cast<size_t>(want - column));
        sink.append(static_cast<size_t>(want - column), ' ');
        CheckSize(sink);
        return;
      }
      case NodeKind::kGroup: {
        int32_t turns = 0;
        for (int32_t i = 0; i < node.tags.count; ++i) {
          const int32_t tag = items[node.tags.first + i];
          int32_t n = Occurrences(prog->SlotOf(tag), tag);
          if (n > turns) turns = n;
        }
        // A group whose fields are all absent still runs once, as the stored indexes show.
        if (turns == 0) turns = 1;
        int32_t saved = iocc;
        for (int32_t turn = 1; turn <= turns; ++turn) {
          iocc = turn;
          RunList(node.list, sink);
          if (broken) {
            broken = false;
            break;
          }
        }
        iocc = saved;
        return;
      }
      case NodeKind::kSelect: {
        const Node& selector = nodes[node.a];
        bool numeric = Numeric(selector);
        double number = 0;
        Scratch value(this);
        // The selector and the labels compare as stored, as a condition's operands do.
        bool saved = raw;
        raw = true;
        if (numeric) {
          number = Number(node.a);
        } else {
          TextOf(node.a, *value.text);
        }
        raw = saved;
        for (int32_t i = 0; i < node.args.count; ++i) {
          const Node& c = nodes[items[node.args.first + i]];
          bool match;
          if (numeric) {
            match = Number(c.a) == number;
          } else {
            Scratch label(this);
            TextOf(c.a, *label.text);
            match = *label.text == *value.text;
          }
          if (match) {
            RunList(c.list, sink);
            return;
          }
        }
        RunList(node.list2, sink);
        return;
      }
      case NodeKind::kWhile:
        while (Bool(node.a)) {
          Step();
          RunList(node.list, sink);
          if (broken) {
            broken = false;
            break;
          }
        }
        return;
      case NodeKind::kBreak:
        broken = true;
        return;
      case NodeKind::kAssignNumber:
        if (!number_set[node.variable]) {
          number_set[node.variable] = true;
          set_numbers.push_back(node.variable);
        }
        numbers[node.variable] = Number(node.a);
        return;
      case NodeKind::kAssignString: {
        Scratch value(this);
        RunList(node.list, *value.text);
        if (!string_set[node.variable]) {
          string_set[node.variable] = true;
          set_strings.push_back(node.variable);
        }
        Work(value.text->size());
        strings[node.variable].assign(*value.text);
        return;
      }
      case NodeKind::kOutput:
        TextOf(node.a, sink);
        CheckSize(sink);
        return;
      case NodeKind::kProc: {
        Scratch commands(this);
        RunList(node.list, *commands.text);
        Proc(*commands.text);
        return;
      }
      default:
        Throw("internal: a value where a statement goes");
    }
  }

  // ---- Values -----------------------------------------------------------------------------

  static bool Numeric(const Node& n) { return ValueTypeOf(n) == ValueType::kNumber; }

  static double ValueOf(std::string_view text) {
    // The first number in the text: sign, digits, point, exponent.
    size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if ((c >= '0' && c <= '9') ||
          ((c == '-' || c == '+' || c == '.') && i + 1 < text.size() &&
           ((text[i + 1] >= '0' && text[i + 1] <= '9') || (text[i + 1] == '.' && c != '.'))))
        break;
      ++i;
    }
    if (i >= text.size()) return 0;
    char buffer[64];
    size_t n = 0;
    while (i < text.size() && n < sizeof buffer - 1) {
      char c = text[i];
      bool ok = (c >= '0' && c <= '9') || c == '.' || ((c == '-' || c == '+') && n == 0) ||
                ((c == 'e' || c == 'E') && n > 0 && i + 1 < text.size() &&
                 ((text[i + 1] >= '0' && text[i + 1] <= '9') || text[i + 1] == '-' || text[i + 1] == '+'));
      if (!ok) {
        if ((c == '-' || c == '+') && n > 0 && (buffer[n - 1] == 'e' || buffer[n - 1] == 'E')) {
          buffer[n++] = c;
          ++i;
          continue;
        }
        break;
      }
      buffer[n++] = c;
      ++i;
    }
    buffer[n] = 0;
    double v = std::strtod(buffer, nullptr);
    return std::isfinite(v) ? v : 0;
  }

  static void PutNumber(double v, FormatText& sink) {
    char buffer[64];
    if (PlainWhole(v)) {
      sink.append(buffer, WholeDigits(static_cast<int64_t>(v), 0, ' ', buffer));
      return;
    }
    if (std::fabs(v) < 1e15 && v == std::floor(v)) {
      std::snprintf(buffer, sizeof buffer, "%.0f", v);
    } else {
      std::snprintf(buffer, sizeof buffer, "%g", v);
    }
    sink.append(buffer);
  }

  double Number(int32_t index) {
    const Node& n = nodes[index];
    switch (n.kind) {
      case NodeKind::kNumber:
        return n.number;
      case NodeKind::kNumberVariable:
        return numbers[n.variable];
      case NodeKind::kIocc:
        return iocc;
      case NodeKind::kMfn:
        return mfn;
      case NodeKind::kNocc:
      {
        const FieldSelector& spec = selectors[n.field];
        return Occurrences(spec.slot, spec.tag);
      }
      case NodeKind::kArith: {
        double a = Number(n.a);
        if (n.arith == 'n') return -a;
        double b = Number(n.b);
        double r = n.arith == '+' ? a + b : n.arith == '-' ? a - b : n.arith == '*' ? a * b : (b == 0 ? 0 : a / b);
        return std::isfinite(r) ? r : 0;
      }
      case NodeKind::kCall:
        return CallNumber(n);
      default:
        return NumberOfText(index);
    }
  }

  // A text's value as a number, apart: its buffer and unwinding stay out of Number's frame.
  [[gnu::noinline]] double NumberOfText(int32_t index) {
    Scratch text(this);
    TextOf(index, *text.text);
    return ValueOf(*text.text);
  }

  double CallNumber(const Node& n) {
    int32_t arg0 = items[n.args.first];
    switch (n.call) {
      case Call::kVal: {
        Scratch text(this);
        TextOf(arg0, *text.text);
        return ValueOf(*text.text);
      }
      case Call::kSize: {
        Scratch text(this);
        TextOf(arg0, *text.text);
        return static_cast<double>(text.text->size());
      }
      case Call::kInstr: {
        Scratch hay(this), needle(this);
        TextOf(arg0, *hay.text);
        TextOf(items[n.args.first + 1], *needle.text);
        if (needle.text->empty()) return 0;
        size_t at = Find(*hay.text, *needle.text, 0);
        return at == std::string::npos ? 0 : static_cast<double>(at + 1);
      }
      case Call::kLookup:
      case Call::kNpost: {
        Scratch key(this);
        TextOf(arg0, *key.text);
        std::string message;
        std::string_view base = n.base.present() ? Text(n.base) : std::string_view();
        double result = 0;
        if (!LookupBaseTerm(bases, *prog, base, *key.text, n.call == Call::kNpost, &result, &message))
          Throw(std::string(n.call == Call::kNpost ? "npost" : "l") + ": " + message);
        return result;
      }
      default:
        Throw("internal: a text where a number goes");
    }
  }

  bool Bool(int32_t index) {
    const Node& n = nodes[index];
    Step();
    switch (n.kind) {
      case NodeKind::kAnd:
        return Bool(n.a) && Bool(n.b);
      case NodeKind::kOr:
        return Bool(n.a) || Bool(n.b);
      case NodeKind::kNot:
        return !Bool(n.a);
      case NodeKind::kPresent: {
        const FieldSelector& spec = selectors[n.field];
        bool present = false;
        if (iocc > 0 && !spec.occ_range) {
          present = OccurrencePresent(spec, iocc);
        } else if (!spec.occ_range) {
          // Any occurrence with text, in one walk of them.
          for (int32_t i = FirstField(spec.slot, spec.tag); i >= 0 && !present; i = NextField(spec.slot, spec.tag, i))
            present = Extract(spec, fields[i].bytes, fields[i].length).n > 0;
        } else {
          int32_t nocc = Occurrences(spec.slot, spec.tag);
          int32_t lo = spec.occ_from == -1 ? nocc : spec.occ_from;
          int32_t hi = spec.occ_to == -1 ? nocc : spec.occ_to;
          for (int32_t o = lo; o <= hi && !present; ++o) present = OccurrencePresent(spec, o);
        }
        return n.a == 1 ? !present : present;
      }
      case NodeKind::kCompare: {
        const Node& left = nodes[n.a];
        const Node& right = nodes[n.b];
        if (n.op != Compare::kContains && (Numeric(left) || Numeric(right))) {
          // nocc(vX) against a number, the commonest: both read here.
          const bool counted = left.kind == NodeKind::kNocc && right.kind == NodeKind::kNumber;
          double a = counted ? Occurrences(selectors[left.field].slot, selectors[left.field].tag) : Number(n.a);
          double b = counted ? right.number : Number(n.b);
          switch (n.op) {
            case Compare::kEqual: return a == b;
            case Compare::kNotEqual: return a != b;
            case Compare::kLess: return a < b;
            case Compare::kLessEqual: return a <= b;
            case Compare::kGreater: return a > b;
            case Compare::kGreaterEqual: return a >= b;
            default: return false;
          }
        }
        return CompareTexts(n);
      }
      default:
        Throw("internal: not a condition");
    }
  }

  // A comparison of texts (the operands as stored), apart: its buffers and unwinding stay out
  // of Bool's frame.
  [[gnu::noinline]] bool CompareTexts(const Node& n) {
    Scratch a(this), b(this);
    bool saved = raw;
    raw = true;
    TextOf(n.a, *a.text);
    TextOf(n.b, *b.text);
    raw = saved;
    if (n.op == Compare::kContains) return Contains(*a.text, *b.text);
    int c = a.text->compare(*b.text);
    switch (n.op) {
      case Compare::kEqual: return c == 0;
      case Compare::kNotEqual: return c != 0;
      case Compare::kLess: return c < 0;
      case Compare::kLessEqual: return c <= 0;
      case Compare::kGreater: return c > 0;
      case Compare::kGreaterEqual: return c >= 0;
      default: return false;
    }
  }

  // ":" finds the text in any case.
  bool Contains(const FormatText& hay, const FormatText& needle) {
    if (needle.empty()) return true;
    if (needle.size() > hay.size()) return false;
    Scratch folded_hay(this), folded_needle(this);
    Fold(hay, folded_hay.text);
    Fold(needle, folded_needle.text);
    return Find(*folded_hay.text, *folded_needle.text, 0) != std::string::npos;
  }

  void Fold(const FormatText& text, FormatText* out) {
    Work(text.size());
    out->resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) (*out)[i] = static_cast<char>(prog->upper[static_cast<uint8_t>(text[i])]);
  }

  // Appends the value's text.
  void TextOf(int32_t index, FormatText& sink) {
    const Node& n = nodes[index];
    switch (n.kind) {
      case NodeKind::kText:
        RunList(n.list, sink);
        return;
      case NodeKind::kStringVariable:
        Put(sink, strings[n.variable]);
        return;
      case NodeKind::kMfn: {
        char buffer[48];
        int width = n.width > 0 ? n.width : 6;
        if (width <= 24) {
          Put(sink, buffer, WholeDigits(mfn, width, '0', buffer));
          return;
        }
        std::snprintf(buffer, sizeof buffer, "%0*d", width, mfn);
        Put(sink, buffer, std::strlen(buffer));
        return;
      }
      case NodeKind::kCall:
        if (!Numeric(n)) {
          CallText(n, sink);
          return;
        }
        PutNumber(Number(index), sink);
        return;
      case NodeKind::kPresent:
      case NodeKind::kCompare:
      case NodeKind::kAnd:
      case NodeKind::kOr:
      case NodeKind::kNot:
        Throw("a condition where a text goes");
      default:
        PutNumber(Number(index), sink);
        CheckSize(sink);
        return;
    }
  }

  int32_t Arg(const Node& n, int i) const { return items[n.args.first + i]; }

  int64_t Whole(double v) const {
    if (!(v > -1e12)) return -1000000000000LL;
    if (!(v < 1e12)) return 1000000000000LL;
    return static_cast<int64_t>(v);
  }

  // f(x, width, decimals): in a frame of its own, as the commonest call of all (the MFN).
  [[gnu::noinline]] void PutF(const Node& n, FormatText& sink) {
    double v = Number(Arg(n, 0));
    int64_t width = n.args.count > 1 ? Whole(Number(Arg(n, 1))) : 16;
    if (width < 0) width = 0;
    if (width > 256) width = 256;
    char buffer[400];
    if (n.args.count > 2) {
      int64_t decimals = Whole(Number(Arg(n, 2)));
      if (decimals < 0) decimals = 0;
      if (decimals > 30) decimals = 30;
      if (PlainWhole(v)) {
        // A whole number, the common case (f(mfn,1,0)): its digits and zero decimals,
        // without printf's exact conversion.
        const int places = decimals > 0 ? static_cast<int>(decimals) + 1 : 0;
        size_t at = WholeDigits(static_cast<int64_t>(v), static_cast<int>(width) - places, ' ', buffer);
        if (places > 0) {
          buffer[at++] = '.';
          std::memset(buffer + at, '0', static_cast<size_t>(decimals));
          at += static_cast<size_t>(decimals);
        }
        Put(sink, buffer, at);
        return;
      }
      std::snprintf(buffer, sizeof buffer, "%*.*f", static_cast<int>(width), static_cast<int>(decimals), v);
    } else {
      // Without decimals the value is written in exponent form.
      std::snprintf(buffer, sizeof buffer, "%*E", static_cast<int>(width), v);
    }
    Put(sink, buffer, std::strlen(buffer));
    return;
  }

  void CallText(const Node& n, FormatText& sink) {
    switch (n.call) {
      case Call::kS:
        TextOf(Arg(n, 0), sink);
        CheckSize(sink);
        return;
      case Call::kGetenv: {
        // Evaluated for its effects on the output limits only; the environment is not the
        // format's to read.
        Scratch name(this);
        TextOf(Arg(n, 0), *name.text);
        return;
      }
      case Call::kMid:
      case Call::kLeft:
      case Call::kRight: {
        Scratch text(this);
        TextOf(Arg(n, 0), *text.text);
        int64_t size = static_cast<int64_t>(text.text->size());
        int64_t start = 0, length = 0;
        if (n.call == Call::kMid) {
          start = Whole(Number(Arg(n, 1))) - 1;
          length = Whole(Number(Arg(n, 2)));
          if (start < 0) start = 0;
        } else {
          length = Whole(Number(Arg(n, 1)));
          if (length < 0) length = 0;
          if (length > size) length = size;
          start = n.call == Call::kLeft ? 0 : size - length;
        }
        if (start >= size || length <= 0) return;
        if (length > size - start) length = size - start;
        Put(sink, text.text->data() + start, static_cast<size_t>(length));
        return;
      }
      case Call::kReplace: {
        Scratch text(this), from(this), to(this);
        TextOf(Arg(n, 0), *text.text);
        TextOf(Arg(n, 1), *from.text);
        TextOf(Arg(n, 2), *to.text);
        if (from.text->empty()) {
          Put(sink, *text.text);
          return;
        }
        size_t at = 0;
        for (;;) {
          size_t hit = Find(*text.text, *from.text, at);
          if (hit == std::string::npos) break;
          Put(sink, text.text->data() + at, hit - at);
          Put(sink, *to.text);
          at = hit + from.text->size();
        }
        Put(sink, text.text->data() + at, text.text->size() - at);
        return;
      }
      case Call::kF:
        PutF(n, sink);
        return;
      case Call::kDate: {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[64];
        if (n.width == 1) {
          std::strftime(buffer, sizeof buffer, "%d/%m/%y %H:%M:%S", &local);
        } else if (n.width == 2) {
          std::strftime(buffer, sizeof buffer, "%d/%m/%y", &local);
        } else {
          std::strftime(buffer, sizeof buffer, "%Y%m%d %H%M%S", &local);
          char tail[32];
          std::snprintf(tail, sizeof tail, " %d %d", local.tm_wday, local.tm_yday + 1);
          std::strncat(buffer, tail, sizeof buffer - std::strlen(buffer) - 1);
        }
        Put(sink, buffer, std::strlen(buffer));
        return;
      }
      case Call::kRef:
        Ref(n, sink);
        return;
      default:
        Throw("internal: a number where a text goes");
    }
  }

  void Ref(const Node& n, FormatText& sink);
  void Proc(std::string_view commands);
};

// ref: the sub-format on another record (of this base or a named one), with a state of its
// own for the record's fields, group turn and mode; variables are shared, as the language has
// one set of them.
void FormatMachine::Ref(const Node& n, FormatText& sink) {
  double which = Number(Arg(n, 0));
  if (!(which >= 1 && which < 2147483647.0)) return;
  if (ref_depth + 1 > kMaxFormatRefDepth)
    Throw("ref inside ref deeper than the limit of " + std::to_string(kMaxFormatRefDepth));
  std::string_view base = n.base.present() ? Text(n.base) : std::string_view();
  FormatRecord other;
  std::string message;
  int found = ReadBaseRecord(bases, *prog, base, static_cast<int32_t>(which), ref_depth, &other, &message);
  if (found < 0) Throw("ref: " + message);
  if (found == 0) return;
  // The record's state comes back however the sub-format ends, an error included.
  struct Restore {
    FormatMachine& m;
    const FormatField* fields;
    int32_t count, mfn, iocc;
    Mode mode;
    ~Restore() {
      --m.ref_depth;
      m.FieldsChanged();
      m.fields = fields;
      m.count = count;
      m.mfn = mfn;
      m.iocc = iocc;
      m.mode = mode;
    }
  } restore{*this, fields, count, mfn, iocc, mode};
  fields = other.fields;
  count = other.count;
  mfn = other.mfn;
  iocc = 0;
  mode = Mode{};
  FieldsChanged();
  ++ref_depth;
  TextOf(Arg(n, 1), sink);
}

// proc: changes to the record in memory, for the rest of this run. The forms: "d*" (every
// field goes), "dTAG" (every occurrence of TAG goes), "aTAG<c>text<c>" (a field added; <c> any
// character not in the text) and "<TAG>text</TAG>" (a field added). Commands may follow each
// other in one text.
void FormatMachine::Proc(std::string_view commands) {
  int side = proc_side ^ 1;
  std::vector<FormatField>& out_fields = proc_fields[side];
  std::string& bytes = proc_bytes[side];
  out_fields.clear();
  bytes.clear();
  // Everything is copied into the new side's bytes first (the pointers into the old side and
  // the caller's record stay valid while it is built); the field pointers are set at the end.
  std::vector<int64_t>& offsets = proc_offsets;
  offsets.clear();
  for (int32_t i = 0; i < count; ++i) {
    offsets.push_back(static_cast<int64_t>(bytes.size()));
    bytes.append(reinterpret_cast<const char*>(fields[i].bytes), static_cast<size_t>(fields[i].length > 0 ? fields[i].length : 0));
    out_fields.push_back(FormatField{fields[i].tag, nullptr, fields[i].length > 0 ? fields[i].length : 0});
  }
  size_t i = 0;
  auto fail = [&](const std::string& what) { Throw("proc: " + what + " at byte " + std::to_string(i + 1)); };
  auto read_tag = [&](int32_t* tag) {
    size_t start = i;
    int64_t v = 0;
    while (i < commands.size() && commands[i] >= '0' && commands[i] <= '9' && i - start < 9) {
      v = v * 10 + (commands[i] - '0');
      ++i;
    }
    if (i == start) fail("expected a tag");
    *tag = static_cast<int32_t>(v);
  };
  auto add = [&](int32_t tag, const char* p, size_t length) {
    proc_added += static_cast<int64_t>(length);
    if (proc_added > kMaxFormatProcBytes)
      Throw("proc added more than the limit of " + std::to_string(kMaxFormatProcBytes) + " bytes");
    if (out_fields.size() >= static_cast<size_t>(kMaxFormatProcFields))
      Throw("proc made more than the limit of " + std::to_string(kMaxFormatProcFields) + " fields");
    offsets.push_back(static_cast<int64_t>(bytes.size()));
    bytes.append(p, length);
    out_fields.push_back(FormatField{tag, nullptr, static_cast<int32_t>(length)});
  };
  while (i < commands.size()) {
    char c = commands[i];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      ++i;
      continue;
    }
    if (c == 'd' || c == 'D') {
      ++i;
      if (i < commands.size() && commands[i] == '*') {
        ++i;
        out_fields.clear();
        offsets.clear();
        continue;
      }
      int32_t tag = 0;
      read_tag(&tag);
      size_t keep = 0;
      for (size_t f = 0; f < out_fields.size(); ++f) {
        if (out_fields[f].tag == tag) continue;
        out_fields[keep] = out_fields[f];
        offsets[keep] = offsets[f];
        ++keep;
      }
      out_fields.resize(keep);
      offsets.resize(keep);
    } else if (c == 'a' || c == 'A') {
      ++i;
      int32_t tag = 0;
      read_tag(&tag);
      if (i >= commands.size()) fail("expected a delimiter");
      char delimiter = commands[i++];
      size_t end = commands.find(delimiter, i);
      if (end == std::string::npos) fail("an added text is not closed");
      add(tag, commands.data() + i, end - i);
      i = end + 1;
    } else if (c == '<') {
      ++i;
      int32_t tag = 0;
      read_tag(&tag);
      if (i >= commands.size() || commands[i] != '>') fail("expected '>'");
      ++i;
      char close[24];
      std::snprintf(close, sizeof close, "</%d>", tag);
      size_t end = commands.find(close, i);
      if (end == std::string::npos) fail(std::string("no ") + close);
      add(tag, commands.data() + i, end - i);
      i = end + std::strlen(close);
    } else {
      fail(std::string("unsupported command '") + c + "'");
    }
  }
  for (size_t f = 0; f < out_fields.size(); ++f) {
    out_fields[f].bytes = reinterpret_cast<const uint8_t*>(bytes.data()) + offsets[f];
  }
  proc_side = side;
  fields = out_fields.data();
  count = static_cast<int32_t>(out_fields.size());
  FieldsChanged();
}

FormatRun::FormatRun() : machine(std::make_unique<FormatMachine>()) {}
FormatRun::~FormatRun() = default;
FormatRun::FormatRun(FormatRun&&) noexcept = default;
FormatRun& FormatRun::operator=(FormatRun&&) noexcept = default;

bool RunFormat(const CompiledFormat& format, const FormatRecord& record, FormatRun* run, std::string* out,
               FormatError* error) {
  FormatMachine& m = *run->machine;
  m.prog = format.program.get();
  m.nodes = m.prog->nodes.data();
  m.items = m.prog->items.data();
  m.selectors = m.prog->fields.data();
  m.texts = m.prog->texts.data();
  m.fields = record.fields;
  m.count = record.count < 0 ? 0 : record.count;
  m.mfn = record.mfn;
  m.mode = Mode{};
  m.iocc = 0;
  // A slot for each selector of the format (a select table runs several formats on one run);
  // what earlier records left in them is of an older generation.
  if (m.selector_pieces.size() < m.prog->fields.size()) m.selector_pieces.resize(m.prog->fields.size());
  // The index an earlier format of the same set made of this very record serves this one (the
  // slots are the set's); one made of proc's or ref's fields, or by another set, does not.
  const bool keep_index = run->same_record && m.indexed && m.prog->slot_set != 0 &&
                          m.indexed_set == m.prog->slot_set && m.indexed_fields == record.fields &&
                          m.indexed_count == m.count;
  m.FieldsChanged();
  m.indexed = keep_index;
  m.raw = false;
  m.broken = false;
  m.work_left = kMaxFormatWorkBytes;
  m.step_limit = run->step_limit > 0 && run->step_limit < kMaxFormatSteps ? run->step_limit : kMaxFormatSteps;
  m.steps_left = m.step_limit;
  m.ref_depth = 0;
  m.proc_added = 0;
  // The record's text is written into the run's own buffer, then appended to `out`.
  m.output.clear();
  m.top = &m.output;
  m.top_start = 0;
  m.scratch_used = 0;
  for (int32_t v : m.set_numbers) {
    m.numbers[v] = 0;
    m.number_set[v] = false;
  }
  for (int32_t v : m.set_strings) {
    m.strings[v].clear();
    m.string_set[v] = false;
  }
  m.set_numbers.clear();
  m.set_strings.clear();
  try {
    m.RunList(m.prog->top, m.output);
    out->append(m.output.data(), m.output.size());
  } catch (const RunFailure& failure) {
    if (m.output.size() > static_cast<size_t>(kMaxFormatOutputBytes))
      m.output.resize(static_cast<size_t>(kMaxFormatOutputBytes));
    out->append(m.output.data(), m.output.size());
    error->file = m.prog->source_name;
    error->line = 0;
    error->column = 0;
    error->mfn = record.mfn;
    error->message = failure.message;
    m.scratch_used = 0;
    return false;
  }
  return true;
}
