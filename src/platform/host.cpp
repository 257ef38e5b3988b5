#include "platform/host.h"

#include <sys/stat.h>

#include <ctime>

namespace {
Host* g_host = nullptr;
}

Host& CurrentHost() { return *g_host; }
void SetCurrentHost(Host* host) { g_host = host; }

bool Host::FileChanged(int fd, FileStamp* stamp) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  struct tm local;
  if (localtime_r(&info.st_mtime, &local) == nullptr) return false;
  // DOS keeps the seconds of a file's stamp in steps of two.
  *stamp = FileStamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec & ~1};
  return true;
}
