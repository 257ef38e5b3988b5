/*
 * Gives tests a throwaway folder and a temporary change of directory, each undone by its
 * destructor, with helpers that read and write files byte for byte.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zemporal-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern then holds the real folder's name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors go into this variable because an exception must not leave a destructor.
  std::error_code ignored;
  // Undo permission changes that tests make, so that the folder can be removed.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string p = File(name);
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

ScopedChdir::ScopedChdir(const std::string& path) {
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path);
}

// Declared after a TempDir, this runs first, so the process leaves the folder before it is
// removed.
ScopedChdir::~ScopedChdir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  // A missing or empty file gives an empty string, so a caller can poll until text appears.
  all << in.rdbuf();
  return all.str();
}

std::string TestDataPath(const std::string& relative) {
  return std::string(ZEMPORAL_TESTDATA_DIR) + "/" + relative;
}
