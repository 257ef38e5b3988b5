// The catalogue's own letters on a real terminal (tmux, UTF-8 locale): each real database in
// its code page shows exactly what the scripted host's character layer holds, and the letters
// are the right ones; UTF-8 text one character a cell, wide characters over two columns.
#include <gtest/gtest.h>

#include "support/isis_writer.h"
#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

TEST(CodePageTerminal, RealCataloguesInTheirOwnLetters) {
  ASSERT_TRUE(HaveTmux());
  struct Case {
    const char* database;
    std::vector<std::string> options;
    const char* mfn;
    std::vector<std::string> seen;  // on the terminal, in these words
  } cases[] = {
      {"abcd/marc/marc", {"-c", "latin1"}, "2", {"São Paulo"}},
      {"abcd/marc/marc", {"--codepage=ISO-8859-1"}, "3", {"São Paulo^bVertice"}},
      {"abcd/biblo/biblo", {"-c", "windows-1252"}, "1", {"Asociación de Universidades", "Compañia de Jesús", "Español"}},
      {"biblio-isis/winisis/BIBL", {"-c", "cp852"}, "4", {"opća"}},
      {"abcd/unicode/unicode", {"-c", "utf-8"}, "1", {"  4: سلام."}},
      {"abcd/marc/marc", {"-c", "auto"}, "2", {"São Paulo"}},
      {"biblio-isis/winisis/BIBL", {"-c", "auto"}, "4", {"opća"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string database = TestDataPath(c.database);
    std::vector<std::string> args = c.options;
    args.push_back(database);
    args.push_back(c.mfn);
    const ScriptedRun expected = RunOnScriptedHost(dir.path(), args, {CharKey('X')});
    ASSERT_EQ(expected.exit_code, 0) << c.database;
    TmuxPane pane;
    pane.Start(ZempoCommand(dir.path(), args));
    EXPECT_EQ(WaitForScreen(pane, expected.screens[0]), "") << c.database;
    const std::string text = pane.Screen();
    for (const std::string& word : c.seen) EXPECT_NE(text.find(word), std::string::npos) << c.database << ": " << word << "\n" << text;
    pane.Type("X");
    EXPECT_EQ(pane.WaitForExit(), 0) << c.database;
  }
}

TEST(CodePageTerminal, Utf8CharactersEachInTheirCells) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "\xE4\xB8\xAD";  // 中, two columns each
  std::string ethiopic;
  for (int i = 0; i < 75; ++i) ethiopic += "\xE1\x88\xB0";  // ሰ
  IsisFixture fx;
  AddRecord(fx, RecordSpec{.mfn = 1,
                           .fields = {{.tag = 10, .text = wide},
                                      {.tag = 20, .text = ethiopic},
                                      {.tag = 30, .text = "O\xCC\x81scar \x1b[2J \xE3\xFF!"}}});
  const std::string database = WriteFixture(fx, dir.path(), "WIDE");
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {"-c", "utf-8", database}, {CharKey('X')});
  ASSERT_EQ(expected.exit_code, 0);
  TmuxPane pane;
  pane.Start(ZempoCommand(dir.path(), {"-c", "utf-8", database}));
  EXPECT_EQ(WaitForScreen(pane, expected.screens[0]), "");
  // Each line of the listing stays on its row: the rows after the wide line are where the
  // scripted host has them, and the wide line fits in 80 columns.
  const std::string text = pane.Screen();
  EXPECT_NE(text.find("  10: " + wide.substr(0, 35 * 3)), std::string::npos) << text;
  EXPECT_EQ(text.find("  10: " + wide.substr(0, 36 * 3)), std::string::npos) << text;
  EXPECT_NE(text.find("\n      " + wide.substr(0, 5 * 3) + "."), std::string::npos) << text;
  EXPECT_NE(text.find("  20: " + ethiopic.substr(0, 70 * 3) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  30: O\xCC\x81scar \u2190[2J \u03C0\u00A0!."), std::string::npos) << text;
  pane.Type("X");
  EXPECT_EQ(pane.WaitForExit(), 0);
  ExpectTerminalGivenBack(pane, "after the UTF-8 record");
}

}  // namespace
}  // namespace tmux_test
