// The colour table and its file. ATT.CFG is read the way the old runtime reads integers from a
// text file: separators are the bytes 0 to 32 except 26, a byte 26 ends the file, a token is
// at most 32 bytes long. The file goes through one fixed buffer in large pieces, runs of
// separators are passed over eight bytes at a time and the holes of a sparse file not read at
// all, so that even gigabytes of blanks before the end cost well under a second; nothing after
// the 17th number is read.
#include "screen/colours.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/dos_file.h"
#include "platform/halt.h"
#include "text/number_conversion.h"

uint8_t ColourTable[kColourCount + 1];

namespace {

constexpr uint8_t kBuiltIn[kColourCount] = {23, 98, 59, 47, 121, 6, 23, 6, 7, 15, 113, 71, 0, 139, 157, 110, 111};
constexpr uint8_t kEndOfFile = 26;  // Ctrl-Z: nothing after it is read
constexpr int kLongestToken = 32;
constexpr size_t kPieceSize = 64 * 1024;

struct ColourFile {
  DosFile file;
  std::string name;  // for messages
  uint8_t buffer[kPieceSize];
  size_t count;  // bytes held in buffer
  size_t next;   // index of the next unread byte
  bool ended;    // physical end or a byte 26 seen
};

[[noreturn]] void FailFile(ColourFile& in, int code, uint32_t place, const std::string& why) {
  // Closed first: a test process runs the program many times and must not run out of handles.
  DosClose(&in.file);
  RunError(code, place, in.name + ": " + why);
}

// Bytes in the buffer again once it is used up; false at the physical end. Between numbers a
// hole may be skipped: its zeros are separators. Inside a token it may not, since a zero ends
// the token.
bool Refill(ColourFile& in, bool skip_hole) {
  if (in.ended) return false;
  if (in.next == in.count) {
    if (skip_hole) DosSkipHole(&in.file);
    size_t got = 0;
    const int error = DosReadBytes(&in.file, in.buffer, sizeof in.buffer, &got);
    if (error != 0) FailFile(in, error, error_place::kColourFile, DosErrorText(error));
    in.count = got;
    in.next = 0;
    if (got == 0) {
      in.ended = true;
      return false;
    }
  }
  return true;
}

// The next byte without taking it; false at the end of the file's content.
bool PeekByte(ColourFile& in, uint8_t* byte) {
  if (!Refill(in, false)) return false;
  if (in.buffer[in.next] == kEndOfFile) {
    in.ended = true;
    return false;
  }
  *byte = in.buffer[in.next];
  return true;
}

bool IsSeparator(uint8_t byte) { return byte <= 32; }  // 26 never gets this far

// True when none of the eight bytes of `word` is above 32 or is 26: all plain separators.
bool AllSeparators(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  // A byte below 80h gains its high bit from adding 5Fh exactly when it is 33 or more.
  const uint64_t above_32 = (((word & kLow7) + 0x5F * kOnes) | word) & kHigh;
  const uint64_t x = word ^ (kEndOfFile * kOnes);
  const uint64_t has_26 = (x - kOnes) & ~x & kHigh;
  return (above_32 | has_26) == 0;
}

// Takes the separators before the next token; stops on a token's first byte or the end.
void SkipSeparators(ColourFile& in) {
  while (Refill(in, true)) {
    size_t at = in.next;
    while (at + 8 <= in.count) {
      uint64_t word;
      std::memcpy(&word, in.buffer + at, 8);
      if (!AllSeparators(word)) break;
      at += 8;
    }
    while (at < in.count && IsSeparator(in.buffer[at]) && in.buffer[at] != kEndOfFile) ++at;
    in.next = at;
    if (at < in.count) return;  // a token's byte, or the 26 that PeekByte ends on
  }
}

// The next number of the file, or 0 when there is none.
int32_t ReadNumber(ColourFile& in) {
  uint8_t byte = 0;
  SkipSeparators(in);
  ShortText token;
  while (token.length < kLongestToken && PeekByte(in, &byte) && !IsSeparator(byte)) {
    AppendChar(token, byte);
    ++in.next;
  }
  // Empty only at the end; a token cut at 32 bytes leaves the rest of its run for the next.
  if (token.length == 0) return 0;
  uint16_t status = 0;
  const int32_t value = ConvertNumber(token, &status);
  if (status != 0) {
    // Appended, not "\"" + a temporary: GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
    std::string what(1, '"');
    what += ToString(token);
    what += "\" is not a number";
    FailFile(in, run_error::kInvalidNumber, error_place::kColourNumber, what);
  }
  return value;
}

}  // namespace

uint8_t ColourAttribute(uint8_t index) { return index >= 1 && index <= kColourCount ? ColourTable[index] : 0; }

void SetDefaultColours() {
  for (int i = 1; i <= kColourCount; ++i) ColourTable[i] = kBuiltIn[i - 1];
}

void LoadColours() {
  const ShortText name = MakeText("ATT.CFG");
  if (FileExists(name)) {
    ReadColours(name);
  } else {
    SetDefaultColours();
  }
}

DosFileCounters ReadColours(const ShortText& name) {
  ColourFile in{};
  in.name = ToString(name);
  if (DosOpen(in.name, &in.file) != 0) {
    SetDefaultColours();
    return in.file.counters;
  }
  for (int i = 1; i <= kColourCount; ++i) ColourTable[i] = static_cast<uint8_t>(ReadNumber(in) & 0xFF);
  const int error = DosClose(&in.file);
  if (error != 0) RunError(error, error_place::kColourFile, in.name + ": " + DosErrorText(error));
  return in.file.counters;
}
