// The parser: format text to FormatProgram. One pass, recursive descent, every depth bounded.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/format.h"
#include "format/format_files.h"
#include "format/format_program.h"

using namespace pft;

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Words of the language, longest first where one begins another, so that a word written
// against the next ("mhlv10", "ifp(v1)") splits where the language's own programs split it.
const char* const kKeywords[] = {
    "elsecase", "continue", "replace", "endsel", "select", "getenv", "newline", "instr", "while", "break",
    "right",    "npost",    "enddo",   "right",  "else",   "then",   "nocc",    "iocc",  "left",  "date",
    "proc",     "case",     "size",    "mfn",    "mid",    "val",    "ref",     "and",   "not",   "mpl",
    "mpu",      "mhl",      "mhu",     "mdl",    "mdu",    "cat",    "lw",      "fi",    "if",    "or",
    "do",       "mstname",  "occ",      "s",        "f",       "l",      "p",      "a",      "v",       "d",     "n",     "x",
    "c",        "e",
};

// Constructs of the language (or of its extensions) that are named when met, instead of
// being taken for something else.
const char* const kUnsupported[] = {"continue", "newline", "cat", "lw", "enddo", "do"};

struct Words {
  // The keyword at the start of `letters`, or empty: the keywords of the first letter only,
  // longest first.
  static std::string_view Match(std::string_view letters) {
    static const auto table = [] {
      struct Table {
        std::vector<std::string_view> by_letter[26];
      } t;
      for (const char* k : kKeywords) t.by_letter[k[0] - 'a'].push_back(std::string_view(k));
      return t;
    }();
    char first = Lower(letters[0]);
    if (first < 'a' || first > 'z') return {};
    for (std::string_view k : table.by_letter[first - 'a']) {
      if (letters.size() < k.size()) continue;
      size_t i = 1;
      while (i < k.size() && Lower(letters[i]) == k[i]) ++i;
      if (i == k.size()) return k;
    }
    return {};
  }
};

enum Stop : unsigned {
  kStopParen = 1,     // ')'
  kStopComma = 2,     // ',' ends the list (an argument)
  kStopElse = 4,      // else, fi
  kStopCase = 8,      // case, elsecase, endsel
  kStopCompare = 16,  // = < > : then and or
};

class Parser {
 public:
  Parser(const FormatPlace& place, FormatProgram* program, std::string_view source, std::string file,
         std::string folder, int include_depth, size_t* total_bytes, FormatError* error)
      : place_(place),
        program_(program),
        src_(source),
        file_(std::move(file)),
        folder_(std::move(folder)),
        include_depth_(include_depth),
        total_bytes_(total_bytes),
        error_(error) {}

  bool ParseAll(std::vector<int32_t>* out) {
    if (!ParseList(0, out)) return false;
    SkipBlanks();
    if (pos_ < src_.size()) return Fail("unexpected '" + std::string(1, src_[pos_]) + "'");
    return true;
  }

 private:
  const FormatPlace& place_;
  FormatProgram* program_;
  std::string_view src_;
  std::string file_;
  std::string folder_;
  int include_depth_;
  size_t* total_bytes_;
  FormatError* error_;
  size_t pos_ = 0;
  int depth_ = 0;
  int loops_ = 0;
  // Where each line starts, for the line and column of nodes and errors.
  std::vector<size_t> line_starts_;

  void Where(size_t at, int* line, int* column) {
    if (line_starts_.empty()) {
      line_starts_.push_back(0);
      for (size_t i = 0; i < src_.size(); ++i) {
        if (src_[i] == '\n') line_starts_.push_back(i + 1);
      }
    }
    size_t index = static_cast<size_t>(std::upper_bound(line_starts_.begin(), line_starts_.end(), at) -
                                       line_starts_.begin()) - 1;
    *line = static_cast<int>(index) + 1;
    *column = static_cast<int>(at - line_starts_[index]) + 1;
  }

  bool FailAt(size_t at, const std::string& message) {
    if (error_->message.empty()) {
      error_->file = file_;
      Where(at, &error_->line, &error_->column);
      error_->mfn = 0;
      error_->message = message;
    }
    return false;
  }
  bool Fail(const std::string& message) { return FailAt(pos_, message); }

  int32_t NewNode(NodeKind kind, size_t at) {
    Node node{};
    node.kind = kind;
    node.offset = static_cast<int32_t>(at);
    program_->nodes.push_back(node);
    return static_cast<int32_t>(program_->nodes.size() - 1);
  }
  Node& At(int32_t index) { return program_->nodes[static_cast<size_t>(index)]; }

  Span Store(const std::vector<int32_t>& list) {
    Span span;
    span.first = static_cast<int32_t>(program_->items.size());
    span.count = static_cast<int32_t>(list.size());
    program_->items.insert(program_->items.end(), list.begin(), list.end());
    return span;
  }

  TextRef StoreText(std::string_view text) {
    TextRef ref;
    ref.offset = static_cast<int32_t>(program_->texts.size());
    ref.length = static_cast<int32_t>(text.size());
    program_->texts.append(text);
    return ref;
  }

