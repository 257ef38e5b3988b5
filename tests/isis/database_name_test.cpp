// The database argument split into directory and base name, as both programs take it.
#include "isis/database_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DatabaseName, OnlyBackslashesSplitTheDirectory) {
  struct Case {
    const char* argument;
    const char* directory;
    const char* base;
  } cases[] = {
      {"C:\\DADOS\\ANO\\CDS", "C:\\DADOS\\ANO\\", "CDS"},
      {"CDS", "", "CDS"},
      {"\\CDS", "\\", "CDS"},
      {"DIR\\", "DIR\\", ""},
      {"a/b", "", "a/b"},
      {"a\\b/c\\d", "a\\b/c\\", "d"},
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
