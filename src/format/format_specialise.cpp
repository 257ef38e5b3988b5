// Statements of the shapes that nearly every format has, made into statements of their own
// once at compile time, so that a record's run does not work out again what the format's text
// fixes: the MFN written with a constant width, a group that only repeats one selector. Each
// writes what the general statement writes, and takes its steps at the same points, so that
// a record that reaches a limit ends at the same byte.
#include <cstdint>

#include "format/format_program.h"

using namespace pft;

namespace {

// f's width and decimals as its run takes a constant: the whole part, kept within the bounds.
int32_t Bounded(double v, int32_t high) {
  if (!(v > 0)) return 0;
  if (!(v < high)) return high;
  return static_cast<int32_t>(v);
}

// f(mfn, W, D) with W and D numbers: the MFN's digits right-aligned in W places with D zero
// decimals (an MFN is whole, so it never takes printf's path).
void SpecialiseMfn(FormatProgram* program, Node* node) {
  const Node& call = program->nodes[static_cast<size_t>(node->a)];
  if (call.kind != NodeKind::kCall || call.call != Call::kF || call.args.count != 3) return;
  const int32_t* args = program->items.data() + call.args.first;
  const Node& value = program->nodes[static_cast<size_t>(args[0])];
  const Node& width = program->nodes[static_cast<size_t>(args[1])];
  const Node& decimals = program->nodes[static_cast<size_t>(args[2])];
  if (value.kind != NodeKind::kMfn || width.kind != NodeKind::kNumber || decimals.kind != NodeKind::kNumber) return;
  node->width = Bounded(width.number, 256);
  node->decimals = Bounded(decimals.number, 30);
  node->kind = NodeKind::kMfnDigits;
}

// A group whose one statement is a selector of its one tag, without an occurrence range and
// not a dummy: its turns are the selector's occurrences, run in one loop.
void SpecialiseGroup(FormatProgram* program, Node* node) {
  if (node->list.count != 1 || node->tags.count != 1) return;
  const Node& body = program->nodes[static_cast<size_t>(program->items[static_cast<size_t>(node->list.first)])];
  if (body.kind != NodeKind::kField) return;
  const FieldSelector& spec = program->fields[static_cast<size_t>(body.field)];
  if (spec.dummy != 0 || spec.occ_range || spec.tag < 0) return;
  if (program->items[static_cast<size_t>(node->tags.first)] != spec.tag) return;
  node->field = body.field;
  node->kind = NodeKind::kRepeatedField;
}

}  // namespace

void SpecialiseProgram(FormatProgram* program) {
  for (FieldSelector& spec : program->fields) {
    const uint8_t code = spec.subfield;
    spec.subfield_upper = code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 'a' + 'A') : code;
    spec.cut = spec.offset > 0 || spec.length >= 0;
  }
  for (Node& node : program->nodes) {
    if (node.kind == NodeKind::kOutput) {
      SpecialiseMfn(program, &node);
    } else if (node.kind == NodeKind::kGroup) {
      SpecialiseGroup(program, &node);
    }
  }
}
