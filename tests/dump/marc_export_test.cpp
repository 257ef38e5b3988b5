// zempo-dump's MARC formats as a migration uses them: the test catalogues read back by three
// readers nobody here wrote (Debian's yaz-marcdump, Catmandu's ISO, XML and MiJ importers,
// MARC::Lint, through check_marc.py) and held to the JSON Lines of the same records split at
// their subfields; the leader from the catalogue's tags; the notes; threads; --keep-going over a
// master file cut inside a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump_options.h"
#include "dump_test_util.h"
#include "support/isis_writer.h"

namespace {

const std::string kChecker = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/dump/check_marc.py";

// The readers, or what is missing of them (scripts/install-deps.sh installs them all).
std::string MissingReaders() {
  if (RunShell("command -v yaz-marcdump >/dev/null 2>&1").status != 0) return "yaz-marcdump (yaz)";
  if (RunShell("command -v catmandu >/dev/null 2>&1 && perl -MCatmandu::Importer::MARC -e1 2>/dev/null").status != 0) {
    return "Catmandu's MARC importers (libcatmandu-marc-perl)";
  }
  if (RunShell("perl -MMARC::Lint -e1 2>/dev/null").status != 0) return "MARC::Lint (libmarc-lint-perl)";
  return "";
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The three MARC forms and the JSON Lines of the same arguments into `dir`, then the checker's
// answer: "ok RECORDS FIELDS CONTENT" or the problems.
std::string ReadBack(const TempDir& dir, const std::vector<std::string>& args) {
  const struct {
    std::vector<std::string> format;
    const char* file;
  } forms[] = {{{"-f", "marc21"}, "out.mrc"},
               {{"-f", "marcxml"}, "out.xml"},
               {{"-f", "mij"}, "out.mij"},
               {{"-f", "jsonl", "--subfields"}, "out.jsonl"}};
  for (const auto& form : forms) {
    std::vector<std::string> all = form.format;
    all.insert(all.end(), args.begin(), args.end());
    const DumpResult run = RunDumpInProcess(all);
    if (run.code != 0) return std::string(form.file) + ": exit " + std::to_string(run.code) + ": " + run.err;
    WriteText(dir.File(form.file), run.out);
  }
  return RunShell("python3 " + ShellQuote(kChecker) + " " + ShellQuote(dir.path()) + " 2>&1").out;
}

TEST(MarcExport, TheTestCataloguesLoadInThreeReadersWithEveryField) {
  if (const std::string missing = MissingReaders(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
  TempDir dir;
  const struct {
    const char* base;
    const char* encoding;
  } cases[] = {
      {"abcd/marc/marc", "cp1252"},      // the MARC catalogue, in its own code page
      {"abcd/marc/marc", "utf8"},        // as a migration first tries it
      {"abcd/marcuni/marcuni", "utf8"},  // the same kind, kept in UTF-8
      {"abcd/biblo/biblo", "cp1252"},    // no MARC at all: still well-formed records
      {"abcd-linux/biblo/biblo", "cp1252"},  // fields past 9999 bytes, CR LF in texts
      {"abcd/unimarc/unimarc", "cp1252"},
      {"biblio-isis/winisis/BIBL", "cp850"},
  };
  for (const auto& c : cases) {
    const std::string answer = ReadBack(dir, {"-e", c.encoding, TestDataPath(c.base)});
    EXPECT_EQ(answer.rfind("ok ", 0), 0u) << c.base << " " << c.encoding << ": " << answer;
    std::istringstream figures(answer.substr(std::min<size_t>(3, answer.size())));
    int64_t records = 0, fields = 0;
    figures >> records >> fields;
    EXPECT_GT(records, 0) << c.base;
    EXPECT_GT(fields, records) << c.base;
    std::cout << c.base << " " << c.encoding << ": " << answer;
  }
}

TEST(MarcExport, TheLeaderComesFromTheCataloguesTagsAndWhatIsLeftOutIsALineATag) {
  const std::string marc = TestDataPath("abcd/marc/marc");
  const DumpResult run = RunDumpInProcess({"-f", "marc21", "-e", "cp1252", marc});
  ASSERT_EQ(run.code, 0) << run.err;
  // MFN 1 keeps 3006 a, 3007 m, 3008 #, 3017 4, 3018 a (and 3008 once more, an 008 text).
  EXPECT_EQ(run.out.substr(5, 5), "nam a");
  EXPECT_EQ(run.out.substr(10, 2), "22");
  EXPECT_EQ(run.out.substr(17, 7), "4a 4500");
  EXPECT_EQ(run.err,
            "zempo-dump: marc21: tag 1101: 1 field left out, in 1 record (a tag above 999 or below 0)\n"
            "zempo-dump: marc21: tag 3008: 298 fields left out, in 298 records (sets no leader position: not one "
            "ASCII character, a position the writer computes, or another one set it)\n");
  // --leader sets a position for every record, over the tags.
  const DumpResult set = RunDumpInProcess({"-f", "marc21", "-e", "cp1252", "--leader", "6=t", "-l", "18=#", marc, "1", "1"});
  EXPECT_EQ(set.out.substr(5, 3), "ntm");
  EXPECT_EQ(set.out.substr(17, 3), "4  ");
  // A record's own line only with --verbose.
  const DumpResult verbose = RunDumpInProcess({"-f", "mij", "-v", "-e", "cp1252", marc, "1", "3"});
  EXPECT_EQ(verbose.err.substr(0, verbose.err.find('\n') + 1),
            "zempo-dump: MFN 1: left out, a tag above 999 or below 0: 1101; left out, leader tags that set nothing: 3008\n");
  EXPECT_NE(verbose.err.find("zempo-dump: MFN 3: left out, leader tags that set nothing: 3008\n"), std::string::npos);
}

// A catalogue large enough for chunks on several threads, with leader tags and tags above 999.
std::string WriteManyRecords(const TempDir& dir, int32_t count) {
  IsisFixture fx;
  for (int32_t mfn = 1; mfn <= count; ++mfn) {
    std::vector<FieldSpec> fields{{1, std::to_string(mfn)},
                                  {245, "10^aRegistro " + std::to_string(mfn) + "^cAutor"},
                                  {3006, mfn % 3 == 0 ? "g" : "a"},
                                  {650, "#4^aAssunto & <tema>"}};
    if (mfn % 500 == 0) fields.push_back({1101, "^iabcd"});
    if (mfn % 700 == 0) fields.push_back({500, "##^a" + std::string(12000, 'n')});
    AddRecord(fx, {.mfn = mfn, .fields = fields, .leader_status = static_cast<int16_t>(mfn % 11 == 0)});
  }
  return WriteFixture(fx, dir.path(), "MANY");
}

TEST(MarcExport, ThreadsWriteWhatOneThreadWrites) {
  TempDir dir;
  const std::string db = WriteManyRecords(dir, 5000);
  for (const char* format : {"marc21", "marcxml", "mij"}) {
    const DumpResult one = RunDumpInProcess({"-f", format, "-v", "-j1", db});
    const DumpResult four = RunDumpInProcess({"-f", format, "-v", "-j4", db});
    EXPECT_EQ(one.code, 0) << format;
    EXPECT_EQ(four.out, one.out) << format;
    EXPECT_EQ(four.err, one.err) << format;
    EXPECT_NE(one.err.find(std::string("zempo-dump: ") + format +
                           ": tag 1101: 10 fields left out, in 10 records (a tag above 999 or below 0)\n"),
              std::string::npos)
        << one.err;
  }
}

// Cut inside a block, as a real catalogue we hold ends: the records before the cut are written,
// each one after it is named, and the exit status says that records are missing.
TEST(MarcExport, KeepGoingWritesEveryRecordThatCanBeReadOfAFileCutInsideABlock) {
  TempDir dir;
  const std::string db = WriteManyRecords(dir, 3000);
  const std::string mst = db + ".MST";
  const DumpResult whole = RunDumpInProcess({"-f", "mij", "-e", "cp1252", db});
  ASSERT_EQ(whole.code, 0);
  const auto size = std::filesystem::file_size(mst);
  const auto cut = (size / 2) / 512 * 512 + 300;
  std::filesystem::resize_file(mst, cut);
  for (const char* format : {"mij", "marc21", "jsonl"}) {
    const DumpResult stopped = RunDumpInProcess({"-f", format, db});
    EXPECT_EQ(stopped.code, 100) << format;
    for (const char* jobs : {"-j1", "-j4"}) {
      const DumpResult going = RunDumpInProcess({"-f", format, "-k", jobs, db});
      EXPECT_EQ(going.code, kRecordsMissingExit) << format << jobs;
      // Without the option the run stops at the first record it cannot read; with it the
      // same records come first, and then nothing of a record that cannot be read.
      EXPECT_EQ(going.out.substr(0, stopped.out.size()), stopped.out) << format << jobs;
      std::istringstream lines(going.err);
      std::string line;
      int64_t named = 0, last = 0;
      while (std::getline(lines, line)) {
        if (line.rfind("zempo-dump: MFN ", 0) != 0) continue;
        const int64_t mfn = std::stoll(line.substr(16));
        EXPECT_GT(mfn, last) << line;
        EXPECT_NE(line.find(": not read: run-time error 100 ("), std::string::npos) << line;
        last = mfn;
        ++named;
      }
      EXPECT_EQ(last, 3000) << format << jobs;
      EXPECT_GT(named, 1000) << format << jobs;
      EXPECT_NE(going.err.find("zempo-dump: missing from the output: " + std::to_string(named) +
                               " records that could not be read\n"),
                std::string::npos)
          << going.err.substr(going.err.size() - 300);
      if (std::string(format) == "mij") {
        // Every record written is the whole export's record of that MFN: its first lines.
        const size_t written = static_cast<size_t>(std::count(going.out.begin(), going.out.end(), '\n'));
        EXPECT_EQ(written + static_cast<size_t>(named), 3000u);
        EXPECT_EQ(whole.out.substr(0, going.out.size()), going.out);
      }
    }
  }
}

TEST(MarcExport, OptionsThatDoNotGoTogetherAreRefused) {
  const std::string marc = TestDataPath("abcd/marc/marc");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-f", "jsonl", "--leader", "6=a", marc}, "zempo-dump: --leader goes with marc21, marcxml or mij"},
      {{"-f", "marcxml", "-e", "raw", marc}, "zempo-dump: marcxml is UTF-8: name the code page with -e instead of raw"},
      {{"-f", "marc21", "--leader", "12=0", marc},
       "zempo-dump: --leader '12=0': position 12 is the writer's to fill (set 5-9 and 17-19)"},
      {{"-f", "marc21", "--iso-lines", marc}, "zempo-dump: --iso-lines is a form of iso2709 only"},
      {{"-f", "mij", "--subfields", marc}, "zempo-dump: --subfields is a form of jsonl only"},
  };
  for (const auto& c : cases) {
    const DumpResult run = RunDumpInProcess(c.args);
    EXPECT_EQ(run.code, 1) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
  }
}

}  // namespace
