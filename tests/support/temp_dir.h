// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;
  // Writes bytes to a file in the folder; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// The current directory changed for a scope (ATT.CFG is looked for there).
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& path);
  ~ScopedChdir();

 private:
  std::string previous_;
};

std::string ReadFileBytes(const std::string& path);
// A path below the shared real databases, e.g. "abcd/marc/marc".
std::string TestDataPath(const std::string& relative);
