// Writes a large database for timing zempo-dump: `make_bench_db DIR BASE COUNT` makes
// DIR/BASE.MST and DIR/BASE.XRF with COUNT records, built with the tests' fixture writer.
// Records look like the real catalogues: MARC-like tags and subfields, a few hundred bytes
// (one in twenty of several blocks), accented code page 437 letters, some texts long enough
// to wrap, a logically deleted record now and then. The same COUNT always gives the same files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/isis_writer.h"

namespace {

struct Random {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

const char* const kWords[] = {
    "Machado", "Assis",   "Brasil", "Rio",      "Janeiro", "de",       "da",     "hist\xA2ria",
    "fran\x87\x88s", "ci\x88ncia", "sociedade", "pol\xA1tica", "economia", "Lisboa", "Bel\x82m", "Paulo",
    "literatura", "portuguesa", "revista", "m\x82todo", "volume", "n\xA3mero", "p\xA0gina", "Andr\x82",
};

std::string Words(Random& rng, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kWords[rng.Below(static_cast<int>(sizeof kWords / sizeof kWords[0]))];
  }
  return text;
}

RecordSpec MakeRecord(int32_t mfn, Random& rng) {
  RecordSpec record;
  record.mfn = mfn;
  record.fields.push_back({.tag = 1, .text = std::to_string(100000000 + mfn)});
  record.fields.push_back({.tag = 5, .text = "20240101120000.0"});
  record.fields.push_back({.tag = 20, .text = "##^a85" + std::to_string(rng.Next() % 100000000) + "^c0,01"});
  record.fields.push_back({.tag = 100, .text = "1#^a" + Words(rng, 2) + "^d19" + std::to_string(10 + rng.Below(90))});
  record.fields.push_back({.tag = 245, .text = "10^a" + Words(rng, 4 + rng.Below(14)) + "^c" + Words(rng, 3)});
  record.fields.push_back({.tag = 260, .text = "##^a" + Words(rng, 1) + "^b" + Words(rng, 2) + "^c19" +
                                               std::to_string(10 + rng.Below(90))});
  record.fields.push_back({.tag = 300, .text = "##^a" + std::to_string(50 + rng.Below(800)) + " p."});
  const int subjects = 1 + rng.Below(4);
  for (int i = 0; i < subjects; ++i) record.fields.push_back({.tag = 650, .text = "#4^a" + Words(rng, 2)});
  if (mfn % 20 == 0) {
    // A record of several blocks: a long note and many added entries.
    record.fields.push_back({.tag = 500, .text = "##^a" + Words(rng, 120 + rng.Below(120))});
    for (int i = 0; i < 10; ++i) record.fields.push_back({.tag = 700, .text = "1#^a" + Words(rng, 3)});
  }
  if (mfn % 97 == 0) record.leader_status = 1;
  return record;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_bench_db DIR BASE COUNT\n");
    return 1;
  }
  const int32_t count = static_cast<int32_t>(std::atol(argv[3]));
  IsisFixture fx;
  fx.mst.reserve(static_cast<size_t>(count) * 512);
  fx.pointers.reserve(static_cast<size_t>(count));
  Random rng{static_cast<uint64_t>(count)};
  for (int32_t mfn = 1; mfn <= count; ++mfn) AddRecord(fx, MakeRecord(mfn, rng));
  WriteFixture(fx, argv[1], argv[2]);
  return 0;
}
