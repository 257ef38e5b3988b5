// Finding a base's own formats and field table in both layouts, with the language order, and
// what is not found: links out of the tree, names with a folder, other files.
#include "catalogue/base_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "support/temp_dir.h"

namespace {

const std::string kBases = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases";

bool Has(const std::vector<FoundFile>& found, const std::string& name) {
  return std::any_of(found.begin(), found.end(), [&](const FoundFile& f) { return f.name == name; });
}

TEST(BaseFiles, LanguagesAskedThenTheLocaleThenPtEnEs) {
  struct Case {
    const char* asked;
    const char* lang;  // LANG, with LC_ALL and LC_MESSAGES unset
    std::vector<std::string> order;
  } cases[] = {
      {"en", "pt_BR.UTF-8", {"en", "pt", "es"}},
      {"", "es_ES.UTF-8", {"es", "pt", "en"}},
      {"", "C.UTF-8", {"pt", "en", "es"}},
      {"FR", "", {"fr", "pt", "en", "es"}},
      {"../x", "", {"pt", "en", "es"}},  // no language's name
  };
  const char* saved_all = std::getenv("LC_ALL");
  const char* saved_messages = std::getenv("LC_MESSAGES");
  const char* saved_lang = std::getenv("LANG");
  const std::string all = saved_all ? saved_all : "", messages = saved_messages ? saved_messages : "",
                    lang = saved_lang ? saved_lang : "";
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LanguageOrder(c.asked), c.order) << c.asked << " " << c.lang;
  }
  if (saved_all) setenv("LC_ALL", all.c_str(), 1);
  if (saved_messages) setenv("LC_MESSAGES", messages.c_str(), 1);
  if (saved_lang) setenv("LANG", lang.c_str(), 1); else unsetenv("LANG");
}

TEST(BaseFiles, TheWebLayoutOfTheTestCatalogues) {
  const BasePlace place = PlaceOfBase(kBases + "/biblo/data/biblo.mst");
  EXPECT_TRUE(place.web_layout);
  EXPECT_EQ(place.base, "biblo");
  EXPECT_EQ(place.tree, kBases + "/biblo");
  const std::vector<std::string> en = {"en", "pt", "es"};
  const std::vector<FoundFile> formats = FindFormats(place, en);
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats[0].name, "biblo");  // the base's own first
  EXPECT_EQ(formats[0].path, kBases + "/biblo/pfts/en/biblo.pft");
  // Each name once, from the first folder: pt's opac.pft (not in en), pfts/'s export formats.
  EXPECT_TRUE(Has(formats, "opac"));
  EXPECT_TRUE(Has(formats, "export_BibTex"));
  EXPECT_EQ(std::count_if(formats.begin(), formats.end(), [](const FoundFile& f) { return f.name == "cite"; }), 1);
  FoundFile found;
  ASSERT_TRUE(FindFormat(place, {"pt", "en", "es"}, "CITE", &found));
  EXPECT_EQ(found.path, kBases + "/biblo/pfts/pt/cite.pft");
  ASSERT_TRUE(FindFormat(place, en, "export_ReferenceManager.pft", &found));
  EXPECT_EQ(found.path, kBases + "/biblo/pfts/export_ReferenceManager.pft");
  EXPECT_FALSE(FindFormat(place, en, "../pfts/cite", &found));
  EXPECT_FALSE(FindFormat(place, en, "nosuch", &found));
  std::string fdt;
  ASSERT_TRUE(FindFieldTable(place, en, &fdt));
  EXPECT_EQ(fdt, kBases + "/biblo/def/en/biblo.fdt");
  // Named from inside its data folder, as "marc": the layout around it is told all the same.
  {
    ScopedChdir inside(kBases + "/marc/data");
    const BasePlace here = PlaceOfBase("marc.mst");
    EXPECT_TRUE(here.web_layout);
    EXPECT_EQ(here.base, "marc");
    ASSERT_TRUE(FindFormat(here, en, "marc", &found));
    EXPECT_EQ(found.name, "marc");
  }
  // marc keeps no pt/marc.fdt of another name; es is not there, so pt's comes first.
  ASSERT_TRUE(FindFieldTable(PlaceOfBase(kBases + "/marc/data/marc.mst"), {"es", "pt", "en"}, &fdt));
  EXPECT_EQ(fdt, kBases + "/marc/def/pt/marc.fdt");
}

TEST(BaseFiles, TheDesktopLayoutAndWhatIsNotFound) {
  const BasePlace bibl = PlaceOfBase(std::string(ZEMPORAL_TESTDATA_DIR) + "/biblio-isis/winisis/BIBL.mst");
  EXPECT_FALSE(bibl.web_layout);
  std::string fdt;
  ASSERT_TRUE(FindFieldTable(bibl, {"pt"}, &fdt));  // BIBL.FDT, in another case
  EXPECT_EQ(fdt, std::string(ZEMPORAL_TESTDATA_DIR) + "/biblio-isis/winisis/BIBL.FDT");

  TempDir dir;
  const std::string base = dir.File("CDS");
  mkdir(base.c_str(), 0755);
  TempDir outside;
  outside.Write("secret.pft", "'x'");
  dir.Write("CDS/CDS.PFT", "v1");
  dir.Write("CDS/Other.pft", "v2");
  dir.Write("CDS/notes.txt", "");
  mkdir(dir.File("CDS/folder.pft").c_str(), 0755);
  ASSERT_EQ(symlink(outside.File("secret.pft").c_str(), dir.File("CDS/link.pft").c_str()), 0);
  const BasePlace place = PlaceOfBase(base + "/cds.mst");
  EXPECT_FALSE(place.web_layout);
  const std::vector<FoundFile> formats = FindFormats(place, {"pt"});
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0].name, "CDS");  // the base's own first, whatever its case
  EXPECT_EQ(formats[1].name, "Other");
  FoundFile found;
  EXPECT_FALSE(FindFormat(place, {"pt"}, "link", &found));
  EXPECT_TRUE(FindFormat(place, {"pt"}, "other", &found));
  EXPECT_FALSE(FindFieldTable(place, {"pt"}, &fdt));
  // A folder called data without pfts/ or def/ beside it is no web layout.
  mkdir(dir.File("CDS/data").c_str(), 0755);
  EXPECT_FALSE(PlaceOfBase(base + "/data/CDS.MST").web_layout);
}

}  // namespace
