// `auto`: which code page a catalogue's field texts are most likely written in. UTF-8 when the
// texts are well-formed UTF-8 with characters of more than one byte; otherwise the one of
// CP437, CP850, Windows-1252 (Latin-1 texts count as this) and CP852 that makes the bytes from
// 80h up most plausibly the letters of the languages the catalogues are written in
// (Portuguese, Spanish, French, English, Croatian), each byte judged with its neighbours: a
// letter inside a word is likely, a line-drawing piece inside a word is not.
#pragma once

#include <cstddef>
#include <cstdint>

// What the guess has seen so far. Fixed size, no allocation.
struct CodePageSample {
  uint64_t bytes = 0;            // field bytes looked at
  uint64_t utf8_multibyte = 0;   // well-formed UTF-8 characters of 2 to 4 bytes
  uint64_t utf8_ill_formed = 0;  // ill-formed pieces
  // Each high byte seen right after a small ASCII letter (where a capital is unlikely), else
  // inside a word (next to an ASCII letter or another high byte), and elsewhere.
  uint32_t after_small[128] = {};
  uint32_t in_word[128] = {};
  uint32_t alone[128] = {};
};

// The sample's limit: the field texts of the first records, up to this many bytes.
constexpr uint64_t kGuessSampleBytes = 1 << 20;

// Adds one field text to the sample.
void AddToSample(CodePageSample& sample, const uint8_t* bytes, size_t count);
inline bool SampleIsFull(const CodePageSample& sample) { return sample.bytes >= kGuessSampleBytes; }

// The code page: "utf-8", "cp437", "cp850", "windows-1252" or "cp852" (names that both
// programs' options take). A sample without bytes from 80h up is "cp437".
const char* GuessCodePage(const CodePageSample& sample);
