#include "catalogue/html_text.h"

#include <algorithm>
#include <cstring>

#include "charset/utf8.h"

namespace {

// Latin-1's named characters, U+00A0 to U+00FF in order.
const char* const kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

struct NamedCharacter {
  const char* name;
  char32_t code_point;
};
const NamedCharacter kOtherNames[] = {
    {"quot", 34},      {"amp", 38},       {"apos", 39},      {"lt", 60},        {"gt", 62},
    {"OElig", 338},    {"oelig", 339},    {"Scaron", 352},   {"scaron", 353},   {"Yuml", 376},
    {"fnof", 402},     {"circ", 710},     {"tilde", 732},    {"ensp", 8194},    {"emsp", 8195},
    {"thinsp", 8201},  {"ndash", 8211},   {"mdash", 8212},   {"lsquo", 8216},   {"rsquo", 8217},
    {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},   {"bdquo", 8222},   {"dagger", 8224},
    {"Dagger", 8225},  {"bull", 8226},    {"hellip", 8230},  {"permil", 8240},  {"lsaquo", 8249},
    {"rsaquo", 8250},  {"euro", 8364},    {"trade", 8482},   {"larr", 8592},    {"uarr", 8593},
    {"rarr", 8594},    {"darr", 8595},
};

// The longest entity name looked at; anything longer is no entity.
constexpr size_t kLongestEntity = 10;

char32_t NamedCodePoint(std::string_view name) {
  for (int i = 0; i < 96; ++i) {
    if (name == kLatin1Names[i]) return static_cast<char32_t>(0xA0 + i);
  }
  for (const NamedCharacter& named : kOtherNames) {
    if (name == named.name) return named.code_point;
  }
  return 0;
}

// Characters never written: controls, the soft hyphen, and those that reorder a line.
bool Unwritten(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || c > 0x10FFFF ||
         (c >= 0xD800 && c <= 0xDFFF);
}

const char* AsciiForm(char32_t c) {
  switch (c) {
    case 0xA0: case 0x2002: case 0x2003: case 0x2009: return " ";
    case 0x2018: case 0x2019: case 0x201A: case 0x2039: case 0x203A: return "'";
    case 0x201C: case 0x201D: case 0x201E: return "\"";
    case 0x2013: case 0x2014: return "-";
    case 0x2026: return "...";
    case 0x2022: case 0xB7: return "*";
    case 0x20AC: return "EUR";
    case 0x2122: return "TM";
    case 0xA9: return "(c)";
    case 0xAE: return "(R)";
    case 0xAB: return "<<";
    case 0xBB: return ">>";
    case 0x2190: return "<-";
    case 0x2192: return "->";
    default: return "?";
  }
}

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Where `word` (lower case) stands in `text` from `from` on, in any case; npos if nowhere.
size_t FindNoCase(std::string_view text, size_t from, std::string_view word) {
  if (word.empty() || text.size() < word.size()) return std::string_view::npos;
  for (size_t at = from; at + word.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < word.size() && Lower(text[at + k]) == word[k]) ++k;
    if (k == word.size()) return at;
  }
  return std::string_view::npos;
}

enum class TagKind : uint8_t { kInline, kLine, kParagraph, kBreak, kCell, kDropped };

TagKind KindOf(std::string_view name) {
  static const char* const kLines[] = {"div",   "tr",      "li",     "table",  "ul",      "ol",     "dl",
                                       "dt",    "dd",      "hr",     "blockquote", "pre", "center", "form",
                                       "title", "caption", "address", "section", "article", "header",
                                       "footer", "nav", "tbody", "thead", "tfoot"};
  if (name == "br") return TagKind::kBreak;
  if (name == "p") return TagKind::kParagraph;
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return TagKind::kParagraph;
  if (name == "td" || name == "th") return TagKind::kCell;
  if (name == "script" || name == "style") return TagKind::kDropped;
  for (const char* line : kLines) {
    if (name == line) return TagKind::kLine;
  }
  return TagKind::kInline;
}

