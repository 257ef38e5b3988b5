// A display format's HTML as plain text, for the places that show a format's output as text
// (the browser's F view, the export with --html text). Tags are removed; br, p, div, tr, li,
// h1-h6, table (and the like: ul, ol, dl, dt, dd, hr, blockquote, pre, center) end a line, p
// and h1-h6 a paragraph; td and th stand apart by two blanks; script, style and comments are
// dropped whole; runs of white space are one blank, as a browser lays them; entities become
// the character in the text's own code page. Nothing here allocates once `out` has room.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The code page the text is in, for the characters of entities: UTF-8, or a single-byte code
// page given by the code points of its bytes 80h-FFh (ASCII below).
struct TextCharset {
  bool utf8 = false;
  const char32_t* high = nullptr;  // 128 code points; nullptr: bytes from 80h up stand for nothing
};

// Whether a format writes HTML: its text holds a tag of HTML (a known element's name after "<"
// or "</") or an entity such as "&nbsp;". Formats that write plain text keep their lines.
bool WritesHtml(std::string_view format_source);

// Appends `html` as text to `out`, lines ended by "\n"; no blank line at the start, at most one
// in a row, and no blanks at a line's end. Characters an entity names that the code page lacks
// become a near ASCII form ('"', '-', "...") or '?'; control characters are never written.
void AppendHtmlAsText(std::string_view html, const TextCharset& charset, std::string* out);

// Appends the character `code_point` in `charset`: true when it had a form there.
bool AppendCharacter(char32_t code_point, const TextCharset& charset, std::string* out);
