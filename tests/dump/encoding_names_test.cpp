// --encoding by any name iconv knows for a single-byte, ASCII-based code page, in any case, the
// short names as aliases: each checked against Python's decoder of the same code page, and the
// names refused with their reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dump_test_util.h"
#include "platform/halt.h"
#include "support/isis_writer.h"

namespace {

// A record whose field 1 holds every byte from 80h to FFh, field 2 "Andr\x82".
std::string AllHighBytes(const TempDir& dir) {
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{1, high}, {2, "Andr\x82"}}});
  return WriteFixture(fx, dir.path(), "HIGH");
}

TEST(EncodingNames, AnyCodePageIconvKnowsDecodesAsPythonDecodesIt) {
  TempDir dir;
  const std::string db = AllHighBytes(dir);
  struct Case {
    std::vector<std::string> names;  // all give the same output
    std::string codec;               // Python's name for it
  } cases[] = {
      {{"cp437", "CP437", "IBM437"}, "cp437"},
      {{"cp850", "IBM850", "Cp850"}, "cp850"},
      {{"latin1", "ISO-8859-1", "iso-8859-1", "ISO_8859-1", "LATIN1"}, "latin-1"},
      {{"cp1252", "WINDOWS-1252", "windows-1252"}, "cp1252"},
      {{"CP852", "cp852", "IBM852"}, "cp852"},
      {{"ISO-8859-2", "latin2"}, "iso8859_2"},
      {{"KOI8-R", "koi8-r"}, "koi8_r"},
      {{"ISO-8859-15"}, "iso8859_15"},
  };
  for (const Case& c : cases) {
    std::string first;
    for (const std::string& name : c.names) {
      const DumpResult run = RunDumpInProcess({"-f", "jsonl", "-e", name, db});
      ASSERT_EQ(run.code, 0) << name << ": " << run.err;
      if (first.empty()) first = run.out;
      EXPECT_EQ(run.out, first) << name << " differs from " << c.names[0];
    }
    std::ofstream(dir.File("out.jsonl"), std::ios::binary) << first;
    const std::string script =
        "import json,sys\n"
        "f=json.loads(open(sys.argv[1],encoding='utf-8').read())['fields']\n"
        "want=bytes(range(128,256)).decode(sys.argv[2],errors='replace')\n"
        "print('ok' if f[0][1]==want and f[1][1]==b'Andr\\x82'.decode(sys.argv[2],errors='replace') else repr(f))\n";
    std::ofstream(dir.File("check.py")) << script;
    const ShellResult check = RunShell("python3 " + ShellQuote(dir.File("check.py")) + " " + ShellQuote(dir.File("out.jsonl")) +
                                       " " + c.codec + " 2>&1");
    EXPECT_EQ(check.out, "ok\n") << c.names[0];
  }
  // UTF-8 by either spelling.
  const std::string utf8 = RunDumpInProcess({"-f", "jsonl", "-e", "utf8", db}).out;
  for (const char* name : {"UTF-8", "utf-8", "Utf8"}) {
    EXPECT_EQ(RunDumpInProcess({"-f", "jsonl", "-e", name, db}).out, utf8) << name;
  }
  // The listing and ISO 2709 take the same names.
  EXPECT_NE(RunDumpInProcess({"-e", "WINDOWS-1252", db}).out.find("Andr\xE2\x80\x9A"), std::string::npos);
  EXPECT_NE(RunDumpInProcess({"-f", "iso2709", "-e", "CP852", db}).out.find("Andr\xC3\xA9"), std::string::npos);
}

TEST(EncodingNames, NamesThatGiveNoSingleByteTableAreRefused) {
  TempDir dir;
  const std::string db = AllHighBytes(dir);
  struct Case {
    std::string name;
    std::string reason;
  } cases[] = {
      {"nonsense", "unknown character set"},
      {"", "unknown character set"},
      {"UTF-16", "not a single-byte character set"},
      {"SHIFT_JIS", "not a single-byte character set"},
      {"EBCDIC-US", "its bytes below 80h are not ASCII"},
      {"\x1b]0;x\x07", "unknown character set"},
      // One rule for every name, as iconv lists them: neither the locale's set that a blank
      // name gives iconv nor its suffixes.
      {" ", "unknown character set"},
      {"   ", "unknown character set"},
      {"CP850//IGNORE", "unknown character set"},
      {"latin1//TRANSLIT", "unknown character set"},
      {"ISO-8859-1 ", "unknown character set"},
      {"ISO-8859-1" + std::string(40, '-'), "unknown character set"},
  };
  for (const Case& c : cases) {
    const DumpResult run = RunDumpInProcess({"-e", c.name, db});
    EXPECT_EQ(run.code, 1) << c.name;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("zempo-dump: encoding '" + PrintableText(c.name) + "': " + c.reason + " (", 0), 0u)
        << run.err;
  }
}

// `auto`: the browser's guess, said on the standard error, and the output that name gives.
TEST(EncodingNames, AutoTakesTheGuessOfEveryRealDatabase) {
  for (const std::string& base : RealDatabases()) {
    const DumpResult guessed = RunDumpInProcess({"-f", "jsonl", "-e", "AUTO", base, "1", "40"});
    const std::string prefix = "zempo-dump: --encoding auto: ";
    ASSERT_EQ(guessed.err.rfind(prefix, 0), 0u) << ShortName(base) << ": " << guessed.err;
    const std::string name = guessed.err.substr(prefix.size(), guessed.err.find('\n') - prefix.size());
    const DumpResult named = RunDumpInProcess({"-f", "jsonl", "-e", name, base, "1", "40"});
    EXPECT_EQ(guessed.code, named.code) << ShortName(base);
    EXPECT_EQ(guessed.out, named.out) << ShortName(base) << " as " << name;
  }
  // What the catalogues' own letters say.
  const auto guess = [](const char* name) {
    const std::string err = RunDumpInProcess({"-e", "auto", TestDataPath(name), "1", "1"}).err;
    return err.substr(0, err.find('\n'));
  };
  EXPECT_EQ(guess("abcd/marc/marc"), "zempo-dump: --encoding auto: windows-1252");
  EXPECT_EQ(guess("biblio-isis/winisis/BIBL"), "zempo-dump: --encoding auto: cp852");
  EXPECT_EQ(guess("abcd/unicode/unicode"), "zempo-dump: --encoding auto: utf-8");
}

}  // namespace
