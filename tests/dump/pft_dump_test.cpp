// zempo-dump --pft, --html and --names on the test catalogues: a base's own export format
// writes its citation lines for every record, the same with threads and without, HTML as
// text or as it is, entities in the chosen encoding, the field table's names in jsonl, and
// the command lines it refuses.
#include <gtest/gtest.h>

#include <string>

#include "dump/dump_test_util.h"

namespace {

const std::string kBases = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases";
const std::string kBiblo = kBases + "/biblo/data/biblo";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PftDump, TheBasesExportFormatWritesItsCitationLinesForEveryRecord) {
  const DumpResult ris = RunDumpInProcess({"--pft", "export_ReferenceManager", "-e", "utf8", kBiblo});
  ASSERT_EQ(ris.code, 0) << ris.err;
  EXPECT_EQ(ris.err, "");
  // One "A1 - " a personal or institutional author (fields 10, 11, 16, 17), one "T1 - " a
  // title (12, 18), as the jsonl of the same records holds them.
  const DumpResult json = RunDumpInProcess({"-f", "jsonl", "-e", "utf8", kBiblo});
  ASSERT_EQ(json.code, 0);
  size_t authors = 0, titles = 0;
  for (const char* tag : {"[10,", "[11,", "[16,", "[17,"}) authors += Count(json.out, tag);
  for (const char* tag : {"[12,", "[18,"}) titles += Count(json.out, tag);
  ASSERT_GT(authors, 100u);
  EXPECT_EQ(Count(ris.out, "A1 - "), authors);
  EXPECT_EQ(Count(ris.out, "T1 - "), titles);
  EXPECT_GT(Count(ris.out, "\n"), authors + titles);  // the format's line ends, as line ends
  // The same with one thread and with many.
  for (const char* jobs : {"1", "5"}) {
    const DumpResult threads = RunDumpInProcess({"--pft", "export_ReferenceManager", "-e", "utf8", "-j", jobs, kBiblo});
    EXPECT_EQ(threads.out, ris.out) << jobs;
  }
}

TEST(PftDump, OneRecordCheckedByHand) {
  const DumpResult one = RunDumpInProcess({"--pft", "'['mfn']'/(|A1 - |v16/)'TI - 'v18#", "-e", "latin1", kBiblo, "2", "2"});
  ASSERT_EQ(one.code, 0) << one.err;
  const DumpResult fields = RunDumpInProcess({"-f", "jsonl", "-t", "16,18", "-e", "latin1", kBiblo, "2", "2"});
  EXPECT_EQ(one.out, "[000002]\nA1 - P\u00edriz P\u00e9rez^bEmilio\nTI - El escudo de la UCAB\n");
  // Every author and the title, as the record holds them.
  size_t at = 0;
  while ((at = fields.out.find("[16,\"", at)) != std::string::npos) {
    at += 5;
    const std::string author = fields.out.substr(at, fields.out.find('"', at) - at);
    EXPECT_NE(one.out.find("A1 - " + author + "\n"), std::string::npos) << author << "\n" << one.out;
  }
  const size_t title = fields.out.find("[18,\"");
  ASSERT_NE(title, std::string::npos);
  const std::string text = fields.out.substr(title + 5, fields.out.find('"', title + 5) - title - 5);
  EXPECT_NE(one.out.find("TI - " + text + "\n"), std::string::npos) << one.out;
}

TEST(PftDump, HtmlAsTextOrRawAndEntitiesInTheEncoding) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // Latin-1 records: the record's é and the entity's alike in UTF-8.
      {{"--pft", "'<p>caf&eacute; <b>'v18'</b>&nbsp;|</p>'", "-e", "latin1", kBiblo, "1", "1"},
       "caf\u00e9 Plan estrat\u00e9gico 2001-2005\u00a0|\n"},
      {{"--pft", "'<p>caf&eacute; <b>'v39'</b>&nbsp;|</p>'", "--html", "raw", kBiblo, "1", "1"},
       "<p>caf&eacute; <b>Caracas</b>&nbsp;|</p>\n"},
      {{"--pft", "'a&#27;b'", "-e", "latin1", kBiblo, "1", "1"}, "a&#27;b\n"},  // no HTML: as written
      {{"--pft", "'<br>a&#27;[2Jb'", "-e", "latin1", kBiblo, "1", "1"}, "a[2Jb\n"},  // no control written
      {{"--pft", "'<br>&euro;'", "-e", "latin1", kBiblo, "1", "1"}, "EUR\n"},  // Latin-1 has none
      // A format's control bytes, other than line ends and tabs, as the listing's glyphs.
      {{"--pft", "'x\x1b[2J\ty'/", "-e", "latin1", kBiblo, "1", "1"}, "x\u2190[2J\ty\n"},
      {{"--pft", "'x\x1b[2J\ty'/", "-e", "raw", "--force", kBiblo, "1", "1"}, "x\x1b[2J\ty\n"},
  };
  for (const Case& c : cases) {
    const DumpResult r = RunDumpInProcess(c.args);
    EXPECT_EQ(r.code, 0) << c.args[1] << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
  // A base's own HTML format as text: no tag left, on every record.
  const DumpResult own = RunDumpInProcess({"--pft", "biblo", "--lang", "en", "-e", "utf8", kBiblo});
  ASSERT_EQ(own.code, 0) << own.err;
  EXPECT_EQ(own.out.find("<td"), std::string::npos);
  EXPECT_EQ(own.out.find("&nbsp;"), std::string::npos);
  EXPECT_GT(own.out.size(), 10000u);
}

TEST(PftDump, NamesFromTheFieldTable) {
  const DumpResult r = RunDumpInProcess({"-f", "jsonl", "--names", "--lang", "en", "-e", "utf8", kBiblo, "1", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Count(r.out, "\n"), 2u);
  EXPECT_NE(r.out.find(",\"names\":{"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"18\":\"Title (M)\""), std::string::npos) << r.out;
  EXPECT_EQ(Count(r.out, "}}\n"), 2u);
}

TEST(PftDump, CommandLinesItRefuses) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--pft", "v12,,(", kBiblo}, "zempo-dump: --pft v12,,(: no format called"},
      {{"--pft", "@/nonexistent.pft", kBiblo}, "zempo-dump: --pft @/nonexistent.pft: /nonexistent.pft: "},
      {{"--pft", "x", "-f", "jsonl", kBiblo}, "zempo-dump: --pft is a format of its own"},
      {{"--html", "text", kBiblo}, "zempo-dump: --html goes with --pft"},
      {{"--pft", "x", "--html", "xml", kBiblo}, "zempo-dump: --html 'xml': raw or text"},
      {{"--names", kBiblo}, "zempo-dump: --names goes with jsonl"},
  };
  for (const Case& c : cases) {
    const DumpResult r = RunDumpInProcess(c.args);
    EXPECT_EQ(r.code, 1) << c.err;
    EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
