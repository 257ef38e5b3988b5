// `auto`: the guess on every real database (each answer decided by reading its texts: "São",
// "Español" and "empréstimo" in Windows-1252 bytes, "opća" in CP852, "Pública" in the PC's own
// code page, Ethiopic and Arabic in UTF-8), and on samples that show each rule.
#include "charset/code_page_guess.h"

#include <gtest/gtest.h>

#include <string>

#include "isis/database_guess.h"
#include "isis/database_name.h"
#include "support/temp_dir.h"

namespace {

const char* GuessOf(const std::string& text) {
  CodePageSample sample;
  AddToSample(sample, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return GuessCodePage(sample);
}

TEST(CodePageGuess, EveryRealDatabase) {
  struct Case {
    const char* database;
    const char* code_page;
  } cases[] = {
      {"abcd/acces/acces", "cp437"},  // ASCII only: nothing to change
      {"abcd/biblo/biblo", "windows-1252"},
      {"abcd/copies/copies", "windows-1252"},
      {"abcd/dcdspace/dcdspace", "cp437"},
      {"abcd/dubcore/dubcore", "utf-8"},  // Amharic, in the wider FFI layout
      {"abcd/loanobjects/loanobjects", "cp437"},
      {"abcd/marc/marc", "windows-1252"},
      {"abcd/marcuni/marcuni", "utf-8"},
      {"abcd/servers/servers", "cp437"},  // "Pública", "España" in the PC's own bytes
      {"abcd/suggestions/suggestions", "windows-1252"},
      {"abcd/trans/trans", "cp437"},
      {"abcd/unicode/unicode", "utf-8"},
      {"abcd/unimarc/unimarc", "windows-1252"},
      {"abcd/users/users", "windows-1252"},
      {"abcd-linux/biblo/biblo", "windows-1252"},
      {"abcd-linux/dubcore/dubcore", "utf-8"},
      {"abcd-linux/marc/marc", "windows-1252"},
      {"abcd-linux/users/users", "windows-1252"},
      {"biblio-isis/winisis/BIBL", "cp852"},
  };
  for (const Case& c : cases) {
    ShortText directory, base;
    SplitDatabaseArgument(MakeText(TestDataPath(c.database)), &directory, &base);
    EXPECT_STREQ(GuessDatabaseCodePage(directory, base), c.code_page) << c.database;
  }
}

TEST(CodePageGuess, EachRule) {
  struct Case {
    const char* what;
    std::string text;
    const char* code_page;
  } cases[] = {
      {"plain ASCII", "Sao Paulo", "cp437"},
      {"UTF-8", "S\xC3\xA3o Paulo, Bogot\xC3\xA1", "utf-8"},
      {"UTF-8 with a broken piece among many", std::string(30, ' ') + "\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xC3\xA3\xE3", "utf-8"},
      {"Latin-1 Portuguese", "S\xE3o Paulo, Funda\xE7\xE3o, Hist\xF3ria", "windows-1252"},
      {"small letters after small ones", "empr\xE9stimo", "windows-1252"},
      {"CP850 Portuguese", "Forma\x87\xC6o, Concei\x87\xC6o, \x90xito", "cp850"},
      {"CP437 Spanish", "Espa\xA4" "a, P\xA3" "blica, Qu\x82" "bec", "cp437"},
      {"CP852 Croatian", "op\x86" "a, \x9F" "asopis, ku\x86" "a", "cp852"},
  };
  for (const Case& c : cases) EXPECT_STREQ(GuessOf(c.text), c.code_page) << c.what;
}

TEST(CodePageGuess, TheSampleStopsAtItsLimit) {
  CodePageSample sample;
  const std::string block(4096, 'a');
  while (!SampleIsFull(sample)) AddToSample(sample, reinterpret_cast<const uint8_t*>(block.data()), block.size());
  EXPECT_EQ(sample.bytes, kGuessSampleBytes);
  ShortText directory, base;
  SplitDatabaseArgument(MakeText("/no/such/place/DB"), &directory, &base);
  EXPECT_STREQ(GuessDatabaseCodePage(directory, base), "cp437");  // nothing read, nothing guessed
}

}  // namespace
