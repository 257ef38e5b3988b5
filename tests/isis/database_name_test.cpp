// The database argument split into directory and base name, as both programs take it.
#include "isis/database_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DatabaseName, TheLastSlashOfEitherKindSplitsTheDirectory) {
  struct Case {
    const char* argument;
    const char* directory;
    const char* base;
  } cases[] = {
      {"C:\\DADOS\\ANO\\CDS", "C:\\DADOS\\ANO\\", "CDS"},
      {"CDS", "", "CDS"},
      {"\\CDS", "\\", "CDS"},
      {"DIR\\", "DIR\\", ""},
      {"a/b", "a/", "b"},
      {"/usr/data/CDS", "/usr/data/", "CDS"},
      {"a\\b/c\\d", "a\\b/c\\", "d"},
      {"a/b\\c/d", "a/b\\c/", "d"},
      {"dir/", "dir/", ""},
      // The name of either file names its database, in any case.
      {"dir/CDS.mst", "dir/", "CDS"},
      {"dir/CDS.MST", "dir/", "CDS"},
      {"dir\\cds.Xrf", "dir\\", "cds"},
      {"CDS.XRF", "", "CDS"},
      // Only the last suffix, only those two, and only after a base name.
      {"CDS.MST.MST", "", "CDS.MST"},
      {"CDS.IFP", "", "CDS.IFP"},
      {"CDS.mstx", "", "CDS.mstx"},
      {"CDSmst", "", "CDSmst"},
      {"dir/.mst", "dir/", ".mst"},
      {".XRF", "", ".XRF"},
      {"a.mst/CDS", "a.mst/", "CDS"},
  };
  for (const Case& c : cases) {
    ShortText directory, base;
    SplitDatabaseArgument(MakeText(c.argument), &directory, &base);
    EXPECT_EQ(ToString(directory), c.directory) << c.argument;
    EXPECT_EQ(ToString(base), c.base) << c.argument;
  }
  // A backslash as the 255th byte leaves an empty base name, not the whole text again.
  std::string long_dir(254, 'd');
  ShortText directory, base;
  SplitDatabaseArgument(MakeText(long_dir + "\\"), &directory, &base);
  EXPECT_EQ(directory.length, 255);
  EXPECT_EQ(base.length, 0);
}

}  // namespace