// The end of a tag that opens at `at` ("<"): just past its ">", or npos when none closes it.
// Quoted attribute values may hold ">"; an unclosed quote falls back to the first ">".
size_t TagEnd(std::string_view html, size_t at) {
  char quote = 0;
  for (size_t i = at + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  const size_t plain = html.find('>', at + 1);
  return plain == std::string_view::npos ? plain : plain + 1;
}

// The text being written: blanks and line ends are owed until the next character, so that
// runs collapse and nothing trails.
class TextOut {
 public:
  TextOut(const TextCharset& charset, std::string* out) : charset_(charset), out_(out) {}

  void Blank() {
    if (!line_start_ && pending_ == Pending::kNone) pending_ = Pending::kBlank;
  }
  void Cell() {
    if (!line_start_) pending_ = Pending::kCell;
  }
  void Line(int count) {
    if (wrote_) owed_lines_ = std::max(owed_lines_, count);
  }
  void Break() {
    if (wrote_) owed_lines_ = std::min(owed_lines_ + 1, 2);
  }
  void Byte(char c) {
    Settle();
    out_->push_back(c);
  }
  void Character(char32_t c) {
    if (Unwritten(c)) return;
    Settle();
    if (!AppendCharacter(c, charset_, out_)) out_->append(AsciiForm(c));
  }
  void Finish() {
    if (wrote_) out_->push_back('\n');
  }

 private:
  enum class Pending : uint8_t { kNone, kBlank, kCell };

  void Settle() {
    if (owed_lines_ > 0) {
      out_->append(static_cast<size_t>(owed_lines_), '\n');
      owed_lines_ = 0;
      line_start_ = true;
    }
    if (!line_start_) {
      if (pending_ == Pending::kBlank) out_->push_back(' ');
      if (pending_ == Pending::kCell) out_->append("  ");
    }
    pending_ = Pending::kNone;
    line_start_ = false;
    wrote_ = true;
  }

  const TextCharset& charset_;
  std::string* out_;
  Pending pending_ = Pending::kNone;
  int owed_lines_ = 0;
  bool line_start_ = true;
  bool wrote_ = false;
};

// An entity at `at` ("&"): its character and where it ends, or 0 when it is none.
char32_t Entity(std::string_view html, size_t at, size_t* end) {
  size_t i = at + 1;
  char name[kLongestEntity + 1];
  size_t n = 0;
  while (i < html.size() && n < kLongestEntity && (Letter(html[i]) || Digit(html[i]) || (n == 0 && html[i] == '#'))) {
    name[n++] = html[i++];
  }
  if (n == 0 || i >= html.size() || html[i] != ';') return 0;
  *end = i + 1;
  if (name[0] != '#') return NamedCodePoint(std::string_view(name, n));
  const bool hex = n > 1 && (name[1] == 'x' || name[1] == 'X');
  uint32_t value = 0;
  size_t k = hex ? 2 : 1;
  if (k >= n) return 0;
  for (; k < n; ++k) {
    const char c = name[k];
    uint32_t digit;
    if (Digit(c)) {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') {
      digit = static_cast<uint32_t>(Lower(c) - 'a' + 10);
    } else {
      return 0;
    }
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0x10FFFF) return 0;
  }
  // A number that names no character is written as nothing.
  return value == 0 ? 0xFFFFFFFF : static_cast<char32_t>(value);
}

}  // namespace

bool AppendCharacter(char32_t code_point, const TextCharset& charset, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
    return true;
  }
  if (charset.utf8) {
    char bytes[4];
    out->append(bytes, EncodeUtf8(code_point, bytes));
    return true;
  }
  if (charset.high == nullptr) return false;
  for (int i = 0; i < 128; ++i) {
    if (charset.high[i] == code_point) {
      out->push_back(static_cast<char>(0x80 + i));
      return true;
    }
  }
  return false;
}

