// Writes a large database for timing zempo-dump and the browser: `make_bench_db DIR BASE COUNT`
// makes DIR/BASE.MST and DIR/BASE.XRF with COUNT records, built with the tests' fixture writer.
// The records are shaped like the MARC catalogue of the web system's samples: its fixed fields
// kept in tags above 999 (3008 first, then 3006/3007/3009/3017/3018 after the local fields,
// 1101 on a record that was locked), fields not in tag order, repeated subjects and keywords,
// subfield marks with indicators, accented code page 437 letters, the 9xx administration
// fields, and one record in twenty with a long note and many added entries, so several blocks.
// A logically deleted record now and then. The same COUNT always gives the same files.
//
// A cross-reference pointer names a block by block x 2048 in a signed 32-bit number, so no
// record can start past block 1,048,575 (a master file of 512 MiB). A COUNT whose records would
// not fit is refused before anything is written, with the most that fit.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/isis_writer.h"

namespace {

constexpr int64_t kLastPointerBlock = INT32_MAX / kPointerBlockUnit;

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
    "democracia", "Estado", "Coimbra", "educa\x87\x84o", "S\x84o", "movimento", "social", "Bras\xA1lia",
};

std::string Word(Random& rng) { return kWords[rng.Below(static_cast<int>(sizeof kWords / sizeof kWords[0]))]; }

std::string Words(Random& rng, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += Word(rng);
  }
  return text;
}

std::string Year(Random& rng) { return "19" + std::to_string(10 + rng.Below(90)); }

RecordSpec MakeRecord(int32_t mfn, Random& rng) {
  RecordSpec record;
  record.mfn = mfn;
  auto add = [&record](int16_t tag, std::string text) { record.fields.push_back({.tag = tag, .text = std::move(text)}); };
  const std::string year = Year(rng);
  add(3008, "0741s" + year + "########################por#d");
  add(949, "##^a" + std::to_string(1000 + rng.Below(9000)) + "^cC");
  add(993, "por");
  add(994, year);
  add(3006, "a");
  add(3007, "m");
  if (mfn % 3 == 0) add(3017, "4");
  add(5, "20220307" + std::to_string(100000 + rng.Below(900000)) + ".0");
  if (mfn % 2 == 0) add(20, "##^a85" + std::to_string(rng.Next() % 100000000) + "^c0,01");
  add(82, "04^a3" + std::to_string(10 + rng.Below(90)) + "." + std::to_string(rng.Below(1000)));
  add(100, "1#^a" + Words(rng, 2) + ", " + Word(rng));
  add(245, "10^a" + Words(rng, 3 + rng.Below(8)) + "^c" + Words(rng, 2));
  add(260, "##^a" + Word(rng) + "^b" + Words(rng, 2) + "^c" + year + ".");
  add(300, "##^a" + std::to_string(50 + rng.Below(800)) + "p.");
  const int subjects = 1 + rng.Below(2);
  for (int i = 0; i < subjects; ++i) add(650, "04^a" + Word(rng) + "^z" + Word(rng));
  const int keywords = rng.Below(4);
  for (int i = 0; i < keywords; ++i) add(653, "0#^a" + Word(rng));
  if (mfn % 20 == 0) {
    // A record of several blocks: a long note and many added entries.
    add(500, "##^a" + Words(rng, 60 + rng.Below(60)));
    for (int i = 0; i < 6; ++i) add(700, "1#^a" + Words(rng, 2));
  }
  add(980, "^d20220307 10:24:32^oabcd");
  add(1, std::to_string(mfn));
  if (mfn % 7 == 0) add(1101, "^iabcd^t202203130823");
  if (mfn % 97 == 0) record.leader_status = 1;
  return record;
}

int64_t RecordBytes(const RecordSpec& record) {
  int64_t bytes = 18 + 6 * static_cast<int64_t>(record.fields.size());
  for (const FieldSpec& field : record.fields) bytes += static_cast<int64_t>(field.text.size());
  return bytes;
}

// How many of the first `count` records start where a pointer can name them (all of them, or
// fewer), placed as AddRecord places them.
int32_t RecordsThatFit(int32_t count) {
  Random rng{static_cast<uint64_t>(count)};
  int64_t at = 64;  // a byte offset from the file's start; block 1 holds the control record first
  for (int32_t mfn = 1; mfn <= count; ++mfn) {
    if (at / kBlockSize + 1 > kLastPointerBlock) return mfn - 1;
    at += RecordBytes(MakeRecord(mfn, rng));
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_bench_db DIR BASE COUNT\n");
    return 1;
  }
  char* end = nullptr;
  errno = 0;
  const long long asked = std::strtoll(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0' || errno != 0 || asked < 1 || asked > INT32_MAX - 1) {
    std::fprintf(stderr, "make_bench_db: COUNT must be a number of records from 1 up, not \"%s\"\n", argv[3]);
    return 1;
  }
  const auto count = static_cast<int32_t>(asked);
  const int32_t fit = RecordsThatFit(count);
  if (fit < count) {
    std::fprintf(stderr,
                 "make_bench_db: %d records do not fit: record %d would start past block %lld, the last a "
                 "cross-reference pointer can name (a master file of 512 MiB); at most %d of these records fit\n",
                 count, fit + 1, static_cast<long long>(kLastPointerBlock), fit);
    return 1;
  }
  IsisFixture fx;
  fx.mst.reserve(static_cast<size_t>(count) * 512);
  fx.pointers.reserve(static_cast<size_t>(count));
  Random rng{static_cast<uint64_t>(count)};
  for (int32_t mfn = 1; mfn <= count; ++mfn) AddRecord(fx, MakeRecord(mfn, rng));
  WriteFixture(fx, argv[1], argv[2]);
  return 0;
}
