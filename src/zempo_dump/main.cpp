// zempo-dump: a database's records to the standard output, for scripts and migration.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "dump/dump_run.h"
#include "dump/stop_signal.h"

namespace {

// The threads of an export hand buffers of a few MiB to one another and free them at the
// end. Given back to the system one at a time, each such buffer was a munmap that, the pages
// having been used on every processor, had every other processor's TLB flushed (a third of
// a millisecond on the virtual machines we run on, the threads waiting on one another's),
// about ten milliseconds of a fifty-millisecond export. Kept in the allocator's own heaps
// instead, they are reused and go back at exit, all at once. Blocks of 8 MiB and more (the
// rebuilt index's arrays) are still mapped on their own and given back when freed, and a
// heap's free top past 64 MiB still goes back, so that a long run holds no more than it did.
void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (`| head`) shows as EPIPE on the next write, which ends the run
  // quietly; the signal would end it with a code of its own.
  std::signal(SIGPIPE, SIG_IGN);
  KeepFreedMemory();
  CatchStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  OutputBuffer out;
  OpenOutputToFd(&out, STDOUT_FILENO);
  return RunDump(args, out, std::cerr);
}
