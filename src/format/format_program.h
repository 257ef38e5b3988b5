// The compiled form of a format: plain records in flat vectors, pointing at each other by
// index. Statements and expressions are both nodes; a list of statements is a span of `items`.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The parts are the interpreter's own: a namespace keeps their short names off everyone else's.
namespace pft {

enum class NodeKind : uint8_t {
  // Statements.
  kLiteral,     // text
  kField,       // field selector (or dummy d/n) with its literals: field
  kNewline,     // "/": a new line unless the line is empty
  kHash,        // "#": a new line
  kPercent,     // "%": the blank lines before it dropped
  kSpaces,      // x n
  kColumn,      // c n
  kMode,        // mode
  kGroup,       // ( list ): list, tags (the fields it repeats over)
  kIf,          // a: condition; list: then; list2: else
  kSelect,      // a: selector; cases: span of kCase nodes; list2: elsecase
  kCase,        // a: label (a number or text node); list: statements
  kWhile,       // a: condition; list: body
  kBreak,
  kAssignNumber,  // variable := a
  kAssignString,  // variable := list
  kOutput,      // a: an expression whose value is written
  kProc,        // list: the field-update commands
  // Statements the compiler makes of commoner ones (SpecialiseProgram), same output.
  kMfnDigits,      // f(mfn,W,D) with constant W and D: width, decimals
  kRepeatedField,  // a group of one selector of its one tag, no range: field (list, tags kept)
  // Expressions (values).
  kNumber,      // number
  kText,        // list: a sub-format whose output is the text
  kNumberVariable,  // variable
  kStringVariable,  // variable
  kMfn,         // width (0: six digits)
  kIocc,
  kNocc,        // field
  kPresent,     // list (a: 1 for a(), absent)
  kCompare,     // op, a, b
  kAnd, kOr, kNot,
  kArith,       // op, a, b ('+' '-' '*' '/' 'n' negate)
  kCall,        // call, args: span of items (expression nodes)
};

enum class Call : uint8_t {
  kVal, kSize, kInstr, kMid, kLeft, kRight, kReplace, kS, kF, kDate, kGetenv, kRef, kLookup, kNpost,
};

enum class Compare : uint8_t { kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual, kContains };

enum class ValueType : uint8_t { kText, kNumber, kBoolean, kNone };

// Modes: proof, heading, data; each in lower (as stored) or upper case.
struct Mode {
  uint8_t kind = 0;  // 0 proof, 1 heading, 2 data
  bool upper = false;
};

struct Span {
  int32_t first = 0;
  int32_t count = 0;
};

struct TextRef {
  int32_t offset = 0;
  int32_t length = -1;  // -1: none
  bool present() const { return length >= 0; }
};

struct FieldSelector {
  int32_t tag = 0;
  uint8_t subfield = 0;   // 0 the whole field, '*' the first subfield, else the code (lower case)
  int32_t offset = -1;    // *n
  int32_t length = -1;    // .n
  int32_t indent = 0;     // (first line, other lines): the first taken
  int32_t occ_from = 0;   // [from..to]: 0 not given; -1 LAST
  int32_t occ_to = 0;
  bool occ_range = false;
  uint8_t dummy = 0;      // 'd' or 'n' for dummy selectors, 0 for v
  TextRef cond_prefix, rep_prefix, rep_suffix, cond_suffix;
  bool rep_prefix_plus = false, rep_suffix_plus = false;
  int32_t slot = -1;      // the tag's place in the run's index of a record's fields (-1: none)
  bool bare = false;      // no literals and no indent: the text alone (set with the slot)
  // Worked out once by the compiler (SpecialiseProgram): the code's other case, and whether an
  // offset or a length cuts the text.
  uint8_t subfield_upper = 0;
  bool cut = true;
};

struct Node {
  NodeKind kind;
  Mode mode;
  Compare op = Compare::kEqual;
  Call call = Call::kVal;
  char arith = 0;
  int32_t a = -1, b = -1;
  int32_t field = -1;
  int32_t variable = 0;
  int32_t width = 0;  // x/c counts, mfn width
  int32_t decimals = 0;  // kMfnDigits
  double number = 0;
  TextRef text;
  TextRef base;  // ref/l/npost on another base: its name
  Span list, list2, args, tags;
  int32_t offset = 0;  // in its format's text (for messages)
};

// What an expression node gives: the compiler checks it, the run converts by it.
inline ValueType ValueTypeOf(const Node& n) {
  switch (n.kind) {
    case NodeKind::kNumber:
    case NodeKind::kNumberVariable:
    case NodeKind::kIocc:
    case NodeKind::kNocc:
    case NodeKind::kArith:
    case NodeKind::kMfn:
      return ValueType::kNumber;
    case NodeKind::kText:
    case NodeKind::kStringVariable:
      return ValueType::kText;
    case NodeKind::kPresent:
    case NodeKind::kCompare:
    case NodeKind::kAnd:
    case NodeKind::kOr:
    case NodeKind::kNot:
      return ValueType::kBoolean;
    case NodeKind::kCall:
      switch (n.call) {
        case Call::kVal:
        case Call::kSize:
        case Call::kInstr:
        case Call::kLookup:
        case Call::kNpost:
          return ValueType::kNumber;
        default:
          return ValueType::kText;
      }
    default:
      return ValueType::kNone;
  }
}

constexpr int kFormatVariables = 100;  // e0-e99, s0-s99

}  // namespace pft

struct FormatProgram;

// Rewrites statements of the common shapes into the special ones above, each writing what the
// general one writes, step for step (format_specialise.cpp).
void SpecialiseProgram(FormatProgram* program);

struct FormatProgram {
  using Node = pft::Node;
  std::vector<pft::Node> nodes;
  std::vector<int32_t> items;    // spans of node indices (and of tags for groups)
  std::vector<pft::FieldSelector> fields;
  std::string texts;
  pft::Span top;
  std::string source_name;
  // For ref, l and npost: the base itself, and the folder other bases of its tree sit in.
  std::string base_folder;
  std::string base_name;
  std::string tree_folder;  // empty when the base is not in the web layout
  uint8_t upper[256];
  // The tags the format names, each with a slot of the index a run makes of a record's fields
  // (the occurrences of each tag, found once a record instead of a scan of the record for
  // every selector). Tags below kDirectTags find their slot in a table; the others, rare, by
  // search. At most kMaxSlots tags have a slot; the rest are found by scanning the record.
  static constexpr int32_t kDirectTags = 10000;
  static constexpr int32_t kMaxSlots = 4096;
  std::vector<uint16_t> slot_by_tag;  // slot + 1, 0 for a tag without one
  std::vector<std::pair<int32_t, int32_t>> far_slots;  // (tag, slot) of tags from kDirectTags up, sorted
  int32_t slot_count = 0;
  // The set of formats compiled together that share these slots (CompileFormatSet), so that
  // a run may keep a record's index from one format of the set to the next; 0 for a format
  // compiled alone.
  uint64_t slot_set = 0;
  int32_t SlotOf(int32_t tag) const {
    if (tag >= 0 && tag < static_cast<int32_t>(slot_by_tag.size())) return slot_by_tag[static_cast<size_t>(tag)] - 1;
    if (tag < kDirectTags) return -1;
    size_t lo = 0, hi = far_slots.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (far_slots[mid].first < tag) lo = mid + 1; else hi = mid;
    }
    return lo < far_slots.size() && far_slots[lo].first == tag ? far_slots[lo].second : -1;
  }
};