  // Blanks, line ends and comments ("/*" to "*/", over lines; an unclosed one to the end).
  void SkipBlanks() {
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\x1a') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
        size_t end = src_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? src_.size() : end + 2;
      } else {
        break;
      }
    }
  }

  bool Peek(char c) {
    SkipBlanks();
    return pos_ < src_.size() && src_[pos_] == c;
  }
  bool Accept(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  bool Expect(char c, const char* what) {
    if (Accept(c)) return true;
    return Fail(std::string("expected '") + c + "' " + what);
  }

  // The keyword at the cursor (without taking it), or empty.
  std::string_view PeekWord() {
    SkipBlanks();
    if (pos_ == peeked_at_) return peeked_;
    peeked_at_ = pos_;
    peeked_ = MatchAt();
    return peeked_;
  }
  size_t peeked_at_ = static_cast<size_t>(-1);
  std::string_view peeked_;
  std::string_view MatchAt() {
    size_t end = pos_;
    while (end < src_.size() && IsLetter(src_[end])) ++end;
    if (end == pos_) return {};
    return Words::Match(src_.substr(pos_, end - pos_));
  }
  // The whole run of letters at the cursor (for messages).
  std::string LettersAt() {
    size_t end = pos_;
    while (end < src_.size() && (IsLetter(src_[end]) || IsDigit(src_[end]) || src_[end] == '_')) ++end;
    return std::string(src_.substr(pos_, end - pos_));
  }
  bool AcceptWord(std::string_view word) {
    if (PeekWord() != word) return false;
    pos_ += word.size();
    return true;
  }

  bool ReadInteger(int32_t* value) {
    SkipBlanks();
    size_t start = pos_;
    int64_t v = 0;
    while (pos_ < src_.size() && IsDigit(src_[pos_])) {
      v = v * 10 + (src_[pos_] - '0');
      if (v > 1000000000) return FailAt(start, "a number is too large");
      ++pos_;
    }
    if (pos_ == start) return Fail("expected a number");
    *value = static_cast<int32_t>(v);
    return true;
  }
  bool DigitNext() { return pos_ < src_.size() && IsDigit(src_[pos_]); }

  bool Enter() {
    if (++depth_ > kMaxFormatNesting) return Fail("the format nests deeper than the limit of " +
                                                  std::to_string(kMaxFormatNesting));
    return true;
  }
  void Leave() { --depth_; }

  // A literal at the cursor: '…', "…", |…| or `…`.
  bool ReadLiteral(char quote, std::string_view* text) {
    size_t start = pos_;
    ++pos_;
    size_t end = src_.find(quote, pos_);
    if (end == std::string_view::npos) return FailAt(start, std::string("a literal opened with ") + quote +
                                                                " is not closed");
    *text = src_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }

  // ---- Statement lists --------------------------------------------------------------------

  bool AtStop(unsigned stops) {
    SkipBlanks();
    if (pos_ >= src_.size()) return true;
    char c = src_[pos_];
    if (c == ')') return true;
    if ((stops & kStopComma) && c == ',') return true;
    if (stops & kStopCompare) {
      if (c == '=' || c == '<' || c == '>' || c == ':') return true;
      std::string_view w = PeekWord();
      if (w == "then" || w == "and" || w == "or") return true;
    }
    std::string_view w = PeekWord();
    if (w == "else" || w == "fi" || w == "case" || w == "elsecase" || w == "endsel") return true;
    return false;
  }

  bool ParseList(unsigned stops, std::vector<int32_t>* out) {
    if (!Enter()) return false;
    for (;;) {
      SkipBlanks();
      if (pos_ < src_.size() && src_[pos_] == ',' && !(stops & kStopComma)) {
        ++pos_;
        continue;
      }
      if (AtStop(stops)) break;
      if (!ParseStatement(stops, out)) return false;
    }
    Leave();
    return true;
  }

  // Conditional and repeatable literals that stand before a field selector.
  struct Prefixes {
    TextRef cond, rep;
    bool rep_plus = false;
    size_t at = 0;
    bool any() const { return cond.present() || rep.present(); }
  };

  bool ParseStatement(unsigned stops, std::vector<int32_t>* out) {
    size_t at = pos_;
    char c = src_[pos_];
    if (c == '\'' || c == '`') {
      std::string_view text;
      if (!ReadLiteral(c, &text)) return false;
      int32_t node = NewNode(NodeKind::kLiteral, at);
      At(node).text = StoreText(text);
      out->push_back(node);
      return true;
    }
    if (c == '"' || c == '|' || (c == '+' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '|')) {
      Prefixes prefixes;
      prefixes.at = at;
      if (!ReadPrefixes(&prefixes)) return false;
      // A prefix binds to the selector that follows it, commas between them or not
      // ("<b>",v30); with none, it has nothing to be conditional on and writes nothing.
      size_t save = pos_;
      SkipBlanks();
      while (!(stops & kStopComma) && Accept(',')) {
      }
      if (FieldStartsHere()) return ParseField(&prefixes, out);
      pos_ = save;
      return true;
    }
    if (c == '/') {
      ++pos_;
      out->push_back(NewNode(NodeKind::kNewline, at));
      return true;
    }
    if (c == '#') {
      ++pos_;
      out->push_back(NewNode(NodeKind::kHash, at));
      return true;
    }
    if (c == '%') {
      ++pos_;
      out->push_back(NewNode(NodeKind::kPercent, at));
      return true;
    }
    if (c == '(') return ParseGroup(out);
    if (c == '@') return ParseInclude(out);
    if (IsLetter(c)) return ParseWordStatement(stops, out);
    return Fail("unexpected '" + std::string(1, c) + "'");
  }

  bool ReadPrefixes(Prefixes* p) {
    for (;;) {
      SkipBlanks();
      // Further prefixes may follow after a comma.
      size_t save = pos_;
      while (Accept(',')) {
      }
      if (pos_ < src_.size() && src_[pos_] != '"' && src_[pos_] != '|' && src_[pos_] != '+') pos_ = save;
      if (pos_ >= src_.size()) return true;
      char c = src_[pos_];
      std::string_view text;
      if (c == '"') {
        if (!ReadLiteral('"', &text)) return false;
        p->cond = StoreText(text);
      } else if (c == '|') {
        if (!ReadLiteral('|', &text)) return false;
        p->rep = StoreText(text);
        size_t before_plus = pos_;
        if (Accept('+')) {
          p->rep_plus = true;
        } else {
          pos_ = before_plus;
        }
      } else if (c == '+' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '|') {
        // "+|…|" before a selector: the web system's formats write the plus first too.
        ++pos_;
        if (!ReadLiteral('|', &text)) return false;
        p->rep = StoreText(text);
        p->rep_plus = true;
      } else {
        return true;
      }
    }
  }

  bool FieldStartsHere() {
    SkipBlanks();
    if (pos_ + 1 >= src_.size()) return false;
    char c = Lower(src_[pos_]);
    return (c == 'v' || c == 'd' || c == 'n') && IsDigit(src_[pos_ + 1]);
  }

  bool ParseFieldSelector(FieldSelector* spec) {
    // At the letter v, d or n.
    char letter = Lower(src_[pos_]);
    ++pos_;
    if (letter != 'v') spec->dummy = static_cast<uint8_t>(letter);
    if (!ReadInteger(&spec->tag)) return false;
    // Subfield, occurrences, offset, length and indentation, each at most once, in any order.
    bool sub = false, occ = false, off = false, len = false, ind = false;
    for (;;) {
      if (pos_ >= src_.size()) break;
      char c = src_[pos_];
      if (c == '^' && !sub && pos_ + 1 < src_.size()) {
        sub = true;
        spec->subfield = static_cast<uint8_t>(Lower(src_[pos_ + 1]));
        pos_ += 2;
      } else if (c == '[' && !occ) {
        occ = true;
        ++pos_;
        if (!ReadOccurrence(&spec->occ_from)) return false;
        spec->occ_to = spec->occ_from;
        SkipBlanks();
        if (pos_ + 1 < src_.size() && src_[pos_] == '.' && src_[pos_ + 1] == '.') {
          pos_ += 2;
          SkipBlanks();
          if (Peek(']')) {
            spec->occ_to = -1;
          } else if (!ReadOccurrence(&spec->occ_to)) {
            return false;
          }
        }
        if (!Expect(']', "after an occurrence")) return false;
        spec->occ_range = true;
      } else if (c == '*' && !off && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1])) {
        off = true;
        ++pos_;
        if (!ReadInteger(&spec->offset)) return false;
      } else if (c == '.' && !len && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1])) {
        len = true;
        ++pos_;
        if (!ReadInteger(&spec->length)) return false;
      } else if (c == '(' && !ind && spec->dummy == 0 && IndentationHere()) {
        ind = true;
        ++pos_;
        int32_t second = 0;
        if (!ReadInteger(&spec->indent)) return false;
        if (Accept(',') && !ReadInteger(&second)) return false;
        if (!Expect(')', "after an indentation")) return false;
      } else {
        break;
      }
    }
    return true;
  }

  // "(n)" or "(n,m)" right after a selector is its indentation.
  bool IndentationHere() {
    size_t i = pos_ + 1;
    while (i < src_.size() && src_[i] == ' ') ++i;
    size_t digits = i;
    while (i < src_.size() && IsDigit(src_[i])) ++i;
    if (i == digits) return false;
    while (i < src_.size() && src_[i] == ' ') ++i;
    if (i < src_.size() && src_[i] == ')') return true;
    if (i >= src_.size() || src_[i] != ',') return false;
    ++i;
    while (i < src_.size() && src_[i] == ' ') ++i;
    digits = i;
    while (i < src_.size() && IsDigit(src_[i])) ++i;
    if (i == digits) return false;
    while (i < src_.size() && src_[i] == ' ') ++i;
    return i < src_.size() && src_[i] == ')';
  }

  bool ReadOccurrence(int32_t* value) {
    SkipBlanks();
    size_t save = pos_;
    if (pos_ + 4 <= src_.size()) {
      std::string w;
      for (size_t i = 0; i < 4; ++i) w += Lower(src_[pos_ + i]);
      if (w == "last") {
        pos_ += 4;
        *value = -1;
        return true;
      }
    }
    pos_ = save;
    if (!ReadInteger(value)) return false;
    if (*value < 1) *value = 1;
    return true;
  }

  bool ParseField(Prefixes* prefixes, std::vector<int32_t>* out) {
    size_t at = pos_;
    FieldSelector spec;
    if (!ParseFieldSelector(&spec)) return false;
    if (prefixes != nullptr) {
      spec.cond_prefix = prefixes->cond;
      spec.rep_prefix = prefixes->rep;
      spec.rep_prefix_plus = prefixes->rep_plus;
    }
    // Suffixes: the conditional and repeatable literals right after it (before any comma).
    for (;;) {
      SkipBlanks();
      if (pos_ >= src_.size()) break;
      char c = src_[pos_];
      std::string_view text;
      if (c == '"') {
        if (!ReadLiteral('"', &text)) return false;
        spec.cond_suffix = StoreText(text);
      } else if (c == '|') {
        if (!ReadLiteral('|', &text)) return false;
        spec.rep_suffix = StoreText(text);
      } else if (c == '+' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '|') {
        ++pos_;
        if (!ReadLiteral('|', &text)) return false;
        spec.rep_suffix = StoreText(text);
        spec.rep_suffix_plus = true;
      } else {
        break;
      }
    }
    program_->fields.push_back(spec);
    int32_t node = NewNode(NodeKind::kField, at);
    At(node).field = static_cast<int32_t>(program_->fields.size() - 1);
    out->push_back(node);
    return true;
  }

  bool ParseGroup(std::vector<int32_t>* out) {
    size_t at = pos_;
    ++pos_;
    size_t fields_before = program_->fields.size();
    std::vector<int32_t> body;
    ++loops_;
    if (!ParseList(0, &body)) return false;
    --loops_;
    if (!Expect(')', "to close a repeatable group")) return false;
    int32_t node = NewNode(NodeKind::kGroup, at);
    At(node).list = Store(body);
    // The group repeats over the fields named inside it (ref's formats excepted: they read
    // another record), each tag once.
    std::vector<int32_t> tags;
    for (size_t i = fields_before; i < program_->fields.size(); ++i) {
      if (program_->fields[i].tag < 0) continue;
      int32_t tag = program_->fields[i].tag;
      bool seen = false;
      for (int32_t t : tags) seen = seen || t == tag;
      if (!seen) tags.push_back(tag);
    }
    At(node).tags = Store(tags);
    out->push_back(node);
    return true;
  }

  bool ParseInclude(std::vector<int32_t>* out) {
    size_t at = pos_;
    ++pos_;
    size_t start = pos_;
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ')' || c == '(' || c == '\'' ||
          c == '"' || c == '|' || c == '#')
        break;
      // A '/' belongs to the name when a name goes on after it (a folder, or an absolute
      // name), not when it is the newline command after the name.
      if (c == '/') {
        char next = pos_ + 1 < src_.size() ? src_[pos_ + 1] : ' ';
        if (!(IsLetter(next) || IsDigit(next) || next == '.' || next == '_' || next == '-')) break;
      }
      ++pos_;
    }
    std::string_view name = src_.substr(start, pos_ - start);
    if (name.empty()) return FailAt(at, "'@' without a file name");
    if (include_depth_ + 1 > kMaxFormatIncludeDepth)
      return FailAt(at, "@files nest deeper than the limit of " + std::to_string(kMaxFormatIncludeDepth));
    std::string root = FormatTreeRoot(place_.base_folder);
    std::string path, message, text;
    bool found = false;
    std::vector<std::string> folders;
    if (!folder_.empty()) folders.push_back(folder_);
    if (!place_.base_folder.empty()) folders.push_back(place_.base_folder);
    // The web layout keeps formats in pfts/LANG/ and pfts/: an @file written in one is looked
    // for in the others too, the chosen language first.
    if (!root.empty() && root != place_.base_folder) {
      for (const std::string& language : {place_.language, std::string("pt"), std::string("en"), std::string("es")}) {
        if (!language.empty() && PlainBaseName(language)) folders.push_back(root + "/pfts/" + language);
      }
      folders.push_back(root + "/pfts");
    }
    std::string first_message;
    for (const std::string& folder : folders) {
      if (ResolveFormatFile(root, folder, name, &path, &message)) {
        found = true;
        break;
      }
      if (first_message.empty() || first_message.rfind("no such file", 0) == 0) first_message = message;
    }
    if (root.empty()) first_message = "no file may be read: the format has no base";
    if (!found) return FailAt(at, "@" + std::string(name) + ": " + first_message);
    size_t room = static_cast<size_t>(kMaxFormatSourceBytes) - *total_bytes_;
    if (!ReadFormatFile(path, room, &text, &message))
      return FailAt(at, "@" + std::string(name) + ": " + message + " (all a format's files together)");
    *total_bytes_ += text.size();
    std::string folder = path.substr(0, path.rfind('/'));
    Parser inner(place_, program_, text, path, folder, include_depth_ + 1, total_bytes_, error_);
    inner.depth_ = depth_;
    std::vector<int32_t> body;
    if (!inner.ParseAll(&body)) return false;
    out->insert(out->end(), body.begin(), body.end());
    // The included text is kept nowhere else: its literals were copied into the program.
    return true;
  }

  bool Unsupported(size_t at, const std::string& what) {
    return FailAt(at, "unsupported construct: " + what);
  }

  bool ParseWordStatement(unsigned stops, std::vector<int32_t>* out) {
    size_t at = pos_;
    std::string_view word = PeekWord();
    if (word.empty()) return Unsupported(at, LettersAt());
    // Single letters with digits: selectors, x, c, variables.
    if (word.size() == 1 && pos_ + 1 < src_.size()) {
      char w = word[0];
      bool digit = IsDigit(src_[pos_ + 1]);
      if ((w == 'v' || w == 'd' || w == 'n') && digit) return ParseField(nullptr, out);
      if ((w == 'x' || w == 'c') && digit) {
        ++pos_;
        int32_t count = 0;
        if (!ReadInteger(&count)) return false;
        int32_t node = NewNode(w == 'x' ? NodeKind::kSpaces : NodeKind::kColumn, at);
        At(node).width = count > 1000 ? 1000 : count;
        out->push_back(node);
        return true;
      }
      if ((w == 'e' || w == 's') && digit) return ParseVariableStatement(out);
    }
    for (const char* u : kUnsupported) {
      if (word == u) return Unsupported(at, std::string(word));
    }
    if (word == "mpl" || word == "mpu" || word == "mhl" || word == "mhu" || word == "mdl" || word == "mdu") {
      pos_ += 3;
      int32_t node = NewNode(NodeKind::kMode, at);
      At(node).mode.kind = word[1] == 'p' ? 0 : word[1] == 'h' ? 1 : 2;
      At(node).mode.upper = word[2] == 'u';
      out->push_back(node);
      return true;
    }
    if (word == "if") return ParseIf(out);
    if (word == "select") return ParseSelect(out);
    if (word == "while") return ParseWhile(out);
    if (word == "break") {
      pos_ += 5;
      out->push_back(NewNode(NodeKind::kBreak, at));
      return true;
    }
    if (word == "proc") {
      pos_ += 4;
      if (!Expect('(', "after proc")) return false;
      std::vector<int32_t> body;
      if (!ParseList(0, &body)) return false;
      if (!Expect(')', "to close proc")) return false;
      int32_t node = NewNode(NodeKind::kProc, at);
      At(node).list = Store(body);
      out->push_back(node);
      return true;
    }
    if (word == "else" || word == "fi" || word == "then" || word == "case" || word == "elsecase" ||
        word == "endsel" || word == "and" || word == "or" || word == "not")
      return FailAt(at, "'" + std::string(word) + "' out of place");
    (void)stops;
    // Anything else is a value written out: mfn, functions.
    int32_t value = -1;
    if (!ParseValue(&value)) return false;
    int32_t node = NewNode(NodeKind::kOutput, at);
    At(node).a = value;
    out->push_back(node);
    return true;
  }

  bool ParseVariableStatement(std::vector<int32_t>* out) {
    size_t at = pos_;
    char w = Lower(src_[pos_]);
    ++pos_;
    int32_t index = 0;
    if (!ReadInteger(&index)) return false;
    if (index >= kFormatVariables) return FailAt(at, "a variable above " + std::to_string(kFormatVariables - 1));
    SkipBlanks();
    if (pos_ + 1 < src_.size() && src_[pos_] == ':' && src_[pos_ + 1] == '=') {
      pos_ += 2;
      if (w == 'e') {
        int32_t value = -1;
        if (!ParseExpression(&value)) return false;
        if (TypeOf(value) != ValueType::kNumber) return FailAt(at, "a number variable takes a number");
        int32_t node = NewNode(NodeKind::kAssignNumber, at);
        At(node).variable = index;
        At(node).a = value;
        out->push_back(node);
        return true;
      }
      std::vector<int32_t> body;
      if (!ParseList(kStopComma, &body)) return false;
      int32_t node = NewNode(NodeKind::kAssignString, at);
      At(node).variable = index;
      At(node).list = Store(body);
      out->push_back(node);
      return true;
    }
    int32_t value = NewNode(w == 'e' ? NodeKind::kNumberVariable : NodeKind::kStringVariable, at);
    At(value).variable = index;
    int32_t node = NewNode(NodeKind::kOutput, at);
    At(node).a = value;
    out->push_back(node);
    return true;
  }

  bool ParseIf(std::vector<int32_t>* out) {
    size_t at = pos_;
    pos_ += 2;
    int32_t condition = -1;
    if (!ParseExpression(&condition)) return false;
    if (TypeOf(condition) != ValueType::kBoolean) return FailAt(at, "if needs a condition");
    if (!AcceptWord("then")) return Fail("expected 'then'");
    std::vector<int32_t> then_list, else_list;
    if (!ParseList(0, &then_list)) return false;
    if (AcceptWord("else")) {
      if (!ParseList(0, &else_list)) return false;
    }
    if (!AcceptWord("fi")) return FailAt(at, "if without its fi");
    int32_t node = NewNode(NodeKind::kIf, at);
    At(node).a = condition;
    At(node).list = Store(then_list);
    At(node).list2 = Store(else_list);
    out->push_back(node);
    return true;
  }

  bool ParseSelect(std::vector<int32_t>* out) {
    size_t at = pos_;
    pos_ += 6;
    int32_t selector = -1;
    if (!ParseExpression(&selector)) return false;
    ValueType type = TypeOf(selector);
    if (type != ValueType::kNumber && type != ValueType::kText) return FailAt(at, "select needs a text or a number");
    std::vector<int32_t> cases, else_list;
    for (;;) {
      SkipBlanks();
      while (Accept(',')) {
      }
      size_t case_at = pos_;
      if (AcceptWord("case")) {
        int32_t label = -1;
        SkipBlanks();
        if (pos_ < src_.size() && (src_[pos_] == '\'' || src_[pos_] == '"' || src_[pos_] == '`')) {
          std::string_view text;
          if (!ReadLiteral(src_[pos_], &text)) return false;
          label = NewNode(NodeKind::kText, case_at);
          int32_t literal = NewNode(NodeKind::kLiteral, case_at);
          At(literal).text = StoreText(text);
          At(label).list = Store({literal});
        } else {
          bool negative = Accept('-');
          int32_t number = 0;
          if (!ReadInteger(&number)) return false;
          label = NewNode(NodeKind::kNumber, case_at);
          At(label).number = negative ? -number : number;
        }
        if (!Expect(':', "after a case's value")) return false;
        std::vector<int32_t> body;
        if (!ParseList(0, &body)) return false;
        int32_t node = NewNode(NodeKind::kCase, case_at);
        At(node).a = label;
        At(node).list = Store(body);
        cases.push_back(node);
      } else if (AcceptWord("elsecase")) {
        if (!ParseList(0, &else_list)) return false;
      } else if (AcceptWord("endsel")) {
        break;
      } else {
        return FailAt(at, "select without its endsel");
      }
    }
    int32_t node = NewNode(NodeKind::kSelect, at);
    At(node).a = selector;
    At(node).args = Store(cases);
    At(node).list2 = Store(else_list);
    out->push_back(node);
    return true;
  }

  bool ParseWhile(std::vector<int32_t>* out) {
    size_t at = pos_;
    pos_ += 5;
    int32_t condition = -1;
    if (!ParseExpression(&condition)) return false;
    if (TypeOf(condition) != ValueType::kBoolean) return FailAt(at, "while needs a condition");
    if (!Expect('(', "around while's format")) return false;
    std::vector<int32_t> body;
    if (!ParseList(0, &body)) return false;
    if (!Expect(')', "to close while's format")) return false;
    int32_t node = NewNode(NodeKind::kWhile, at);
    At(node).a = condition;
    At(node).list = Store(body);
    out->push_back(node);
    return true;
  }

  // ---- Expressions ------------------------------------------------------------------------

  ValueType TypeOf(int32_t node) { return ValueTypeOf(At(node)); }

  bool ParseExpression(int32_t* out) { return ParseOr(out); }

  bool ParseOr(int32_t* out) {
    if (!ParseAnd(out)) return false;
    for (;;) {
      size_t at = pos_;
      if (!AcceptWord("or")) return true;
      int32_t right = -1;
      if (!ParseAnd(&right)) return false;
      if (TypeOf(*out) != ValueType::kBoolean || TypeOf(right) != ValueType::kBoolean)
        return FailAt(at, "'or' joins conditions");
      int32_t node = NewNode(NodeKind::kOr, at);
      At(node).a = *out;
      At(node).b = right;
      *out = node;
    }
  }

  bool ParseAnd(int32_t* out) {
    if (!ParseNot(out)) return false;
    for (;;) {
      size_t at = pos_;
      if (!AcceptWord("and")) return true;
      int32_t right = -1;
      if (!ParseNot(&right)) return false;
      if (TypeOf(*out) != ValueType::kBoolean || TypeOf(right) != ValueType::kBoolean)
        return FailAt(at, "'and' joins conditions");
      int32_t node = NewNode(NodeKind::kAnd, at);
      At(node).a = *out;
      At(node).b = right;
      *out = node;
    }
  }

  bool ParseNot(int32_t* out) {
    size_t at = pos_;
    if (AcceptWord("not")) {
      if (!Enter()) return false;
      int32_t inner = -1;
      if (!ParseNot(&inner)) return false;
      Leave();
      if (TypeOf(inner) != ValueType::kBoolean) return FailAt(at, "'not' takes a condition");
      int32_t node = NewNode(NodeKind::kNot, at);
      At(node).a = inner;
      *out = node;
      return true;
    }
    return ParseComparison(out);
  }

  bool ReadCompare(Compare* op) {
    SkipBlanks();
    if (pos_ >= src_.size()) return false;
    char c = src_[pos_];
    char next = pos_ + 1 < src_.size() ? src_[pos_ + 1] : 0;
    if (c == '=') {
      pos_ += 1;
      *op = Compare::kEqual;
    } else if (c == ':') {
      pos_ += 1;
      *op = Compare::kContains;
    } else if (c == '<' && next == '>') {
      pos_ += 2;
      *op = Compare::kNotEqual;
    } else if (c == '<' && next == '=') {
      pos_ += 2;
      *op = Compare::kLessEqual;
    } else if (c == '>' && next == '=') {
      pos_ += 2;
      *op = Compare::kGreaterEqual;
    } else if (c == '<') {
      pos_ += 1;
      *op = Compare::kLess;
    } else if (c == '>') {
      pos_ += 1;
      *op = Compare::kGreater;
    } else {
      return false;
    }
    return true;
  }

  bool ParseComparison(int32_t* out) {
    if (!ParseAdditive(out)) return false;
    size_t at = pos_;
    Compare op;
    if (!ReadCompare(&op)) return true;
    int32_t right = -1;
    if (!ParseAdditive(&right)) return false;
    ValueType lt = TypeOf(*out), rt = TypeOf(right);
    if (lt == ValueType::kBoolean || rt == ValueType::kBoolean || lt == ValueType::kNone || rt == ValueType::kNone)
      return FailAt(at, "a comparison takes texts or numbers");
    int32_t node = NewNode(NodeKind::kCompare, at);
    At(node).op = op;
    At(node).a = *out;
    At(node).b = right;
    *out = node;
    return true;
  }

  bool ParseAdditive(int32_t* out) {
    if (!ParseMultiplicative(out)) return false;
    for (;;) {
      SkipBlanks();
      size_t at = pos_;
      if (pos_ >= src_.size() || (src_[pos_] != '+' && src_[pos_] != '-')) return true;
      if (TypeOf(*out) != ValueType::kNumber) return true;
      char op = src_[pos_++];
      int32_t right = -1;
      if (!ParseMultiplicative(&right)) return false;
      if (TypeOf(right) != ValueType::kNumber) return FailAt(at, "arithmetic takes numbers");
      int32_t node = NewNode(NodeKind::kArith, at);
      At(node).arith = op;
      At(node).a = *out;
      At(node).b = right;
      *out = node;
    }
  }

  bool ParseMultiplicative(int32_t* out) {
    if (!ParseUnary(out)) return false;
    for (;;) {
      SkipBlanks();
      size_t at = pos_;
      if (pos_ >= src_.size() || (src_[pos_] != '*' && src_[pos_] != '/')) return true;
      if (TypeOf(*out) != ValueType::kNumber) return true;
      char op = src_[pos_++];
      int32_t right = -1;
      if (!ParseUnary(&right)) return false;
      if (TypeOf(right) != ValueType::kNumber) return FailAt(at, "arithmetic takes numbers");
      int32_t node = NewNode(NodeKind::kArith, at);
      At(node).arith = op;
      At(node).a = *out;
      At(node).b = right;
      *out = node;
    }
  }

  bool ParseUnary(int32_t* out) {
    SkipBlanks();
    size_t at = pos_;
    if (pos_ < src_.size() && src_[pos_] == '-') {
      ++pos_;
      if (!Enter()) return false;
      int32_t inner = -1;
      if (!ParseUnary(&inner)) return false;
      Leave();
      if (TypeOf(inner) != ValueType::kNumber) return FailAt(at, "'-' takes a number");
      int32_t node = NewNode(NodeKind::kArith, at);
      At(node).arith = 'n';
      At(node).a = inner;
      *out = node;
      return true;
    }
    return ParseOperand(out);
  }

  bool StartsNumber() {
    SkipBlanks();
    if (pos_ >= src_.size()) return false;
    char c = src_[pos_];
    if (IsDigit(c)) return true;
    if (c == '.' && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1])) return true;
    if (c == '(') return true;
    std::string_view w = PeekWord();
    if (w == "e" && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1])) return true;
    return w == "val" || w == "nocc" || w == "iocc" || w == "occ" || w == "size" || w == "instr" || w == "mfn" || w == "npost" ||
           w == "p" || w == "a" || (w == "l" && ParenOrArrowAfter(1));
  }

  bool ParenOrArrowAfter(size_t letters) {
    size_t i = pos_ + letters;
    while (i < src_.size() && src_[i] == ' ') ++i;
    return i < src_.size() && (src_[i] == '(' || (src_[i] == '-' && i + 1 < src_.size() && src_[i + 1] == '>'));
  }

  // An operand of a condition or of arithmetic: a number or a text (a sub-format running up to
  // the next comparison, then, and, or, comma or closing parenthesis).
  bool ParseOperand(int32_t* out) {
    SkipBlanks();
    size_t at = pos_;
    if (pos_ >= src_.size()) return Fail("the format ends inside a condition");
    char c = src_[pos_];
    if (c == '(') {
      ++pos_;
      if (!Enter()) return false;
      if (!ParseExpression(out)) return false;
      Leave();
      return Expect(')', "to close a parenthesis");
    }
    if (IsDigit(c) || (c == '.' && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1]))) {
      size_t start = pos_;
      while (pos_ < src_.size() && (IsDigit(src_[pos_]) || src_[pos_] == '.')) ++pos_;
      std::string number(src_.substr(start, pos_ - start));
      int32_t node = NewNode(NodeKind::kNumber, at);
      At(node).number = std::strtod(number.c_str(), nullptr);
      *out = node;
      return true;
    }
    if (StartsNumber() && !(IsLetter(c) && PeekWord() == "mfn")) return ParseValue(out);
    if (IsLetter(c) && PeekWord() == "mfn") return ParseValue(out);
    // A text: a sub-format.
    std::vector<int32_t> body;
    if (!ParseList(kStopComma | kStopCompare, &body)) return false;
    if (body.empty()) return FailAt(at, "expected a value");
    int32_t node = NewNode(NodeKind::kText, at);
    At(node).list = Store(body);
    *out = node;
    return true;
  }

  // A field selector inside p(), a(), nocc().
  bool ParseSelectorArgument(int32_t* field) {
    SkipBlanks();
    if (!FieldStartsHere()) return Fail("expected a field selector");
    std::vector<int32_t> one;
    if (!ParseField(nullptr, &one)) return false;
    *field = At(one[0]).field;
    return true;
  }

  // An argument that is a text: a sub-format up to the next comma (or to the closing
  // parenthesis, with commas inside it, when `whole`).
  bool ParseTextArgument(bool whole, int32_t* out) {
    size_t at = pos_;
    std::vector<int32_t> body;
    if (!ParseList(whole ? 0u : static_cast<unsigned>(kStopComma), &body)) return false;
    int32_t node = NewNode(NodeKind::kText, at);
    At(node).list = Store(body);
    *out = node;
    return true;
  }

  bool ParseNumberArgument(int32_t* out) {
    size_t at = pos_;
    if (!ParseExpression(out)) return false;
    ValueType t = TypeOf(*out);
    if (t == ValueType::kText) {
      // A text where a number goes is taken by its value, as val() would.
      int32_t node = NewNode(NodeKind::kCall, at);
      At(node).call = Call::kVal;
      At(node).args = Store({*out});
      *out = node;
      return true;
    }
    if (t != ValueType::kNumber) return FailAt(at, "expected a number");
    return true;
  }

  // "[name]" or "['name']" at the cursor, for ref, l and npost on another base.
  bool ParseBaseName(TextRef* base) {
    SkipBlanks();
    if (!Peek('[')) return true;
    size_t at = pos_;
    ++pos_;
    SkipBlanks();
    std::string_view name;
    if (pos_ < src_.size() && (src_[pos_] == '\'' || src_[pos_] == '"')) {
      if (!ReadLiteral(src_[pos_], &name)) return false;
    } else {
      size_t start = pos_;
      while (pos_ < src_.size() && src_[pos_] != ']' && src_[pos_] != '\n') ++pos_;
      name = src_.substr(start, pos_ - start);
    }
    if (!Expect(']', "after a base's name")) return false;
    if (!PlainBaseName(name)) return FailAt(at, "a base's name may hold only letters, digits, '_' and '-'");
    *base = StoreText(name);
    Accept(',');
    return true;
  }

  bool ParseArrowBase(TextRef* base) {
    // "->NAME" right after ref or l.
    SkipBlanks();
    if (!(pos_ + 1 < src_.size() && src_[pos_] == '-' && src_[pos_ + 1] == '>')) return true;
    pos_ += 2;
    SkipBlanks();
    size_t at = pos_;
    size_t start = pos_;
    while (pos_ < src_.size() && (IsLetter(src_[pos_]) || IsDigit(src_[pos_]) || src_[pos_] == '_' ||
                                  src_[pos_] == '-') && src_[pos_] != '(')
      ++pos_;
    std::string_view name = src_.substr(start, pos_ - start);
    if (!PlainBaseName(name)) return FailAt(at, "a base's name may hold only letters, digits, '_' and '-'");
    *base = StoreText(name);
    return true;
  }

  int32_t CallNode(Call call, size_t at, const std::vector<int32_t>& args) {
    int32_t node = NewNode(NodeKind::kCall, at);
    At(node).call = call;
    At(node).args = Store(args);
    return node;
  }

  // A value at a keyword: mfn, a variable, a function.
  bool ParseValue(int32_t* out) {
    SkipBlanks();
    size_t at = pos_;
    std::string_view word = PeekWord();
    if (word.empty()) return Unsupported(at, LettersAt());
    if (word == "e" || word == "s") {
      if (!(pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1]))) {
        if (word == "e") return Unsupported(at, LettersAt());
      } else {
        ++pos_;
        int32_t index = 0;
        if (!ReadInteger(&index)) return false;
        if (index >= kFormatVariables) return FailAt(at, "a variable above " + std::to_string(kFormatVariables - 1));
        int32_t node = NewNode(word == "e" ? NodeKind::kNumberVariable : NodeKind::kStringVariable, at);
        At(node).variable = index;
        *out = node;
        return true;
      }
    }
    for (const char* u : kUnsupported) {
      if (word == u) return Unsupported(at, std::string(word));
    }
    pos_ += word.size();
    if (word == "mfn") {
      int32_t node = NewNode(NodeKind::kMfn, at);
      size_t save = pos_;
      if (Accept('(')) {
        int32_t width = 0;
        if (!ReadInteger(&width)) {
          // "(mfn)" style texts are not a width: leave the parenthesis alone.
          error_->message.clear();
          pos_ = save;
        } else {
          if (!Expect(')', "after mfn's width")) return false;
          At(node).width = width > 32 ? 32 : width;
        }
      }
      *out = node;
      return true;
    }
    if (word == "iocc" || word == "occ") {
      // "occ": the web system's formats write it for iocc inside their groups ("(if p(v50)
      // then if occ=1 then heading fi ...)"), and that is how it is taken.
      *out = NewNode(NodeKind::kIocc, at);
      return true;
    }
    if (word == "mstname") {
      // The base's name, as the formats compare it (if mstname='revis').
      int32_t literal = NewNode(NodeKind::kLiteral, at);
      At(literal).text = StoreText(place_.base_name);
      *out = NewNode(NodeKind::kText, at);
      At(*out).list = Store({literal});
      return true;
    }
    if (word == "date") {
      std::vector<int32_t> args;
      size_t save = pos_;
      if (Accept('(')) {
        SkipBlanks();
        size_t start = pos_;
        while (pos_ < src_.size() && IsLetter(src_[pos_])) ++pos_;
        std::string kind(src_.substr(start, pos_ - start));
        for (char& ch : kind) ch = Lower(ch);
        if (kind != "datetime" && kind != "dateonly") {
          pos_ = save;
          return Unsupported(at, "date(" + kind + ")");
        }
        if (!Expect(')', "after date's form")) return false;
        int32_t node = CallNode(Call::kDate, at, args);
        At(node).width = kind == "datetime" ? 1 : 2;
        *out = node;
        return true;
      }
      *out = CallNode(Call::kDate, at, args);
      return true;
    }
    TextRef base;
    if (word == "ref" || word == "l" || word == "npost") {
      if (!ParseArrowBase(&base)) return false;
    }
    if (!Expect('(', ("after " + std::string(word)).c_str())) return false;
    if (!Enter()) return false;
    std::vector<int32_t> args;
    int32_t arg = -1;
    if (word == "p" || word == "a") {
      int32_t field = -1;
      if (!ParseSelectorArgument(&field)) return false;
      int32_t node = NewNode(NodeKind::kPresent, at);
      At(node).field = field;
      At(node).a = word == "a" ? 1 : 0;
      *out = node;
    } else if (word == "nocc") {
      int32_t field = -1;
      if (!ParseSelectorArgument(&field)) return false;
      int32_t node = NewNode(NodeKind::kNocc, at);
      At(node).field = field;
      *out = node;
    } else if (word == "s" || word == "val" || word == "size" || word == "getenv") {
      if (!ParseTextArgument(true, &arg)) return false;
      Call call = word == "s" ? Call::kS : word == "val" ? Call::kVal : word == "size" ? Call::kSize : Call::kGetenv;
      *out = CallNode(call, at, {arg});
    } else if (word == "f") {
      if (!ParseNumberArgument(&arg)) return false;
      args.push_back(arg);
      while (args.size() < 3 && Accept(',')) {
        if (!ParseNumberArgument(&arg)) return false;
        args.push_back(arg);
      }
      *out = CallNode(Call::kF, at, args);
    } else if (word == "mid" || word == "left" || word == "right") {
      if (!ParseTextArgument(false, &arg)) return false;
      args.push_back(arg);
      int wanted = word == "mid" ? 2 : 1;
      for (int i = 0; i < wanted; ++i) {
        if (!Expect(',', ("in " + std::string(word)).c_str())) return false;
        if (!ParseNumberArgument(&arg)) return false;
        args.push_back(arg);
      }
      *out = CallNode(word == "mid" ? Call::kMid : word == "left" ? Call::kLeft : Call::kRight, at, args);
    } else if (word == "instr" || word == "replace") {
      int wanted = word == "instr" ? 2 : 3;
      for (int i = 0; i < wanted; ++i) {
        if (i > 0 && !Expect(',', ("in " + std::string(word)).c_str())) return false;
        if (!ParseTextArgument(i == wanted - 1, &arg)) return false;
        args.push_back(arg);
      }
      *out = CallNode(word == "instr" ? Call::kInstr : Call::kReplace, at, args);
    } else if (word == "ref") {
      if (!base.present() && !ParseBaseName(&base)) return false;
      if (!ParseNumberArgument(&arg)) return false;
      args.push_back(arg);
      if (!Expect(',', "in ref")) return false;
      if (!ParseTextArgument(true, &arg)) return false;
      args.push_back(arg);
      *out = CallNode(Call::kRef, at, args);
      At(*out).base = base;
    } else if (word == "l" || word == "npost") {
      if (!base.present() && !ParseBaseName(&base)) return false;
      if (!ParseTextArgument(true, &arg)) return false;
      *out = CallNode(word == "l" ? Call::kLookup : Call::kNpost, at, {arg});
      At(*out).base = base;
    } else {
      return Unsupported(at, std::string(word));
    }
    Leave();
    return Expect(')', ("to close " + std::string(word)).c_str());
  }
};

}  // namespace

