#include "inverted/query.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <new>

#include "inverted/dictionary.h"
#include "inverted/postings.h"

namespace {

using MfnList = std::vector<int32_t>;

// The evaluation looks at the stop check every this many steps (dictionary terms walked, lists
// read), so that a long query ends soon after it is asked to, without a check on each step.
constexpr int kStepsBetweenStopChecks = 32;
// The MFNs kept of the terms already evaluated, at most: a query that names the same term or
// prefix again takes its list from here, and a query of many different large ones still holds
// no more than this beside its result.
constexpr size_t kMostRememberedMfns = size_t{1} << 20;

bool IsOperator(char c) { return c == '*' || c == '+' || c == '^' || c == '(' || c == ')' || c == '"'; }

struct Parser {
  InvertedFile& inv;
  std::string_view text;
  size_t at = 0;
  int depth = 0;
  bool damaged = false;
  size_t column = 0;  // of the fault, from 0
  std::string error{};
  std::vector<Posting> postings{};  // reused for every term
  QueryStopCheck stop_check = nullptr;
  bool stopped = false;
  int steps = 0;
  // Each term and prefix met, by its folded key and a last byte telling which it is.
  std::map<std::string, MfnList> remembered{};
  size_t remembered_mfns = 0;

  bool Fail(const std::string& what) {
    error = what;
    return false;
  }
  bool FailAt(const std::string& what, size_t where) {
    column = where;
    return Fail(what + " at column " + std::to_string(where + 1));
  }
  bool IndexFail() {
    damaged = true;
    return Fail(std::string("the inverted file is damaged: ") + inv.Error);
  }

  // True (with the error set) once the stop check asks the evaluation to end.
  bool StopAsked() {
    if (stop_check == nullptr || ++steps % kStepsBetweenStopChecks != 0) return false;
    if (!stop_check()) return false;
    stopped = true;
    return !Fail("the search was stopped");
  }

  void SkipBlanks() {
    while (at < text.size() && text[at] == ' ') ++at;
  }
  bool Peek(char c) {
    SkipBlanks();
    return at < text.size() && text[at] == c;
  }

  // The MFNs of one term's postings, added to `out`.
  bool AddPostingsOf(const DictionaryTerm& term, MfnList* out) {
    if (!ReadPostings(inv, term.Place, &postings)) return IndexFail();
    for (const Posting& posting : postings) {
      if (out->empty() || out->back() != posting.Mfn) out->push_back(posting.Mfn);
    }
    return true;
  }

  // The term folded, and as typed when folding changed it: the MFNs of both.
  bool Terms(std::string_view word, bool prefix, MfnList* out) {
    uint8_t key[kMaxKeyLength];
    const int length = FoldTerm(word, key, inv.UpperTable);
    if (!Term(key, length, prefix, out)) return false;
    uint8_t typed[kMaxKeyLength];
    int typed_length = 0;
    for (const char c : word) {
      if (typed_length == kMaxKeyLength) break;
      typed[typed_length++] = static_cast<uint8_t>(c);
    }
    int begin = 0;
    while (begin < typed_length && typed[begin] == ' ') ++begin;
    while (typed_length > begin && typed[typed_length - 1] == ' ') --typed_length;
    if (typed_length - begin == length && std::equal(key, key + length, typed + begin)) return true;
    MfnList more, both;
    if (!Term(typed + begin, typed_length - begin, prefix, &more)) return false;
    std::set_union(out->begin(), out->end(), more.begin(), more.end(), std::back_inserter(both));
    *out = std::move(both);
    return true;
  }

  bool Term(const uint8_t* key, int length, bool prefix, MfnList* out) {
    std::string name(reinterpret_cast<const char*>(key), static_cast<size_t>(length));
    name += prefix ? '$' : '=';
    if (const auto known = remembered.find(name); known != remembered.end()) {
      *out = known->second;
      return !StopAsked();
    }
    if (!Evaluate(key, length, prefix, out)) return false;
    if (remembered_mfns + out->size() <= kMostRememberedMfns) {
      remembered_mfns += out->size();
      remembered.emplace(std::move(name), *out);
    }
    return true;
  }

