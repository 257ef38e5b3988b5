#include "format/format_files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace {

bool RealPath(const std::string& path, std::string* out) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return false;
  *out = buffer;
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Inside(const std::string& root, const std::string& path) {
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == '/' || root == "/";
}

// `folder/name` as it stands, else with `name` matched in any case (formats written on DOS and
// Windows name their files in whatever case).
std::string AnyCase(const std::string& folder, const std::string& name) {
  std::string exact = folder + "/" + name;
  struct stat st;
  if (name == "." || name == ".." || lstat(exact.c_str(), &st) == 0) return exact;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return exact;
  std::string found = exact;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = folder + "/" + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string FormatTreeRoot(const std::string& base_folder) {
  if (base_folder.empty()) return {};
  std::string real;
  if (!RealPath(base_folder, &real) || !IsFolder(real)) return {};
  size_t slash = real.rfind('/');
  if (slash != std::string::npos && real.compare(slash + 1, std::string::npos, "data") == 0 && slash > 0) {
    std::string parent = real.substr(0, slash);
    if (IsFolder(parent + "/pfts") || IsFolder(parent + "/def")) return parent;
  }
  return real;
}

bool ResolveFormatFile(const std::string& root, const std::string& folder, std::string_view name, std::string* path,
                       std::string* message) {
  if (root.empty()) {
    *message = "no file may be read: the format has no base";
    return false;
  }
  std::string relative(name);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  if (relative.empty()) {
    *message = "a file name is empty";
    return false;
  }
  if (relative[0] == '/' || (relative.size() > 1 && relative[1] == ':')) {
    *message = "an absolute file name is refused: " + relative;
    return false;
  }
  if (relative.find('\0') != std::string::npos) {
    *message = "a file name holds a zero byte";
    return false;
  }
  std::string walked = folder;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    std::string part = relative.substr(start, slash - start);
    if (!part.empty()) walked = AnyCase(walked, part);
    start = slash + 1;
  }
  std::string real;
  if (!RealPath(walked, &real)) {
    *message = "no such file: " + relative;
    return false;
  }
  if (!Inside(root, real)) {
    *message = "a file outside the base's folder is refused: " + relative;
    return false;
  }
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *message = "not a plain file: " + relative;
    return false;
  }
  *path = real;
  return true;
}

bool ReadFormatFile(const std::string& path, size_t limit, std::string* text, std::string* message) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *message = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  text->clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      *message = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    if (text->size() + static_cast<size_t>(n) > limit) {
      *message = "a format file is larger than the limit of " + std::to_string(limit) + " bytes: " + path;
      close(fd);
      return false;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool PlainBaseName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}