namespace {

// The tags the format names.
void AddTags(const FormatProgram& program, std::vector<int32_t>* tags) {
  for (const FieldSelector& spec : program.fields) tags->push_back(spec.tag);
}

// Each of `tags` (the format's own, or those of its set) gets a slot of the run's index of a
// record's fields.
void AssignSlots(FormatProgram* program, std::vector<int32_t> tags) {
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  if (tags.size() > static_cast<size_t>(FormatProgram::kMaxSlots)) tags.resize(static_cast<size_t>(FormatProgram::kMaxSlots));
  int32_t direct = 0;
  for (int32_t tag : tags) {
    if (tag >= 0 && tag < FormatProgram::kDirectTags) direct = tag + 1;
  }
  program->slot_by_tag.assign(static_cast<size_t>(direct), 0);
  program->far_slots.clear();
  int32_t slot = 0;
  for (int32_t tag : tags) {
    if (tag >= 0 && tag < FormatProgram::kDirectTags) {
      program->slot_by_tag[static_cast<size_t>(tag)] = static_cast<uint16_t>(slot + 1);
    } else {
      program->far_slots.emplace_back(tag, slot);
    }
    ++slot;
  }
  program->slot_count = slot;
  for (FieldSelector& spec : program->fields) {
    spec.slot = program->SlotOf(spec.tag);
    spec.bare = !spec.cond_prefix.present() && !spec.rep_prefix.present() && !spec.rep_suffix.present() &&
                !spec.cond_suffix.present() && spec.indent <= 0;
  }
}

// A format compiled, its slots not yet given.
bool Compile(std::string_view source, const FormatPlace& place, std::shared_ptr<FormatProgram>* out,
             FormatError* error) {
  *error = FormatError{};
  auto program = std::make_shared<FormatProgram>();
  program->source_name = place.source_name;
  program->base_folder = place.base_folder;
  program->base_name = place.base_name;
  std::string root = FormatTreeRoot(place.base_folder);
  if (!root.empty() && root.size() >= 5 && root != place.base_folder) program->tree_folder = root;
  for (int i = 0; i < 256; ++i) {
    program->upper[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
  }
  if (place.upper_case_table.size() == 256) std::memcpy(program->upper, place.upper_case_table.data(), 256);
  if (source.size() > static_cast<size_t>(kMaxFormatSourceBytes)) {
    error->file = place.source_name;
    error->line = 1;
    error->column = 1;
    error->message = "the format is larger than the limit of " + std::to_string(kMaxFormatSourceBytes) + " bytes";
    return false;
  }
  // About one node a four bytes of text in the real formats: reserved once, not grown.
  program->nodes.reserve(source.size() / 4 + 16);
  program->items.reserve(source.size() / 4 + 16);
  size_t total = source.size();
  std::string folder = place.include_folder.empty() ? place.base_folder : place.include_folder;
  Parser parser(place, program.get(), source, place.source_name, folder, 0, &total, error);
  std::vector<int32_t> top;
  if (!parser.ParseAll(&top)) return false;
  program->top.first = static_cast<int32_t>(program->items.size());
  program->top.count = static_cast<int32_t>(top.size());
  program->items.insert(program->items.end(), top.begin(), top.end());
  SpecialiseProgram(program.get());
  *out = std::move(program);
  return true;
}

}  // namespace

bool CompileFormat(std::string_view source, const FormatPlace& place, CompiledFormat* out, FormatError* error) {
  std::shared_ptr<FormatProgram> program;
  if (!Compile(source, place, &program, error)) return false;
  std::vector<int32_t> tags;
  AddTags(*program, &tags);
  AssignSlots(program.get(), std::move(tags));
  out->program = std::move(program);
  return true;
}

bool CompileFormatSet(const std::vector<std::string_view>& sources, const FormatPlace& place,
                      std::vector<CompiledFormat>* out, size_t* failed, FormatError* error) {
  // Sets are told apart by a number no other set of the process has.
  static std::atomic<uint64_t> sets{0};
  out->clear();
  std::vector<std::shared_ptr<FormatProgram>> programs(sources.size());
  std::vector<int32_t> tags;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!Compile(sources[i], place, &programs[i], error)) {
      *failed = i;
      return false;
    }
    AddTags(*programs[i], &tags);
  }
  const uint64_t set = ++sets;
  for (std::shared_ptr<FormatProgram>& program : programs) {
    AssignSlots(program.get(), tags);
    program->slot_set = set;
    out->push_back(CompiledFormat{std::move(program)});
  }
  return true;
}

std::string DescribeFormatError(const FormatError& error) {
  if (error.line > 0) {
    return error.file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message;
  }
  return "MFN " + std::to_string(error.mfn) + ": " + error.message;
}
