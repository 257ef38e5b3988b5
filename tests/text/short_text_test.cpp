#include "text/short_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/scripted_host.h"
#include "support/temp_dir.h"

namespace {

std::string S(const ShortText& t) { return ToString(t); }

TEST(ShortText, LongerResultsKeepTheirFirst255Bytes) {
  ShortText t = MakeText(std::string(300, 'x'));
  EXPECT_EQ(t.length, 255);
  Append(t, "more");
  EXPECT_EQ(t.length, 255);
  AppendChar(t, 'y');
  EXPECT_EQ(S(t), std::string(255, 'x'));
}

TEST(ShortText, SpacesAndPadding) {
  EXPECT_EQ(S(Spaces(0)), "");
  EXPECT_EQ(S(Spaces(255)), std::string(255, ' '));
  EXPECT_EQ(S(PadRight(MakeText("abc"), '*', 2)), "abc");
  EXPECT_EQ(S(PadRight(MakeText("abc"), '*', 5)), "abc**");
  EXPECT_EQ(S(PadLeft(MakeText("7"), '0', 2)), "07");
  EXPECT_EQ(S(PadLeft(MakeText("123"), '0', 2)), "123");
  EXPECT_EQ(S(PadLeft(MakeText("-2147483648"), ' ', 20)), std::string(9, ' ') + "-2147483648");
  EXPECT_EQ(PadRight(ShortText{}, ' ', 255).length, 255);
}

TEST(ShortText, NumberText) {
  struct Case {
    int32_t value;
    uint8_t decimals;
    const char* text;
  } cases[] = {
      {0, 0, "0"},          {-1, 0, "-1"},    {512, 0, "512"}, {2147483647, 0, "2147483647"},
      {INT32_MIN, 0, "-2147483648"}, {static_cast<uint16_t>(65535), 0, "65535"},
      {static_cast<int16_t>(-1), 0, "-1"}, {5, 2, "5.00"}, {-3, 1, "-3.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(NumberText(c.value, c.decimals)), c.text) << c.value;
}

TEST(ShortText, SubstringAndTrim) {
  const ShortText abc = MakeText("abcdef");
  EXPECT_EQ(S(Substring(abc, 0, 3)), "abc");
  EXPECT_EQ(S(Substring(abc, 4, 70)), "def");
  EXPECT_EQ(S(Substring(abc, 7, 70)), "");
  EXPECT_EQ(S(Substring(abc, 2, -1)), "");
  EXPECT_EQ(S(Substring(abc, 6, 1)), "f");
  EXPECT_EQ(S(TrimLeft(MakeText("   "))), "");
  EXPECT_EQ(S(TrimLeft(MakeText("  a b  "))), "a b  ");
  EXPECT_EQ(S(TrimLeft(MakeText("\tx"))), "\tx");
  EXPECT_EQ(S(TrimLeft(Spaces(255))), "");
  ShortText tail = Spaces(254);
  AppendChar(tail, 'z');
  EXPECT_EQ(S(TrimLeft(tail)), "z");
  EXPECT_EQ(TextLength(MakeText(std::string(255, 'q'))), 255);
}

TEST(ShortText, TimeTextPadsEachPart) {
  ScriptedHost host;
  SetCurrentHost(&host);
  host.SetClock(TimeOfDay{7, 0, 9, 99});
  EXPECT_EQ(S(TimeText(host.Now())), "07:00:09");
  host.Pause(3 * 3600 * 1000 + 59 * 60 * 1000);
  EXPECT_EQ(S(TimeText(host.Now())), "10:59:09");
  host.Pause(10);  // the hundredths roll the second over
  EXPECT_EQ(S(TimeText(host.Now())), "10:59:10");
}

TEST(ShortText, FileExistsOpensForReadingOnly) {
  TempDir dir;
  const std::string plain = dir.Write("PLAIN.CFG", "1 2 3");
  const std::string locked = dir.Write("LOCKED.CFG", "1 2 3");
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  EXPECT_TRUE(FileExists(MakeText(plain)));
  // A read-only file counts: this program never writes.
  EXPECT_TRUE(FileExists(MakeText(locked)));
  EXPECT_EQ(ReadFileBytes(plain), "1 2 3");
  EXPECT_FALSE(FileExists(MakeText(dir.File("MISSING.CFG"))));
  EXPECT_FALSE(FileExists(MakeText(dir.path())));  // a folder is no file
  // DOS names have no case.
  EXPECT_TRUE(FileExists(MakeText(dir.File("plain.cfg"))));
}

}  // namespace
