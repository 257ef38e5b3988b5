// Writes the demo database, DEMO.MST and DEMO.XRF, into a folder: the one given as the only
// argument, or demo/ of the source tree.
#include <cstdio>
#include <exception>
#include <string>

#include "support/demo_database.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : std::string(ZEMPORAL_SOURCE_DIR) + "/demo";
  try {
    const std::string stem = WriteFiles(DemoFiles(), folder, kDemoBaseName);
    std::printf("%s.MST and %s.XRF written\n", stem.c_str(), stem.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_demo: %s\n", error.what());
    return 1;
  }
  return 0;
}
