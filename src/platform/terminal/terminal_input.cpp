#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/halt.h"
#include "platform/pc_keys.h"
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
    {"kf1", scan::kF1},         {"kf2", scan::kF2},        {"kf3", scan::kF3},        {"kf4", scan::kF4},
    {"kf5", scan::kF5},         {"kf6", scan::kF6},        {"kf7", scan::kF7},        {"kf8", scan::kF8},
    {"kf9", scan::kF9},         {"kf10", scan::kF10},      {"kf11", scan::kF11},      {"kf12", scan::kF12},
    {"kcuu1", scan::kUp},       {"kcud1", scan::kDown},    {"kcub1", scan::kLeft},    {"kcuf1", scan::kRight},
    {"khome", scan::kHome},     {"kend", scan::kEnd},      {"kpp", scan::kPgUp},      {"knp", scan::kPgDn},
    {"kich1", scan::kIns},      {"kdch1", scan::kDel},     {"kcbt", scan::kShiftTab}, {"kLFT5", scan::kCtrlLeft},
    {"kRIT5", scan::kCtrlRight}, {"kHOM5", scan::kCtrlHome}, {"kEND5", scan::kCtrlEnd}, {"kPRV5", scan::kCtrlPgUp},
    {"kNXT5", scan::kCtrlPgDn},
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
      // Ctrl-Z: in raw mode the terminal sends it as a byte instead of stopping the program.
      if (decoded.key.code == key::kCtrlZ && decoded.key.scan == 0 && !decoded.key.ctrl_break) return KeyWait::kCtrlZ;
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
