// HTML shown as text: each rule as a case of (html, expected text), in Latin-1 and UTF-8; and
// which formats count as writing HTML.
#include "catalogue/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Latin-1: byte 80h + i is U+0080 + i.
const char32_t* Latin1High() {
  static char32_t high[128];
  for (int i = 0; i < 128; ++i) high[i] = static_cast<char32_t>(0x80 + i);
  return high;
}

std::string AsText(const std::string& html, const TextCharset& charset) {
  std::string out;
  AppendHtmlAsText(html, charset, &out);
  return out;
}

TEST(HtmlText, EachRuleOfTheRendering) {
  const TextCharset latin1{false, Latin1High()};
  struct Case {
    const char* what;
    std::string html;
    std::string text;
  } cases[] = {
      {"tags removed, inline ones join", "<b>Bold</b> and <i>it</i>al<font size=2>ic</font>", "Bold and italic\n"},
      {"white space is one blank", "a  \t\r\n  b", "a b\n"},
      {"br breaks a line, two a blank line", "one<br>two<BR/><br />three", "one\ntwo\n\nthree\n"},
      {"blocks end lines", "<div>a</div><div>b</div><li>c<tr>d<table>e</table>f", "a\nb\nc\nd\ne\nf\n"},
      {"p and headings are paragraphs", "<h1>Title</h1><p>one</p><p>two", "Title\n\none\n\ntwo\n"},
      {"nothing blank at the start, at most one blank line", "<p><br><br><p>x<br><br><br><p>y", "x\n\ny\n"},
      {"cells apart", "<tr><td>Autor:</td><td>Legrand</td></tr><tr><th>a</th> <th>b</th>",
       "Autor:  Legrand\na  b\n"},
      {"script and style dropped whole", "a<script>if (x<y) document.write('<p>');</script>b<style>p{}</style>c",
       "a b c\n"},
      {"an unclosed script drops the rest", "a<SCRIPT>never", "a\n"},
      {"comments and declarations dropped", "<!DOCTYPE html>a<!-- <p>hidden</p> -->b", "ab\n"},
      {"quoted > inside a tag", "<a href=\"x>y\">link</a>", "link\n"},
      {"a < that opens no tag is text", "3 < 4 and 5<6, a<", "3 < 4 and 5<6, a<\n"},
      {"an unclosed tag is text", "x <b never closed", "x <b never closed\n"},
      {"entities", "&lt;&amp;&gt; &quot;&#65;&#x42;&eacute;&Ccedil;&nbsp;|", "<&> \"AB\xE9\xC7\xA0|\n"},
      {"unknown or unclosed entities are text", "&bogus; &amp &#xZZ; &", "&bogus; &amp &#xZZ; &\n"},
      {"a character the code page lacks", "&euro;&mdash;&hellip;&#x4E2D;&ldquo;q&rdquo;", "EUR-...?\"q\"\n"},
      {"controls never written", "a&#27;[2J&#0;&#x9B;b\x1b" "c\x07", "a[2Jbc\n"},
      {"nothing at all", "<p></p>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AsText(c.html, latin1), c.text) << c.what;
}

TEST(HtmlText, EntitiesInTheCodePageOfTheText) {
  const TextCharset utf8{true, nullptr};
  EXPECT_EQ(AsText("&eacute;&euro;&#x4E2D;", utf8), "\u00E9\u20AC\u4E2D\n");
  // A code page whose 82h is é (code page 437's own order).
  char32_t cp437ish[128] = {};
  cp437ish[0x02] = 0xE9;
  cp437ish[0x7F] = 0xA0;
  EXPECT_EQ(AsText("caf&eacute;&nbsp;!&aacute;", TextCharset{false, cp437ish}), "caf\x82\xFF!?\n");
  // Bytes of the text itself pass as they are.
  EXPECT_EQ(AsText("S\xE3o Paulo", TextCharset{false, Latin1High()}), "S\xE3o Paulo\n");
}

TEST(HtmlText, FormatsThatWriteHtml) {
  struct Case {
    const char* source;
    bool html;
  } cases[] = {
      {"'<b>'v245'</b>'", true},
      {"'<TD width=10>'", true},
      {"'<br>'/", true},
      {"'&nbsp;'v10", true},
      {"'TI - 'v150#", false},
      {"if v10<'x' then 'a<b' fi", false},
      {"'<1 to 3>'", false},
      {"'<bogus>'", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WritesHtml(c.source), c.html) << c.source;
}

}  // namespace
