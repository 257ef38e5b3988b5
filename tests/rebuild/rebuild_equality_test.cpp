// The rebuild from a base's own select table against the index stored with it: every term and
// every posting the same, on the three catalogues whose indexes are current.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted/inverted_file.h"
#include "rebuild/rebuild_test_util.h"

namespace {

struct EqualityCase {
  const char* base;
  const char* upper_table;  // beside the tests' data, or "" for the base's own
  size_t terms;
};

TEST(RebuildEqualityTest, RebuildEqualsTheStoredIndex) {
  const EqualityCase cases[] = {
      {"marc", "", 10130},
      {"users", "", 36},
      {"biblo", "bases/biblo/isisuc-enye.tab", 6901},
  };
  for (const EqualityCase& c : cases) {
    SCOPED_TRACE(c.base);
    Rebuilt rebuilt;
    IndexTableFiles named;
    if (c.upper_table[0] != '\0') named.Upper = std::string(ZEMPORAL_TESTDATA_DIR) + "/../" + c.upper_table;
    ASSERT_TRUE(RebuildBase(BasePath(c.base), &rebuilt, named)) << rebuilt.error;
    EXPECT_EQ(rebuilt.notes.FormatErrors, 0) << rebuilt.notes.FirstFormatError;
    auto stored = std::make_unique<InvertedFile>();
    ASSERT_EQ(OpenInvertedFile(BasePath(c.base), 1 << 20, *stored), InvertedOpening::kOpened) << stored->Error;
    auto built = std::make_unique<InvertedFile>();
    OpenBuiltIndex(rebuilt.index, 1 << 20, *built);
    const std::vector<std::string> differences = DictionaryDifferences(*stored, *built, 40);
    std::string all;
    for (const std::string& line : differences) all += line + "\n";
    EXPECT_TRUE(differences.empty()) << all;
    EXPECT_EQ(rebuilt.index.Terms.size(), c.terms);
    CloseInvertedFile(*stored);
  }
}

}  // namespace
