// make_seeds FOLDER: writes the seeds of every fuzz target as FOLDER/<target>/<name>.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_entries.h"
#include "seed_inputs.h"

// Goes through the target table and uses each target's name twice, to ask for its seeds and to
// name their folder.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 1;
  }
  for (const fuzz::FuzzTarget& target : fuzz::kFuzzTargets) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / target.name;
    // Creates FOLDER itself if missing and accepts one already there; a failure throws, ending the
    // run.
    std::filesystem::create_directories(folder);
    for (const fuzz::Seed& seed : fuzz::SeedsOf(target.name, ZEMPORAL_TESTDATA_DIR)) {
      fuzz::WriteWhole((folder / seed.name).string(), seed.bytes);
    }
  }
  return 0;
}
