#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that equals `name` without regard to case, or `name` itself.
std::string MatchComponent(const std::string& directory, const std::string& name) {
  const std::string probe = JoinPath(directory, name);
  if (name == "." || name == ".." || PathExists(probe)) return name;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return name;
  std::string found = name;
  while (struct dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

int FromErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      // DOS tells a missing directory apart from a missing file.
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos || slash == 0) return dos_error::kFileNotFound;
      struct stat info;
      const std::string parent = path.substr(0, slash);
      if (stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return dos_error::kPathNotFound;
      return dos_error::kFileNotFound;
    }
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    default:
      return dos_error::kAccessDenied;
  }
}

}  // namespace

std::string ResolveDosName(const std::string& dos_name, bool* exists) {
  std::string path = dos_name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (PathExists(path)) {
    *exists = true;
    return path;
  }
  std::string resolved;
  size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    if (!name.empty()) resolved = JoinPath(resolved, MatchComponent(resolved, name));
    if (end == path.size()) break;
    start = end + 1;
  }
  if (!path.empty() && path.back() == '/' && !resolved.empty() && resolved.back() != '/') resolved += '/';
  *exists = PathExists(resolved);
  return resolved;
}

int DosOpen(const std::string& dos_name, DosFile* file) {
  bool exists = false;
  const std::string path = ResolveDosName(dos_name, &exists);
  std::snprintf(file->path, sizeof file->path, "%s", path.c_str());
  file->position = 0;
  ++file->counters.opens;
  // Non-blocking, so that a FIFO given as a database cannot stall the open.
  file->cause = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    file->cause = errno;
    return FromErrno(file->cause, path);
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // Directories, devices and pipes are no files of records.
    file->cause = S_ISDIR(info.st_mode) ? EISDIR : kNotAFileOfRecords;
    close(fd);
    return dos_error::kAccessDenied;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file->fd = fd;
  return 0;
}

int DosClose(DosFile* file) {
  if (file->fd < 0) return 0;
  const int result = close(file->fd);
  file->cause = result == 0 ? 0 : errno;
  file->fd = -1;
  file->memory = nullptr;
  file->memory_size = 0;
  return result == 0 ? 0 : dos_error::kAccessDenied;
}

int DosFileSize(const DosFile& file, int64_t* bytes) {
  struct stat info;
  if (fstat(file.fd, &info) != 0) return dos_error::kAccessDenied;
  *bytes = static_cast<int64_t>(info.st_size);
  return 0;
}

int DosSeekRecord(DosFile* file, int64_t record) {
  // A seek in memory asks nothing of the file system.
  if (file->memory == nullptr) {
    ++file->counters.seeks;
  } else {
    ++file->counters.memory_visits;
  }
  file->cause = 0;
  if (record < 0) return dos_error::kDiskRead;
  file->position = record * kDosRecordSize;
  return 0;
}

int DosReadRecord(DosFile* file, uint8_t* record) {
  size_t got = 0;
  const int error = DosReadBytes(file, record, kDosRecordSize, &got);
  if (error != 0) return error;
  return got == kDosRecordSize ? 0 : dos_error::kDiskRead;
}

int DosReadBytes(DosFile* file, uint8_t* buffer, size_t count, size_t* got) {
  file->cause = 0;
  if (file->memory != nullptr) {
    // No system call: the bytes are in memory already.
    ++file->counters.memory_visits;
    const int64_t left = file->position < file->memory_size ? file->memory_size - file->position : 0;
    const size_t n = static_cast<uint64_t>(left) < count ? static_cast<size_t>(left) : count;
    if (n > 0) std::memcpy(buffer, file->memory + file->position, n);
    *got = n;
    file->position += static_cast<int64_t>(n);
    return 0;
  }
  ++file->counters.reads;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(file->fd, buffer + done, count - done,
                            static_cast<off_t>(file->position + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      file->cause = errno;
      *got = done;
      file->position += static_cast<int64_t>(done);
      return dos_error::kDiskRead;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *got = done;
  file->position += static_cast<int64_t>(done);
  return 0;
}

void DosSkipHole(DosFile* file) {
  if (file->memory != nullptr || file->fd < 0) return;
  const off_t data = lseek(file->fd, static_cast<off_t>(file->position), SEEK_DATA);
  if (data > file->position) {
    file->position = data;
  } else if (data < 0 && errno == ENXIO) {
    // No stored byte after the position: the rest is one hole, or the position is the end.
    struct stat info;
    if (fstat(file->fd, &info) == 0 && info.st_size > file->position) file->position = info.st_size;
  }
}

void DosReadFromMemory(DosFile* file, const uint8_t* bytes, int64_t size) {
  file->memory = bytes;
  file->memory_size = bytes != nullptr ? size : 0;
}

const char* DosErrorText(int error) {
  switch (error) {
    case dos_error::kFileNotFound: return "no such file";
    case dos_error::kPathNotFound: return "no such directory";
    case dos_error::kTooManyOpenFiles: return "too many open files";
    case dos_error::kAccessDenied: return "access refused (not a readable file)";
    case dos_error::kDiskRead: return "read past the end of the file (missing or partial block)";
    default: return "file error";
  }
}


std::string DosFailureText(int dos_error, int cause) {
  switch (cause) {
    case ENOENT:  // what the DOS number says: a missing file, or a missing directory
    case 0:
      return DosErrorText(dos_error);
    case ENOTDIR: return "a part of the path is a file, not a directory";
    case ELOOP: return "too many levels of symbolic links";
    case ENAMETOOLONG: return "a name too long for the file system";
    case EACCES: return "access refused (permission denied)";
    case EPERM: return "access refused (operation not permitted)";
    case EISDIR: return "access refused (a directory, not a file)";
    case kNotAFileOfRecords: return "access refused (a device, pipe or socket, not a file)";
    case EMFILE: return "too many open files";
    case ENFILE: return "too many open files in the system";
    case EIO: return "input/output error";
    case ENOMEM: return "not enough memory in the system";
    default: return std::string(DosErrorText(dos_error)) + " (" + std::strerror(cause) + ")";
  }
}
