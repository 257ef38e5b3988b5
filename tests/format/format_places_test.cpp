// What a format may read: @files inside its base's tree only, other bases of the tree by a
// plain name, and the inverted files and records of both through l, npost and ref.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "isis/whole_record.h"
#include "format/format.h"
#include "inverted/dictionary.h"
#include "inverted/inverted_file.h"
#include "inverted/postings.h"
#include "support/temp_dir.h"

namespace {

const std::string kBases = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases";

// Compiles and runs `format` on an empty record 1; the text or "ERROR: " and the message.
std::string RunOn(const std::string& format, const FormatPlace& place) {
  CompiledFormat compiled;
  FormatError error;
  if (!CompileFormat(format, place, &compiled, &error)) return "ERROR: " + error.message;
  FormatRecord record;
  record.mfn = 1;
  FormatRun run;
  std::string out;
  if (!RunFormat(compiled, record, &run, &out, &error)) return out + "ERROR: " + error.message;
  return out;
}

// A web-layout tree: bases/alpha/{data,pfts/en,pfts/pt,def}, a file above it and links.
class FormatFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() + "/bases/alpha";
    for (const char* folder : {"/bases", "/bases/alpha", "/bases/alpha/data", "/bases/alpha/pfts",
                               "/bases/alpha/pfts/en", "/bases/alpha/pfts/pt", "/bases/alpha/def"}) {
      ASSERT_EQ(mkdir((dir_.path() + folder).c_str(), 0755), 0) << folder;
    }
    dir_.Write("bases/alpha/pfts/en/part.pft", "'in en'");
    dir_.Write("bases/alpha/pfts/pt/parte.pft", "'in pt'");
    dir_.Write("bases/alpha/pfts/top.pft", "'top'");
    dir_.Write("bases/alpha/data/beside.pft", "'beside the master file'");
    dir_.Write("bases/alpha/pfts/en/self.pft", "'x',@self.pft");
    dir_.Write("secret.pft", "'outside the tree'");
    ASSERT_EQ(symlink((dir_.path() + "/secret.pft").c_str(), (root_ + "/pfts/en/out.pft").c_str()), 0);
    ASSERT_EQ(symlink((root_ + "/pfts/top.pft").c_str(), (root_ + "/pfts/en/in.pft").c_str()), 0);
    ASSERT_EQ(symlink(dir_.path().c_str(), (root_ + "/pfts/en/up").c_str()), 0);
    place_.base_folder = root_ + "/data";
    place_.base_name = "alpha";
    place_.include_folder = root_ + "/pfts/en";
  }

  TempDir dir_;
  std::string root_;
  FormatPlace place_;
};

TEST_F(FormatFilesTest, IncludesResolveInsideTheTree) {
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"@part.pft", "in en"},
      {"@PART.PFT", "in en"},                  // any case, as on the system the formats came from
      {"@parte.pft", "in pt"},                 // the other language folders of pfts/
      {"@top.pft", "top"},                     // pfts/ itself
      {"@beside.pft", "beside the master file"},
      {"@..\\pt\\parte.pft", "in pt"},         // '..' that stays inside, DOS separators
      {"@in.pft", "top"},                      // a link that stays inside
      {"'a',@part.pft,'b'", "ain enb"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunOn(c.format, place_), c.expected) << c.format;
}

TEST_F(FormatFilesTest, NamesThatLeaveTheTreeAreRefused) {
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"@../../../../secret.pft", "ERROR: @../../../../secret.pft: a file outside the base's folder is refused"},
      {"@out.pft", "ERROR: @out.pft: a file outside the base's folder is refused: out.pft"},
      {"@up/secret.pft", "ERROR: @up/secret.pft: a file outside the base's folder is refused: up/secret.pft"},
      {"@/etc/passwd", "ERROR: @/etc/passwd: an absolute file name is refused: /etc/passwd"},
      {"@c:\\autoexec.bat", "ERROR: @c:\\autoexec.bat: an absolute file name is refused: c:/autoexec.bat"},
      {"@none.pft", "ERROR: @none.pft: no such file: none.pft"},
      {"@self.pft", "ERROR: @files nest deeper than the limit of 8"},
  };
  for (const Case& c : cases) {
    std::string got = RunOn(c.format, place_);
    EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << c.format;
  }
  // Without a base nothing is read at all, and other bases are never reached by a path.
  EXPECT_EQ(RunOn("@part.pft", FormatPlace{}), "ERROR: @part.pft: no file may be read: the format has no base");
  EXPECT_EQ(RunOn("ref([../alpha]1,'x')", place_), "ERROR: a base's name may hold only letters, digits, '_' and '-'");
  EXPECT_EQ(RunOn("'a',getenv('HOME'),getenv('PATH'),'b'", place_), "ab");
}

