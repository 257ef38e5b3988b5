// The banner over the usage text and the credits screen, in the whole program on the scripted
// host: what is printed, what stays on the screen, the tones and the pauses, the exit codes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "banner/stored_texts.h"
#include "platform/scripted_host.h"
#include "screen/colours.h"
#include "support/program_runner.h"

namespace {

std::string Plain(const StoredText& stored) { return ToString(PlainText(stored)); }
std::string CodeWord() { return Plain(kCreditsCodeWord); }

TEST(Banner, NoArgumentPrintsTheBannerAndTheUsageLine) {
  ScriptedHost host;
  const ProgramRun run = RunScripted({}, host);
  EXPECT_EQ(run.exit_code, 1);

  const std::string line1 =
      std::string(10, ' ') + Plain(kBannerText1) + Plain(kBannerText2) + "ZEMPORAL";
  const std::string line2 = std::string(4, ' ') + Plain(kBannerText3) + ", " + Plain(kBannerText4) +
                            "  - " + Plain(kBannerText5);
  EXPECT_EQ(line1.size(), 42u);
  EXPECT_EQ(line2.size(), 57u);
  EXPECT_EQ(host.plain_text(), line1 + "\r\n" + line2 + "\r\n" + "\r\n" +
                                   "Sintaxe: ZEMpo caminho\\nome-base [MFNinicial]\r\n");
}

// The screen the credits leave: the window's frame, the texts, all else as the host began.
struct Placed {
  int row;
  int column;
  std::string text;
};

std::vector<std::string> CreditsRows() {
  std::vector<std::string> rows(kScreenRows, std::string(kScreenColumns, ' '));
  const auto put = [&rows](int row, int column, const std::string& text) {
    rows[row - 1].replace(static_cast<size_t>(column - 1), text.size(), text);
  };
  put(3, 2, "\xDA" + std::string(58, '\xC4') + "\xBF");
  for (int r = 4; r <= 18; ++r) {
    put(r, 2, "\xB3");
    put(r, 61, "\xB3");
  }
  put(19, 2, "\xC0" + std::string(58, '\xC4') + "\xD9");
  const std::vector<Placed> texts = {
      {5, 5, Plain(kCreditsText1) + " "},
      {5, 14, Plain(kCreditsText2)},
      {7, 5, kCreditsText3},
      {7, 30, kCreditsText4},
      {9, 5, kCreditsText5},
      {11, 5, Plain(kCreditsText6)},
      {11, 17, Plain(kCreditsText7)},
      {12, 17, Plain(kCreditsText8)},
      {13, 17, Plain(kCreditsText9)},
      {15, 5, " " + Plain(kCreditsText10)},
      {16, 5, Plain(kCreditsText11)},
      {20, 30, Plain(kCreditsText12) + Plain(kBannerText4)},
  };
  for (const Placed& p : texts) put(p.row, p.column, p.text);
  return rows;
}

std::string RowBytes(const ScreenSnapshot& shot, int row) {
  return std::string(reinterpret_cast<const char*>(shot.chars[row - 1]), kScreenColumns);
}

void ExpectCreditsScreen(const ScriptedHost& host) {
  const ScreenSnapshot& shot = host.final_screen();
  const std::vector<std::string> rows = CreditsRows();
  for (int r = 1; r <= kScreenRows; ++r) EXPECT_EQ(RowBytes(shot, r), rows[r - 1]) << "row " << r;

  EXPECT_EQ(shot.Attribute(3, 2), ColourTable[17]) << "frame";
  EXPECT_EQ(shot.Attribute(4, 3), ColourTable[7]) << "inside";
  EXPECT_EQ(shot.Attribute(5, 14), ColourTable[10]);
  EXPECT_EQ(shot.Attribute(9, 5), ColourTable[9]);
  EXPECT_EQ(shot.Attribute(11, 5), ColourTable[12]);
  EXPECT_EQ(shot.Attribute(20, 30), ColourTable[11]) << "over the shadow";
  EXPECT_EQ(shot.Attribute(20, 10), ColourTable[6]) << "shadow";
  EXPECT_EQ(shot.Attribute(4, 63), ColourTable[6]) << "shadow";

  EXPECT_TRUE(shot.cursor_visible);
  EXPECT_EQ(shot.cursor_row, 24);
  EXPECT_EQ(shot.cursor_column, 1);
  EXPECT_TRUE(host.kept_screen());
}

// Every pause in order: the window's 30 opening steps, then the credits' own.
std::vector<unsigned> CreditsPauses() {
  std::vector<unsigned> pauses(30, 10);
  const auto add = [&pauses](int times, std::vector<unsigned> each) {
    for (int i = 0; i < times; ++i) pauses.insert(pauses.end(), each.begin(), each.end());
  };
  for (char c : Plain(kCreditsText2)) add(1, c == ' ' ? std::vector<unsigned>{100} : std::vector<unsigned>{10, 100});
  add(1, {200});
  add(26, {150});
  add(1, {50});
  add(11, {180});
  add(1, {1200, 80, 1000, 80, 1000, 80, 1000, 80, 80});
  return pauses;
}

std::vector<std::pair<unsigned, uint64_t>> CreditsTones() {
  std::vector<std::pair<unsigned, uint64_t>> tones;
  for (char c : Plain(kCreditsText2)) {
    if (c != ' ') tones.push_back({500, 10});
  }
  for (auto tone : std::vector<std::pair<unsigned, uint64_t>>{
           {1000, 50}, {4000, 80}, {4000, 80}, {4000, 80}, {5000, 80}, {5000, 80}}) {
    tones.push_back(tone);
  }
  return tones;
}

TEST(Credits, TheCodeWordShowsTheCreditsAndEndsWithZero) {
  const std::vector<std::vector<std::string>> arguments = {
      {CodeWord()}, {CodeWord(), "CDS"}, {CodeWord(), "CDS", "12"}};
  for (const auto& args : arguments) {
    SCOPED_TRACE(args.size());
    ScriptedHost host;
    const ProgramRun run = RunScripted(args, host);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(host.plain_text(), "") << "the credits write no console text";
    ExpectCreditsScreen(host);

    EXPECT_EQ(host.pauses(), CreditsPauses());
    uint64_t total = 0;
    for (unsigned p : CreditsPauses()) total += p;
    EXPECT_EQ(host.clock_ms(), total);

    std::vector<std::pair<unsigned, uint64_t>> tones;
    for (const RecordedTone& t : host.tones()) tones.push_back({t.hertz, t.length_ms});
    EXPECT_EQ(tones, CreditsTones());
  }
}

TEST(Credits, AnythingButTheExactCodeWordIsADatabasePath) {
  std::string other_case = CodeWord();
  for (char& c : other_case) c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
  ASSERT_NE(other_case, CodeWord());
  const std::vector<std::string> near_misses = {other_case, CodeWord() + "x", "x" + CodeWord(),
                                                CodeWord().substr(1), CodeWord().substr(0, 2)};
  for (const std::string& arg : near_misses) {
    SCOPED_TRACE(arg);
    ScriptedHost host;
    const ProgramRun run = RunScripted({arg}, host);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out.rfind("Runtime error 002 at ", 0), 0u) << run.out;
    EXPECT_TRUE(host.tones().empty());
  }
}

}  // namespace
