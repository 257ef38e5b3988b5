// Every real database, its master file and then its cross-reference file cut at every
// 512-byte boundary and one byte short of each, browsed by the whole program: from MFN 1, and
// from the record that begins last before the cut (or the last MFN the cut cross-reference
// file still holds), with both facts windows. Each run shows records and ends normally, or
// ends with run-time error 100 and its report; a master file cut at a block boundary beside a
// whole cross-reference file always ends normally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/seed_inputs.h"
#include "platform/scripted_host.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace {

int32_t Int32At(const std::string& bytes, size_t at) {
  uint32_t bits = 0;
  for (size_t k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k])) << (8 * k);
  return static_cast<int32_t>(bits);
}

// Byte offset in the master file where each MFN's record begins, or -1.
std::vector<int64_t> RecordStarts(const std::string& mst, const std::string& xrf) {
  const int32_t next = mst.size() >= 8 ? Int32At(mst, 4) : 1;
  std::vector<int64_t> starts(1, -1);
  for (int32_t m = 1; m < next && static_cast<size_t>((m - 1) / 127 + 1) * 512 <= xrf.size(); ++m) {
    const int32_t p = Int32At(xrf, static_cast<size_t>((m - 1) / 127) * 512 + 4 * static_cast<size_t>((m - 1) % 127 + 1));
    const int64_t place = p < 0 ? -static_cast<int64_t>(p) : p;
    int64_t offset = place % 2048;
    if (offset >= 1024) {
      offset -= 1024;
    } else if (offset >= 512) {
      offset -= 512;
    }
    starts.push_back(p == 0 || p == -2048 || place / 2048 == 0 ? -1 : (place / 2048 - 1) * 512 + offset);
  }
  return starts;
}

struct CutRun {
  int exit_code;
  std::string out;
  bool screen_back;
};

CutRun Browse(const std::string& arg, int32_t start, const std::string& keys) {
  ScriptedHost host(TypedKeys(keys));
  host.SetStartScreen({"user@host:~$ zempo"}, 0x07, 2, 1);
  const ProgramRun run = RunScripted({arg, std::to_string(start)}, host);
  ScriptedHost twin;
  twin.SetStartScreen({"user@host:~$ zempo"}, 0x07, 2, 1);
  static Machine at_start;
  twin.StartMachine(at_start);
  const ScreenSnapshot want = TakeSnapshot(at_start);
  const ScreenSnapshot& got = host.final_screen();
  const bool back = std::memcmp(want.chars, got.chars, sizeof want.chars) == 0 &&
                    std::memcmp(want.attributes, got.attributes, sizeof want.attributes) == 0;
  return CutRun{run.exit_code, run.out, back};
}

class Truncated : public ::testing::TestWithParam<const char*> {};

TEST_P(Truncated, EveryCutBrowsesOrEndsWithError100) {
  const std::string stem = GetParam();
  const std::string mst = fuzz::ReadRealFile(ZEMPORAL_TESTDATA_DIR, stem, ".MST");
  const std::string xrf = fuzz::ReadRealFile(ZEMPORAL_TESTDATA_DIR, stem, ".XRF");
  ASSERT_FALSE(xrf.empty()) << stem;
  const std::vector<int64_t> starts = RecordStarts(mst, xrf);
  const int32_t last_mfn = static_cast<int32_t>(starts.size()) - 1;
  TempDir dir;
  const std::string arg = dir.path() + "\\CUT";
  int runs = 0;
  for (const bool cut_master : {true, false}) {
    const std::string& whole = cut_master ? mst : xrf;
    const std::string cut_path = dir.File(cut_master ? "CUT.MST" : "CUT.XRF");
    dir.Write("CUT.MST", mst);
    dir.Write("CUT.XRF", xrf);
    std::vector<int64_t> sizes;
    for (int64_t k = static_cast<int64_t>(whole.size() / 512); k >= 0; --k) {
      sizes.push_back(k * 512);
      if (k > 0) sizes.push_back(k * 512 - 1);
    }
    for (const int64_t size : sizes) {
      std::filesystem::resize_file(cut_path, static_cast<uintmax_t>(size));
      // The record that the cut most likely goes through, or the last MFN still held.
      int32_t near = 1;
      if (cut_master) {
        for (int32_t m = 1; m <= last_mfn; ++m) {
          const int64_t at = starts[static_cast<size_t>(m)];
          if (at >= 0 && at < size && (near == 1 || at > starts[static_cast<size_t>(near)])) near = m;
        }
      } else {
        near = static_cast<int32_t>(std::clamp<int64_t>(size / 512 * 127, 1, std::max(last_mfn, 1)));
      }
      for (const auto& [start, keys] : {std::pair<int32_t, const char*>{1, "\r\r\rDLX"}, {near, "A\r\rDX"}}) {
        SCOPED_TRACE(stem + (cut_master ? ".MST" : ".XRF") + " cut to " + std::to_string(size) + " bytes, from MFN " +
                     std::to_string(start));
        const CutRun run = Browse(arg, start, keys);
        ++runs;
        const bool whole_blocks = cut_master && size % 512 == 0;
        if (whole_blocks) {
          EXPECT_EQ(run.exit_code, 0) << run.out;
        } else {
          EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 100) << run.exit_code << " " << run.out;
        }
        if (run.exit_code == 0) {
          EXPECT_EQ(run.out, "");
          EXPECT_TRUE(run.screen_back);
        } else if (run.exit_code == 100) {
          EXPECT_EQ(run.out.rfind("Runtime error 100 at 0002:00", 0), 0u) << run.out;
        }
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(runs, 4);
}

INSTANTIATE_TEST_SUITE_P(RealDatabases, Truncated, ::testing::ValuesIn(fuzz::kRealDatabases),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name = p.param;
                           for (char& c : name) {
                             if (c == '/' || c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