  bool Evaluate(const uint8_t* key, int length, bool prefix, MfnList* out) {
    if (StopAsked()) return false;
    if (!prefix) {
      bool found = false;
      DictionaryTerm term;
      if (!FindTerm(inv, key, length, &found, &term)) return IndexFail();
      return !found || AddPostingsOf(term, out);
    }
    DictionaryCursor cursor;
    if (!SeekDictionary(inv, key, length, &cursor)) return IndexFail();
    MfnList all;
    for (;;) {
      if (StopAsked()) return false;
      DictionaryTerm term;
      const DictionaryStep step = NextTerm(inv, cursor, &term);
      if (step == DictionaryStep::kDamaged) return IndexFail();
      if (step == DictionaryStep::kEnd) break;
      if (term.Length < length || !std::equal(key, key + length, term.Key)) break;
      if (!AddPostingsOf(term, &all)) return false;
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    *out = std::move(all);
    return true;
  }

  bool Primary(MfnList* out) {
    SkipBlanks();
    const size_t start = at;
    if (at >= text.size()) return FailAt("a term is missing", start);
    if (text[at] == '(') {
      if (++depth > kMaxQueryDepth) return FailAt("parentheses nest too deep", start);
      ++at;
      if (!Or(out)) return false;
      if (!Peek(')')) return FailAt("a closing parenthesis is missing", at);
      ++at;
      --depth;
      return true;
    }
    std::string_view word;
    std::string unquoted;
    const bool quoted = text[at] == '"';
    if (quoted) {
      // A doubled quotation mark inside stands for one.
      size_t from = at + 1;
      for (;;) {
        const size_t close = text.find('"', from);
        if (close == std::string_view::npos) return FailAt("a quotation mark is not closed", start);
        unquoted.append(text.substr(from, close - from));
        if (close + 1 < text.size() && text[close + 1] == '"') {
          unquoted += '"';
          from = close + 2;
          continue;
        }
        at = close + 1;
        break;
      }
      word = unquoted;
    } else {
      while (at < text.size() && !IsOperator(text[at])) ++at;
      word = text.substr(start, at - start);
    }
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    bool prefix = false;
    if (quoted) {
      // Inside quotes the "$"s that end the term go in pairs, each pair one "$" of the key,
      // and one left over is the prefix mark: "US$$" is the key US$, "US$$$" every key that
      // starts with it, "AU_APEL, KARL$" every key that starts with AU_APEL, KARL.
      unquoted.resize(word.size());
      size_t marks = 0;
      while (marks < unquoted.size() && unquoted[unquoted.size() - 1 - marks] == '$') ++marks;
      prefix = marks % 2 == 1;
      unquoted.resize(unquoted.size() - marks + marks / 2);
      word = unquoted;
      if (Peek('$')) {
        // "ABC"$: the prefix after a quoted term; after one already marked, a second mark.
        if (prefix) return FailAt("a prefix takes one $", at);
        prefix = true;
        ++at;
      }
    } else if (!word.empty() && word.back() == '$') {
      prefix = true;
      word.remove_suffix(1);
      // Outside quotes "TERM$$" is refused rather than guessed at: a key that ends in "$" is
      // written in quotes, its "$" doubled.
      if (!word.empty() && word.back() == '$') return FailAt("a prefix takes one $", start + word.size());
    }
    // A term longer than the index's keys would match on its first bytes alone: the index
    // cannot tell it from another that starts with them.
    size_t typed = word.size();
    while (typed > 0 && word[word.size() - typed] == ' ') --typed;
    const int longest = std::max(inv.Layout.KeyLength[0], inv.Layout.KeyLength[1]);
    if (typed > static_cast<size_t>(longest)) {
      return FailAt("a term is longer than the index's keys (" + std::to_string(longest) + " bytes)", start);
    }
    uint8_t key[kMaxKeyLength];
    const int length = FoldTerm(word, key, inv.UpperTable);
    if (length == 0 && !prefix) {
      if (at < text.size() && text[at] != '"') return FailAt("a term is missing", at);
      return FailAt("a term is missing", start);
    }
    return Terms(word, prefix, out);
  }

  // One level of the operators: operands of the tighter level joined by `op`, left to right.
  template <typename Combine>
  bool Level(char op, bool (Parser::*operand)(MfnList*), Combine combine, MfnList* out) {
    if (!(this->*operand)(out)) return false;
    while (Peek(op)) {
      ++at;
      MfnList right;
      if (!(this->*operand)(&right)) return false;
      MfnList result;
      combine(*out, right, std::back_inserter(result));
      *out = std::move(result);
    }
    return true;
  }

  bool Not(MfnList* out) {
    return Level('^', &Parser::Primary, [](const MfnList& a, const MfnList& b, auto to) {
      std::set_difference(a.begin(), a.end(), b.begin(), b.end(), to);
    }, out);
  }

  bool And(MfnList* out) {
    return Level('*', &Parser::Not, [](const MfnList& a, const MfnList& b, auto to) {
      std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), to);
    }, out);
  }

  bool Or(MfnList* out) {
    return Level('+', &Parser::And, [](const MfnList& a, const MfnList& b, auto to) {
      std::set_union(a.begin(), a.end(), b.begin(), b.end(), to);
    }, out);
  }
};

}  // namespace

bool RunQuery(InvertedFile& inv, std::string_view text, std::vector<int32_t>* mfns, std::string* error,
              bool* index_damaged, int* error_column, QueryStopCheck stop_check, bool* stopped) {
  mfns->clear();
  if (index_damaged != nullptr) *index_damaged = false;
  if (error_column != nullptr) *error_column = 0;
  if (stopped != nullptr) *stopped = false;
  if (!inv.IsOpen) {
    *error = "the database has no inverted file";
    return false;
  }
  Parser parser{inv, text};
  parser.stop_check = stop_check;
  MfnList result;
  bool parsed = false;
  try {
    parsed = parser.Or(&result);
  } catch (const std::bad_alloc&) {
    // The lists of a query's terms are what the index holds; more than memory holds is damage.
    parser.error = "the inverted file is damaged: its lists are more than memory holds";
    parser.damaged = true;
  }
  if (!parsed) {
    *error = parser.error;
    if (index_damaged != nullptr) *index_damaged = parser.damaged;
    if (stopped != nullptr) *stopped = parser.stopped;
    const bool placed = !parser.damaged && !parser.stopped;
    if (error_column != nullptr) *error_column = placed ? static_cast<int>(parser.column) + 1 : 0;
    return false;
  }
  parser.SkipBlanks();
  if (parser.at < text.size()) {
    const char c = text[parser.at];
    *error = std::string(c == ')' ? "a parenthesis closes nothing" : "an operator is missing") + " at column " +
             std::to_string(parser.at + 1);
    if (error_column != nullptr) *error_column = static_cast<int>(parser.at) + 1;
    return false;
  }
  *mfns = std::move(result);
  return true;
}
