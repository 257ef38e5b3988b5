// Every fuzz target's seeds and every input that ever failed one of them, run through the
// same entries the fuzzers run, in the normal build and under the sanitizers. A kept failure
// lives in fuzz/regressions/<target>/ for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_entries.h"
#include "../../fuzz/seed_inputs.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::filesystem::path> KeptFailures(const std::string& target) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder = std::filesystem::path(ZEMPORAL_SOURCE_DIR) / "fuzz" / "regressions" / target;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<fuzz::FuzzTarget> {};

TEST_P(FuzzReplay, SeedsAndKeptFailuresRunClean) {
  const fuzz::FuzzTarget& target = GetParam();
  const std::vector<fuzz::Seed> seeds = fuzz::SeedsOf(target.name, ZEMPORAL_TESTDATA_DIR);
  ASSERT_FALSE(seeds.empty());
  for (const fuzz::Seed& seed : seeds) {
    EXPECT_EQ(target.entry(reinterpret_cast<const uint8_t*>(seed.bytes.data()), seed.bytes.size()), "")
        << "seed " << seed.name;
  }
  for (const std::filesystem::path& file : KeptFailures(target.name)) {
    const std::string bytes = ReadFileBytes(file.string());
    EXPECT_EQ(target.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(fuzz::kFuzzTargets),
                         [](const ::testing::TestParamInfo<fuzz::FuzzTarget>& p) { return std::string(p.param.name); });

}  // namespace
