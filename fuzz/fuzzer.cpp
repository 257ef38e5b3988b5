// One libFuzzer program; ZEMPORAL_FUZZ_ENTRY names the entry it is built for. A failure is
// reported and aborts, so that libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure = fuzz::ZEMPORAL_FUZZ_ENTRY(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "zemporal fuzz failure: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
