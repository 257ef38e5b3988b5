// Fuzz entry: the input as the content of a colour file, read by ReadColours, and the table
// it leaves compared with a plain reading of the same bytes: numbers are runs of bytes above
// 32 (at most 32 bytes a run), a byte 26 ends the file, a number is an optional sign and
// decimal digits (signed 32-bit) or "$" and hexadecimal digits (any 32-bit pattern), each
// entry takes the low 8 bits, entries after the last number are 0. A run that is no number
// among the first 17 must end the program with run-time error 106, and nothing else may.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/halt.h"
#include "screen/colours.h"

namespace fuzz {

// The value of one run, or false when it is no number.
inline bool ReferenceNumber(std::string_view run, uint32_t* bits) {
  size_t i = 0;
  bool negative = false;
  if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
  uint64_t magnitude = 0;
  if (i < run.size() && run[i] == '$') {
    if (++i == run.size()) return false;
    for (; i < run.size(); ++i) {
      const char c = run[i];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
      if (magnitude > 0xFFFFFFFFull) return false;
    }
  } else {
    if (i == run.size()) return false;
    for (; i < run.size(); ++i) {
      if (run[i] < '0' || run[i] > '9') return false;
      magnitude = magnitude * 10 + static_cast<uint64_t>(run[i] - '0');
      if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
    }
  }
  const auto value = static_cast<uint32_t>(magnitude);
  *bits = negative ? 0u - value : value;
  return true;
}

// The table a colour file gives, or false when one of its first 17 runs is no number.
inline bool ReferenceColours(std::string_view file, uint8_t table[kColourCount + 1]) {
  const size_t end = std::min(file.find('\x1a'), file.size());
  const std::string_view content = file.substr(0, end);
  size_t at = 0;
  for (int i = 1; i <= kColourCount; ++i) {
    while (at < content.size() && static_cast<uint8_t>(content[at]) <= 32) ++at;
    size_t length = 0;
    while (at + length < content.size() && length < 32 && static_cast<uint8_t>(content[at + length]) > 32) ++length;
    uint32_t bits = 0;
    if (length > 0 && !ReferenceNumber(content.substr(at, length), &bits)) return false;
    table[i] = static_cast<uint8_t>(bits & 0xFF);
    at += length;
  }
  return true;
}

inline std::string FuzzColours(const uint8_t* data, size_t size) {
  const std::string path = FuzzFolder() + "/ATT.CFG";
  WriteWhole(path, std::string_view(reinterpret_cast<const char*>(data), size));
  uint8_t want[kColourCount + 1] = {};
  const bool valid = ReferenceColours(std::string_view(reinterpret_cast<const char*>(data), size), want);
  const int free_fd = LowestFreeFd();
  std::string failure;
  int code = 0;
  for (int i = 1; i <= kColourCount; ++i) ColourTable[i] = 0xA5;  // no value of an earlier run may survive
  try {
    ReadColours(MakeText(path));
  } catch (const RunTimeError& error) {
    code = error.code;
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
  if (LowestFreeFd() != free_fd) failure = "the colour file was left open";
  if (!valid && code != 106) return "a run that is no number gave run-time error " + std::to_string(code) + ", not 106";
  if (valid && code != 0) return "a file of numbers ended with run-time error " + std::to_string(code);
  if (valid) {
    for (int i = 1; i <= kColourCount; ++i) {
      if (ColourTable[i] != want[i]) {
        return "entry " + std::to_string(i) + " is " + std::to_string(ColourTable[i]) + ", the file says " +
               std::to_string(want[i]);
      }
    }
  }
  return failure;
}

}  // namespace fuzz
