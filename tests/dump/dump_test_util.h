// Helpers of the dump's tests: running zempo-dump in-process into a string, the list of the
// real databases, and a shell command's output (for the built program and for python3, whose
// JSON parser and code page decoders check the dump's output independently of our code).
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump_run.h"
#include "support/temp_dir.h"

struct DumpResult {
  int code;
  std::string out;
  std::string err;
};

inline DumpResult RunDumpInProcess(const std::vector<std::string>& args) {
  std::string text;
  OutputBuffer out;
  OpenOutputToText(&out, &text);
  std::ostringstream err;
  const int code = RunDump(args, out, err);
  return DumpResult{code, text, err.str()};
}

// Every database under the shared test data, as path and base name (the .mst without its
// extension), sorted.
inline std::vector<std::string> RealDatabases() {
  std::vector<std::string> bases;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TestDataPath(""))) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (entry.is_regular_file() && ext == ".mst") {
      bases.push_back((entry.path().parent_path() / entry.path().stem()).string());
    }
  }
  std::sort(bases.begin(), bases.end());
  return bases;
}

// The name below the test data folder, for messages ("abcd/marc/marc").
inline std::string ShortName(const std::string& base) { return base.substr(TestDataPath("").size()); }

struct ShellResult {
  int status;  // the exit status, or -1 when the command did not end normally
  std::string out;
};

inline ShellResult RunShell(const std::string& command) {
  ShellResult result{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// A single-quoted word for the shell.
inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
