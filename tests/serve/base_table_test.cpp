// The bases a server is told to serve: names, paths, settings, files of them.
#include <gtest/gtest.h>

#include "serve/base_table.h"
#include "serve/serve_options.h"

namespace {

TEST(BaseTable, SpecsAndTheirProblems) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    const char* path;
    size_t settings;
  };
  const Case cases[] = {
      {"demo=demo/DEMO", true, "demo", "demo/DEMO", 0},
      {"marc=abcd/marc/marc encoding=latin1 use.4=TW_,TI_ brief=245", true, "marc", "abcd/marc/marc", 3},
      {"  a.b-c_1=x  ", true, "a.b-c_1", "x", 0},
      {"demo", false, "", "", 0},
      {"=demo/DEMO", false, "", "", 0},
      {"demo=", false, "", "", 0},
      {".hidden=x", false, "", "", 0},
      {"de mo=x", false, "", "", 0},
      {"de/mo=x", false, "", "", 0},
      {"demo=x colour=red", false, "", "", 0},
      {"demo=x use.=TW_", false, "", "", 0},
      {"demo=x use.4a=TW_", false, "", "", 0},
  };
  for (const Case& c : cases) {
    BaseSpec spec;
    std::string problem;
    EXPECT_EQ(ParseBaseSpec(c.text, &spec, &problem), c.ok) << c.text << ": " << problem;
    if (!c.ok) {
      EXPECT_FALSE(problem.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(spec.name, c.name);
    EXPECT_EQ(spec.path, c.path);
    EXPECT_EQ(spec.settings.size(), c.settings);
  }
  EXPECT_FALSE(ValidBaseName(std::string(kMaxBaseNameLength + 1, 'a')));
}

TEST(BaseTable, FilesNameEachLineThatIsWrong) {
  std::vector<BaseSpec> specs;
  std::string problem;
  ASSERT_TRUE(ParseBaseFile("# bases\n\ndemo=demo/DEMO\r\nmarc=m/marc use.4=TW_\n", &specs, &problem)) << problem;
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[1].settings[0].value, "TW_");
  EXPECT_FALSE(ParseBaseFile("demo=demo/DEMO\nbroken\n", &specs, &problem));
  EXPECT_EQ(problem.rfind("line 2:", 0), 0u) << problem;
  // Two bases of one name, none at all, too many.
  specs = {{"a", "x", {}}, {"a", "y", {}}};
  EXPECT_FALSE(CheckBaseTable(specs, &problem));
  EXPECT_FALSE(CheckBaseTable({}, &problem));
  specs.assign(kMaxBases + 1, {"n", "p", {}});
  for (size_t i = 0; i < specs.size(); ++i) specs[i].name = "n" + std::to_string(i);
  EXPECT_FALSE(CheckBaseTable(specs, &problem));
}

TEST(ServeOptions, TheCommandLine) {
  ServeOptions o = ParseServeOptions({"demo=demo/DEMO", "--listen", "tcp:127.0.0.1:3000", "--max-records=20", "m=x"});
  ASSERT_EQ(o.action, ServeAction::kServe) << o.problem;
  EXPECT_EQ(o.listen, "tcp:127.0.0.1:3000");
  EXPECT_EQ(o.limits.records_a_present, 20);
  ASSERT_EQ(o.bases.size(), 2u);
  EXPECT_EQ(o.bases[1].name, "m");
  // The default listens on the loopback only.
  EXPECT_EQ(ParseServeOptions({"demo=demo/DEMO"}).listen.rfind("tcp:127.0.0.1:", 0), 0u);
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--max-records=0", "d=x"}, {"--max-records=5000", "d=x"}, {"--idle", "x", "d=x"},
           {"--frobnicate", "d=x"}, {"nonsense"}, {"--listen="}}) {
    EXPECT_EQ(ParseServeOptions(bad).action, ServeAction::kUsageError) << bad[0];
  }
  EXPECT_EQ(ParseServeOptions({"--help"}).action, ServeAction::kHelp);
  // The configuration escapes what it is given.
  const std::string config = GfsConfig("tcp:127.0.0.1:1<x>", "/w&b", "web", "/c.properties");
  EXPECT_NE(config.find("tcp:127.0.0.1:1&lt;x&gt;"), std::string::npos);
  EXPECT_NE(config.find("<directory>/w&amp;b</directory>"), std::string::npos);
  EXPECT_NE(config.find("<docpath>web/</docpath>"), std::string::npos);
}

}  // namespace
