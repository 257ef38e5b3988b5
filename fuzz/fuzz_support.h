// What the fuzz targets share: how a fuzzer's bytes become a database, a key script or a
// file; one scratch folder for the files of the run; the modules' start-up on a scripted
// host for targets that call modules directly. Header-only, so that the libFuzzer programs
// and the replaying test program (tests/hostile) compile the very same entries.
//
// A failure of an entry is a text saying what broke; the empty text is a clean run. A
// run-time error or a program end that the input explains is a clean run, not a failure.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editor/input_field.h"
#include "platform/machine.h"
#include "platform/scripted_host.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "support/module_startup.h"

namespace fuzz {

inline uint32_t Le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

inline int32_t Int32At(std::string_view bytes, int64_t at) {
  uint32_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    const int64_t i = at + k;
    const uint32_t b = i >= 0 && i < static_cast<int64_t>(bytes.size()) ? static_cast<uint8_t>(bytes[static_cast<size_t>(i)]) : 0;
    bits |= b << (8 * k);
  }
  return static_cast<int32_t>(bits);
}

// A database as one input: four bytes (little-endian) that give the cross-reference file's
// size, taken modulo what follows plus one so that every value means something, then the
// cross-reference file, then the master file. The cross-reference file comes first so that
// a fuzzer that cuts long inputs short cuts the master file, not the pointers.
struct DatabaseBytes {
  std::string_view xrf;
  std::string_view mst;
};

inline DatabaseBytes SplitDatabaseInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  if (size < 4) return DatabaseBytes{{}, std::string_view(bytes, size)};
  const size_t rest = size - 4;
  const size_t xrf_size = Le32(data) % (rest + 1);
  return DatabaseBytes{std::string_view(bytes + 4, xrf_size), std::string_view(bytes + 4 + xrf_size, rest - xrf_size)};
}

inline std::string PackDatabaseInput(std::string_view mst, std::string_view xrf) {
  std::string packed(4, '\0');
  const auto n = static_cast<uint32_t>(xrf.size());
  for (int k = 0; k < 4; ++k) packed[static_cast<size_t>(k)] = static_cast<char>((n >> (8 * k)) & 0xFF);
  packed.append(xrf);
  packed.append(mst);
  return packed;
}

// Keys from bytes: a byte is the character key of that code; 0 followed by s is the extended
// key of scan code s, and 0 followed by 0 is Ctrl-Break. A 0 at the very end is dropped.
inline std::vector<KeyEvent> KeysFromBytes(const uint8_t* data, size_t size) {
  std::vector<KeyEvent> keys;
  keys.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      keys.push_back(CharKey(data[i]));
    } else if (i + 1 < size) {
      ++i;
      keys.push_back(data[i] == 0 ? BreakKey() : ScanKey(data[i]));
    }
  }
  return keys;
}

// The inverse of KeysFromBytes, for seeds.
inline std::string BytesFromKeys(const std::vector<KeyEvent>& keys) {
  std::string bytes;
  for (const KeyEvent& key : keys) {
    if (key.ctrl_break) {
      bytes.append(2, '\0');
    } else if (key.code == 0) {
      bytes.push_back('\0');
      bytes.push_back(static_cast<char>(key.scan));
    } else {
      bytes.push_back(static_cast<char>(key.code));
    }
  }
  return bytes;
}

// One folder for the whole process, in memory where the system has such a folder (writing
// the files of every run to a disk would cost more than the run), removed at the end.
inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    std::string base = "/dev/shm";
    if (access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/zemporal-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("zemporal fuzz: mkdtemp");
      std::abort();
    }
    static std::string removed_at_exit;
    removed_at_exit = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed_at_exit, ignored);
    });
    return pattern;
  }();
  return folder;
}

inline void WriteWhole(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// A file of the scratch folder that every run rewrites: it stays open for writing, so that a
// run costs one write and one cut instead of an opening, a truncation and a closing.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& path) : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
    if (fd_ < 0) {
      std::perror(path.c_str());
      std::abort();
    }
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { close(fd_); }

  // The file holds exactly `bytes` afterwards.
  void Rewrite(std::string_view bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) {
        std::perror("zemporal fuzz: pwrite");
        std::abort();
      }
      done += static_cast<size_t>(n);
    }
    if (ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) {
      std::perror("zemporal fuzz: ftruncate");
      std::abort();
    }
  }

 private:
  int fd_;
};

// The lowest file descriptor free now: the same before and after a run that leaves no file
// open.
inline int LowestFreeFd() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd;
}

// The modules' start-up as the whole program runs it, without ATT.CFG and without the
// banner, on `host`. The host stays the current one until the next start.
inline void StartModules(ScriptedHost& host) { StartDrawingModules(host); }

// The console's cursor and the hardware cursor stay on the screen whatever happens.
inline std::string CheckMachine() {
  const Machine& pc = Pc();
  if (pc.cursor_row < 1 || pc.cursor_row > kScreenRows || pc.cursor_column < 1 || pc.cursor_column > kScreenColumns) {
    return "the cursor left the screen: row " + std::to_string(pc.cursor_row) + ", column " +
           std::to_string(pc.cursor_column);
  }
  return "";
}

}  // namespace fuzz
