// A dump cut off while it runs: the master file truncated under it by another thread, or
// SIGINT or SIGTERM sent to the program. Each ends with its own code, and what was written is
// the whole dump's beginning up to the end of a record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dump_test_util.h"
#include "support/isis_writer.h"

extern char** environ;

namespace {

// 40000 records of about 600 bytes, 24 MB: far more than a dump reads ahead of a reader that
// takes its output slowly.
std::string WriteLargeDatabase(const TempDir& dir) {
  IsisFixture fx;
  fx.mst.reserve(size_t{25} << 20);
  for (int32_t mfn = 1; mfn <= 40000; ++mfn) {
    AddRecord(fx, {.mfn = mfn,
                   .fields = {{10, "Registro " + std::to_string(mfn)},
                              {20, std::string(250, static_cast<char>('a' + mfn % 26))},
                              {30, std::string(300, static_cast<char>('A' + mfn % 26))}}});
  }
  return WriteFixture(fx, dir.path(), "BIG");
}

std::string ReadSome(int fd, size_t at_least) {
  std::string text;
  char buffer[65536];
  while (text.size() < at_least) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

std::string ReadToEnd(int fd) { return ReadSome(fd, SIZE_MAX); }

// `got` is `whole` up to the end of one of its records, and not all of it.
void ExpectCutAtARecord(const std::string& got, const std::string& whole, const char* record_start) {
  ASSERT_FALSE(got.empty());
  ASSERT_LT(got.size(), whole.size());
  EXPECT_EQ(whole.compare(0, got.size(), got), 0) << "not the dump's beginning";
  EXPECT_EQ(got.back(), '\n');
  EXPECT_EQ(whole.compare(got.size(), std::strlen(record_start), record_start), 0)
      << "cut inside a record: ..." << got.substr(got.size() - std::min<size_t>(got.size(), 80));
}

TEST(InterruptedDump, AMasterFileTruncatedDuringTheDumpEndsWith100AfterAWholeRecord) {
  TempDir dir;
  const std::string base = WriteLargeDatabase(dir);
  const DumpResult whole = RunDumpInProcess({"-f", "jsonl", base});
  ASSERT_EQ(whole.code, 0);
  const std::string mst = base + ".MST";
  const auto size = static_cast<off_t>(ReadFileBytes(mst).size());
  for (const char* jobs : {"1", "2"}) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    OutputBuffer out;
    OpenOutputToFd(&out, pipe_fds[1]);
    std::ostringstream err;
    int code = -1;
    std::thread dump([&] {
      code = RunDump({"--jobs", jobs, "-f", "jsonl", base}, out, err);
      close(pipe_fds[1]);
    });
    // Once the output has begun, the file loses its second half.
    std::string got = ReadSome(pipe_fds[0], 65536);
    ASSERT_EQ(truncate(mst.c_str(), size * 2 / 5), 0);
    got += ReadToEnd(pipe_fds[0]);
    dump.join();
    close(pipe_fds[0]);
    EXPECT_EQ(code, 100) << "--jobs " << jobs;
    EXPECT_NE(err.str().find("became shorter while it was being read"), std::string::npos) << err.str();
    ExpectCutAtARecord(got, whole.out, "{\"mfn\":");
    WriteLargeDatabase(dir);  // whole again for the next round
  }
}

struct SignalCase {
  int signal;
  int code;
  std::vector<std::string> options;
  const char* record_start;
};

TEST(InterruptedDump, SigintAndSigtermEndTheProgramAfterAWholeRecord) {
  TempDir dir;
  const std::string base = WriteLargeDatabase(dir);
  const DumpResult listing = RunDumpInProcess({base});
  const DumpResult jsonl = RunDumpInProcess({"-f", "jsonl", base});
  ASSERT_EQ(listing.code, 0);
  ASSERT_EQ(jsonl.code, 0);
  const SignalCase cases[] = {
      {SIGINT, 130, {"--jobs", "1"}, "--- MFN "},
      {SIGTERM, 143, {"--jobs", "1", "-f", "jsonl"}, "{\"mfn\":"},
      {SIGINT, 130, {"-f", "jsonl"}, "{\"mfn\":"},
      {SIGTERM, 143, {}, "--- MFN "},
  };
  for (const SignalCase& c : cases) {
    std::vector<std::string> args{ZEMPORAL_DUMP_PATH};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(base);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string got = ReadSome(pipe_fds[0], 65536);
    kill(pid, c.signal);
    got += ReadToEnd(pipe_fds[0]);
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string what = std::string(strsignal(c.signal)) + " " + testing::PrintToString(c.options);
    ASSERT_TRUE(WIFEXITED(status)) << what << ": ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), c.code) << what;
    ExpectCutAtARecord(got, c.record_start[0] == '-' ? listing.out : jsonl.out, c.record_start);
  }
}

// A reader that never reads: the dump fills the pipe and blocks in its write. One SIGTERM ends
// it, with its code and the reason, whichever thread the signal reaches.
TEST(InterruptedDump, OneSignalEndsAWriteBlockedOnAReaderThatTakesNothing) {
  TempDir dir;
  const std::string base = WriteLargeDatabase(dir);
  const std::vector<std::string> cases[] = {{"--jobs", "1"}, {"-f", "jsonl"}, {"--jobs", "4", "-f", "iso2709"}};
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(testing::PrintToString(options));
    std::vector<std::string> args{ZEMPORAL_DUMP_PATH};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--force");
    args.push_back(base);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out_fds[2], err_fds[2];
    ASSERT_EQ(pipe(out_fds), 0);
    ASSERT_EQ(pipe(err_fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_fds[0]);
    posix_spawn_file_actions_addclose(&actions, err_fds[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out_fds[1]);
    close(err_fds[1]);
    // Until the pipe is full: then the dump's write blocks.
    const int capacity = fcntl(out_fds[0], F_GETPIPE_SZ);
    int queued = 0;
    for (int i = 0; i < 2000 && queued < capacity; ++i) {
      usleep(5000);
      ASSERT_EQ(ioctl(out_fds[0], FIONREAD, &queued), 0);
    }
    ASSERT_EQ(queued, capacity);
    kill(pid, SIGTERM);
    // It ends by itself; a dump still there after 30 s waits for a second signal.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 3000 && ended == 0; ++i) {
      ended = waitpid(pid, &status, WNOHANG);
      if (ended == 0) usleep(10000);
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(out_fds[0]);
    const std::string err = ReadToEnd(err_fds[0]);
    close(err_fds[0]);
    ASSERT_EQ(ended, pid) << "the first SIGTERM did not end the dump";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_NE(err.find("stopped by SIGTERM; the output's reader took nothing for 2 seconds"), std::string::npos) << err;
  }
}

}  // namespace
