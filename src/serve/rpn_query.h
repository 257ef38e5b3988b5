// Z39.50 type-1 (RPN) queries over a base: each operand's Bib-1 attributes are checked and its
// term looked up (term_lookup.h), and the operands are combined by and, or and and-not. What
// the base cannot answer is a Bib-1 diagnostic, never a guess:
//   use (1): the uses the base answers (FindUse); none given is "any"
//   relation (2): equal (3) only
//   position (3): any (1, 2, 3)
//   structure (4): phrase (1) looks the whole term up as one key; word (2), key (3), word list
//     (6), free form (105, 106) and none given take the whole term or all its words
//   truncation (5): right (1) or none (100); none given is none
//   completeness (6): any
// A query holds at most kMaxQueryOperands terms and kMaxQueryNesting levels.
#pragma once

#include <cstdint>
#include <vector>

#include <yaz/proto.h>

#include "serve/served_base.h"
#include "serve/term_lookup.h"

constexpr int kMaxQueryOperands = 64;
constexpr int kMaxQueryNesting = 32;
constexpr size_t kMaxTermBytes = 256;

// The caller holds the base's lock.
bool RunRpnQuery(ServedBase& base, const Z_RPNQuery* query, std::vector<int32_t>* mfns, SearchFault* fault);

// The attributes and the term of one operand, checked; also for scan. `query` gets the term
// in the base's code page.
bool TakeOperand(const ServedBase& base, const Z_AttributesPlusTerm* operand, TermQuery* query, SearchFault* fault);
