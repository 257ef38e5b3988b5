// A warm run allocates nothing: once a FormatRun's buffers have grown on a few records,
// running the format on others of no larger fields takes no memory from the heap, whatever
// constructs the format uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/format.h"
#include "support/counting_allocator.h"

namespace {

const std::string kBases = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases";

TEST(FormatAllocation, AWarmRunAllocatesNothing) {
  const char* format =
      "mhl,'TI: 'v245^a,\" : \"v245^b/,(|AU: |v700^a+|; |)/,mpu,if p(v260) and v260:'paulo' then v260^b fi,mpl/,"
      "mfn(4),' ',f(val(v20)*2,8,2),x2,c40,s(v245^a,'-',v100^a),mid(v245,3,5),left(v100,4),right(v100,4),"
      "f(instr(v245,'Brasil'),1,0),replace(v245^a,'a','A'),f(size(v245),1,0),f(nocc(v700),1,0),"
      "select nocc(v700) case 2: 'two' elsecase 'other' endsel,"
      "e1:=0,while e1<3 (e1:=e1+1,s1:=s(s1,v700[1]^a)),s1,"
      "(if iocc=2 then break fi,v650),d20|has 20|,n99|no 99|,"
      "proc('d650a650|added|'),(v650+|, |),"
      "ref(3,v245^a,' ',f(npost('TW_1930'),1,0),' ',f(l('TW_1930'),1,0))";
  FormatPlace place;
  place.base_folder = kBases + "/marc/data";
  place.base_name = "marc";
  CompiledFormat compiled;
  FormatError error;
  ASSERT_TRUE(CompileFormat(format, place, &compiled, &error)) << DescribeFormatError(error);
  const std::vector<std::pair<int32_t, std::string>> first = {
      {20, "12"}, {100, "^aReis, Fabio"}, {245, "^aA democracia no Brasil^bdilemas"},
      {260, "^aSao Paulo^bVertice^c1988"}, {650, "^aDemocracia"}, {700, "^aO Donnell"}, {700, "^aSilva"}};
  const std::vector<std::pair<int32_t, std::string>> second = {
      {20, "7"}, {100, "^aAssis, M"}, {245, "^aDom Casmurro^bromance"}, {260, "^aRio^bGarnier^c1899"},
      {650, "^aRomance"}, {700, "^aMachado"}, {700, "^aOutro"}};
  FormatRun run;
  std::string out;
  out.reserve(1 << 16);
  auto run_on = [&](const std::vector<std::pair<int32_t, std::string>>& fields, int32_t mfn) {
    std::vector<FormatField> view;
    view.reserve(16);
    for (const auto& [tag, text] : fields) {
      view.push_back(FormatField{tag, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())});
    }
    FormatRecord record{mfn, true, view.data(), static_cast<int32_t>(view.size())};
    out.clear();
    g_allocations = 0;
    g_count_allocations = true;
    bool ok = RunFormat(compiled, record, &run, &out, &error);
    g_count_allocations = false;
    EXPECT_TRUE(ok) << DescribeFormatError(error);
    return g_allocations;
  };
  const std::vector<std::pair<int32_t, std::string>> third = {
      {20, "3"}, {100, "^aLispector"}, {245, "^aA hora^bnovela"}, {260, "^aRio^bRocco^c1977"},
      {650, "^aNovela"}, {650, "^aConto"}, {700, "^aClarice"}, {700, "^aOutra"}};
  run_on(first, 1);
  const std::string warm = out;
  run_on(second, 2);
  EXPECT_EQ(run_on(third, 3), 0);
  EXPECT_NE(out.find("A hora"), std::string::npos) << out;
  EXPECT_NE(out.find("A democracia no Brasil 4 8"), std::string::npos) << out;  // ref, npost, l
  EXPECT_EQ(run_on(first, 1), 0);
  EXPECT_EQ(out, warm);
}

}  // namespace
