// Writer of small inverted files for tests (the programs themselves only read them): the six
// files of a dictionary given as terms and postings, in the layout chosen. Each tree is one
// root record over up to ten leaves of order 5; a tree without terms gets the level count -1
// and empty files, as real bases keep such a tree.
//
//   InvertedSpec spec;
//   spec.key_length[1] = 256;                       // the FFI layout's tree-2 keys
//   spec.terms = {{"BRASIL", {{1, 650, 1, 2}}}, {"RIO DE JANEIRO", {{2, 260, 1, 1}}}};
//   WriteInvertedFixture(spec, dir.path(), "cds");  // dir/cds.cnt, .n01 ... .ifp
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct InvertedTermSpec {
  std::string key;  // as stored; a term goes to tree 1 when it fits its key length
  std::vector<std::array<int32_t, 4>> postings;  // MFN, tag, occurrence, word, in order
};

struct InvertedSpec {
  int key_length[2] = {16, 60};
  bool padded_control = false;  // 28-byte control records, as Linux-made files have
  std::vector<InvertedTermSpec> terms;  // in any order: written sorted
};

// Writes DIR/BASE.cnt, .n01, .l01, .n02, .l02 and .ifp (lower-case names).
void WriteInvertedFixture(const InvertedSpec& spec, const std::string& dir, const std::string& base);