TEST_F(FormatFilesTest, ABaseOutsideTheWebLayoutReachesNoOtherBase) {
  FormatPlace flat;
  flat.base_folder = dir_.path();
  flat.base_name = "flat";
  EXPECT_EQ(RunOn("ref->alpha(1,'x')", flat),
            "ERROR: ref: no other base is reachable from a base outside the web layout: alpha");
}

// The terms' postings straight from the inverted file.
std::vector<Posting> PostingsOf(const std::string& stem, const std::string& term) {
  auto inv = std::make_unique<InvertedFile>();
  EXPECT_EQ(OpenInvertedFile(stem, 1 << 30, *inv), InvertedOpening::kOpened);
  uint8_t key[kMaxKeyLength];
  int length = FoldTerm(term, key);
  bool found = false;
  DictionaryTerm entry;
  std::vector<Posting> postings;
  EXPECT_TRUE(FindTerm(*inv, key, length, &found, &entry));
  if (found) {
    EXPECT_TRUE(ReadPostings(*inv, entry.Place, &postings));
  }
  CloseInvertedFile(*inv);
  return postings;
}

TEST(FormatBases, LookupsAndRecordsOfThisBaseAndOfAnotherInTheTree) {
  const std::vector<Posting> postings = PostingsOf(kBases + "/marc/data/marc", "TW_1930");
  ASSERT_GT(postings.size(), 1u);
  const std::string count = std::to_string(postings.size());
  const std::string first = std::to_string(postings.front().Mfn);
  FormatPlace marc;
  marc.base_folder = kBases + "/marc/data";
  marc.base_name = "marc";
  FormatPlace biblo;
  biblo.base_folder = kBases + "/biblo/data";
  biblo.base_name = "biblo";
  struct Case {
    const FormatPlace& place;
    std::string format;
    std::string expected;
  };
  const Case cases[] = {
      {marc, "f(npost('TW_1930'),1,0)", count},
      {marc, "f(npost('  tw_1930 '),1,0)", count},  // folded as the keys are stored
      {marc, "f(l('TW_1930'),1,0)", first},
      {marc, "f(l('NO SUCH TERM ANYWHERE'),1,0),f(npost(''),1,0)", "00"},
      {biblo, "f(npost->marc('TW_1930'),1,0)", count},
      {biblo, "f(npost(['marc'],'TW_1930'),1,0)", count},
      {biblo, "f(l([marc]'TW_1930'),1,0)", first},
      {biblo, "f(npost('TW_1930'),1,0)", "0"},
      {marc, "ref(3,mfn,'|',v245^a)", "000003|A democracia no Brasil"},
      {marc, "ref(0,'none'),ref(999999,'none'),'.'", "."},
      {biblo, "ref->marc(3,v245^a)", "A democracia no Brasil"},
      {biblo, "ref([marc]val('3'),v245^a)", "A democracia no Brasil"},
      {marc, "ref(3,ref(4,mfn,' '),mfn)", "000004 000003"},
      // Field 72 of biblo's MFN 2 holds 1,330 bytes: ref reads it whole.
      {biblo, "ref(2,f(size(v72),1,0))", "1330"},
      {marc, "mfn,' ',ref(3,mfn),' ',mfn", "000001 000003 000001"},
      {biblo, "ref->copies(1,'x')", "ERROR: ref: no base named copies in this base's tree"},
      {marc, "ref(1,ref(1,ref(1,ref(1,ref(1,ref(1,ref(1,ref(1,ref(1,'deep')))))))))",
       "ERROR: ref inside ref deeper than the limit of 8"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunOn(c.format, c.place), c.expected) << c.format;
}

}  // namespace
