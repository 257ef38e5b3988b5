#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/halt.h"
#include "platform/terminal/terminal_errors.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminfo.h"

namespace {

// terminfo's names for keys whose sequences differ between terminals, and their scan codes.
struct NamedKey {
  const char* capability;
  uint8_t scan;
};

constexpr NamedKey kTerminfoKeys[] = {
    {"kf1", 59},   {"kf2", 60},   {"kf3", 61},   {"kf4", 62},  {"kf5", 63},   {"kf6", 64},
    {"kf7", 65},   {"kf8", 66},   {"kf9", 67},   {"kf10", 68}, {"kf11", 133}, {"kf12", 134},
    {"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77}, {"khome", 71}, {"kend", 79},
    {"kpp", 73},   {"knp", 81},   {"kich1", 82}, {"kdch1", 83}, {"kcbt", 15},
    {"kLFT5", 115}, {"kRIT5", 116}, {"kHOM5", 119}, {"kEND5", 117}, {"kPRV5", 132}, {"kNXT5", 118},
};

long MillisecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads what is there into the queue.
void ReadAvailable(TerminalInput& input) {
  for (;;) {
    const ssize_t got = read(input.fd, input.bytes + input.count, sizeof input.bytes - input.count);
    if (got > 0) {
      input.count += static_cast<size_t>(got);
      return;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    // The terminal is gone (hung up, closed): nobody is left to press a key.
    RunError(kTerminalReadFault, kTerminalReadPlace,
             std::string("the terminal stopped sending keys") + (got < 0 ? std::string(": ") + std::strerror(errno) : ""));
  }
}

enum class Wait { kBytes, kTimeout, kResized, kStop };

// Waits up to `timeout_ms` (-1: for ever) for bytes and reads them.
Wait WaitForBytes(TerminalInput& input, int timeout_ms) {
  const long deadline = timeout_ms < 0 ? 0 : MillisecondsNow() + timeout_ms;
  for (;;) {
    if (TakeResize()) return Wait::kResized;
    if (TakeStopRequest()) return Wait::kStop;
    int left = -1;
    if (timeout_ms >= 0) {
      const long remaining = deadline - MillisecondsNow();
      left = remaining > 0 ? static_cast<int>(remaining) : 0;
    }
    pollfd wanted{input.fd, POLLIN, 0};
    const int ready = poll(&wanted, 1, left);
    input.last_look_ms = MillisecondsNow();
    if (ready < 0) {
      if (errno == EINTR) continue;
      RunError(kTerminalReadFault, kTerminalReadPlace, std::string("waiting for a key: ") + std::strerror(errno));
    }
    if (ready == 0) return Wait::kTimeout;
    ReadAvailable(input);
    return Wait::kBytes;
  }
}

void Consume(TerminalInput& input, size_t length) {
  if (length > input.count) length = input.count;
  std::memmove(input.bytes, input.bytes + length, input.count - length);
  input.count -= length;
}

}  // namespace

void SetUpTerminalInput(TerminalInput& input, int fd) {
  input.fd = fd;
  input.count = 0;
  input.break_pending = false;
  input.last_look_ms = MillisecondsNow();
  input.table_count = 0;
  for (const KeySequence& entry : kKeySequences) input.table[input.table_count++] = entry;
  for (const NamedKey& key : kTerminfoKeys) {
    const char* sequence = TerminfoString(key.capability);
    if (sequence == nullptr) continue;
    if (input.table_count >= sizeof input.table / sizeof input.table[0]) break;
    if (!FitsKeyTable(std::span<const KeySequence>(input.table, input.table_count), sequence)) continue;
    input.table[input.table_count++] = KeySequence{sequence, 0, key.scan};
  }
}

namespace {

// Ctrl-Z: in raw mode the terminal sends it as a byte instead of stopping the program.
constexpr uint8_t kCtrlZ = 26;

KeyWait AsKeyWait(Wait wait) { return wait == Wait::kStop ? KeyWait::kStopAsked : KeyWait::kResized; }

}  // namespace

KeyWait WaitForKey(TerminalInput& input, KeyEvent* key) {
  const std::span<const KeySequence> table(input.table, input.table_count);
  for (;;) {
    if (input.break_pending) {
      input.break_pending = false;
      *key = KeyEvent{0, 0, true};
      return KeyWait::kKey;
    }
    if (input.count == 0) {
      const Wait wait = WaitForBytes(input, -1);
      if (wait == Wait::kResized || wait == Wait::kStop) return AsKeyWait(wait);
      continue;
    }
    const bool full = input.count == sizeof input.bytes;
    DecodedKey decoded = DecodeKey(table, input.bytes, input.count, full);
    if (decoded.status == DecodeStatus::kNeedMore) {
      const Wait wait = WaitForBytes(input, kEscapeWaitMs);
      if (wait == Wait::kResized || wait == Wait::kStop) return AsKeyWait(wait);
      if (wait == Wait::kBytes) continue;
      decoded = DecodeKey(table, input.bytes, input.count, true);
    }
    Consume(input, decoded.length);
    if (decoded.status == DecodeStatus::kKey) {
      if (decoded.key.code == kCtrlZ && decoded.key.scan == 0 && !decoded.key.ctrl_break) return KeyWait::kCtrlZ;
      *key = decoded.key;
      return KeyWait::kKey;
    }
  }
}

bool PollForBreak(TerminalInput& input) {
  if (input.break_pending) return true;
  const long now = MillisecondsNow();
  if (now - input.last_look_ms >= kBreakLookMs) {
    input.last_look_ms = now;
    pollfd wanted{input.fd, POLLIN, 0};
    if (input.count < sizeof input.bytes && poll(&wanted, 1, 0) > 0) ReadAvailable(input);
  }
  if (std::memchr(input.bytes, 0x03, input.count) != nullptr) {
    input.count = 0;
    input.break_pending = true;
  }
  return input.break_pending;
}