bool WritesHtml(std::string_view source) {
  static const char* const kElements[] = {"a",  "b",     "i",    "u",     "p",      "br",     "div",   "span",
                                          "table", "tr",  "td",   "th",    "font",   "li",     "ul",    "ol",
                                          "h1", "h2",    "h3",   "h4",    "h5",     "h6",     "hr",    "img",
                                          "center", "strong", "em", "small", "big", "html", "body", "head",
                                          "title", "script", "style", "form", "input", "select", "option",
                                          "textarea", "label", "blockquote", "pre", "dl", "dt", "dd", "sup",
                                          "sub", "tt", "code", "link", "meta", "iframe", "nobr"};
  for (size_t at = source.find('<'); at != std::string_view::npos; at = source.find('<', at + 1)) {
    size_t i = at + 1;
    if (i < source.size() && source[i] == '/') ++i;
    char name[12];
    size_t n = 0;
    while (i < source.size() && n < sizeof name && (Letter(source[i]) || (n > 0 && Digit(source[i])))) {
      name[n++] = Lower(source[i++]);
    }
    if (n == 0 || n == sizeof name) continue;
    if (i < source.size() && !(Blank(source[i]) || source[i] == '>' || source[i] == '/')) continue;
    for (const char* element : kElements) {
      if (std::string_view(name, n) == element) return true;
    }
  }
  for (size_t at = source.find('&'); at != std::string_view::npos; at = source.find('&', at + 1)) {
    if (FindNoCase(source.substr(at, 6), 0, "&nbsp;") == 0) return true;
  }
  return false;
}

void AppendHtmlAsText(std::string_view html, const TextCharset& charset, std::string* out) {
  TextOut text(charset, out);
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (Blank(c)) {
      text.Blank();
      ++i;
      continue;
    }
    if (c == '&') {
      size_t end = i;
      const char32_t code_point = Entity(html, i, &end);
      if (code_point != 0) {
        if (code_point != 0xFFFFFFFF) text.Character(code_point);
        i = end;
        continue;
      }
      text.Byte(c);
      ++i;
      continue;
    }
    if (c != '<' || i + 1 >= html.size()) {
      // Other bytes are the record's and the format's own text, in their code page; control
      // bytes among them stand for nothing on a page.
      if (static_cast<uint8_t>(c) >= 0x20 && c != 0x7F) text.Byte(c);
      ++i;
      continue;
    }
    const char next = html[i + 1];
    if (next == '!') {
      const bool comment = html.substr(i, 4) == "<!--";
      const size_t close = comment ? html.find("-->", i + 4) : html.find('>', i + 2);
      if (close == std::string_view::npos) break;  // the rest is inside it
      i = close + (comment ? 3 : 1);
      continue;
    }
    const bool closing = next == '/';
    const size_t name_at = i + (closing ? 2 : 1);
    if (name_at >= html.size() || !Letter(html[name_at])) {
      text.Byte(c);
      ++i;
      continue;
    }
    const size_t end = TagEnd(html, i);
    if (end == std::string_view::npos) {
      text.Byte(c);
      ++i;
      continue;
    }
    char name[12];
    size_t n = 0;
    for (size_t k = name_at; k < end && n < sizeof name && (Letter(html[k]) || Digit(html[k])); ++k) {
      name[n++] = Lower(html[k]);
    }
    const TagKind kind = n < sizeof name ? KindOf(std::string_view(name, n)) : TagKind::kInline;
    i = end;
    switch (kind) {
      case TagKind::kInline: break;
      case TagKind::kLine: text.Line(1); break;
      case TagKind::kParagraph: text.Line(2); break;
      case TagKind::kBreak: text.Break(); break;
      case TagKind::kCell: text.Cell(); break;
      case TagKind::kDropped: {
        if (closing || html[end - 2] == '/') break;
        // Up to its own end tag; without one the rest of the text is its.
        const std::string_view close = std::string_view(name, n) == "script" ? "</script" : "</style";
        const size_t at = FindNoCase(html, end, close);
        if (at == std::string_view::npos) {
          i = html.size();
          break;
        }
        const size_t after = TagEnd(html, at);
        i = after == std::string_view::npos ? html.size() : after;
        text.Blank();
        break;
      }
    }
  }
  text.Finish();
}
