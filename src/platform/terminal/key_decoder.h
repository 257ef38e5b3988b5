// Terminal input as PC key codes. One table holds the byte sequences that xterm-like
// terminals, tmux and screen, rxvt and the Linux console send for the keys a PC keyboard has;
// the decoder matches the bytes read so far against it and says: here is a key, wait for more
// bytes, or these bytes mean nothing (they are dropped). Bytes that start no sequence are keys
// of their own: control bytes and ASCII as themselves, UTF-8 as the code page 437 byte of the
// character typed.
//
// Keys are decoded from raw bytes rather than from curses' key codes because terminfo numbers
// shifted function keys differently for each terminal (kf13 is Shift-F1 for xterm and Shift-F3
// on the Linux console); a table of the bytes themselves says exactly what was pressed.
//
// Header-only, so that its unit test needs neither curses nor a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "charset/utf8.h"
#include "platform/cp437.h"
#include "platform/host.h"

struct KeySequence {
  const char* bytes;  // the sequence, NUL-terminated
  uint8_t code;       // the character code, 0 for an extended key
  uint8_t scan;       // the scan code of an extended key
};

// Every sequence begins with Esc, and no sequence is the beginning of another, so the first
// full match is the only one.
inline constexpr KeySequence kKeySequences[] = {
    // Cursor keys: normal and application cursor mode, VT220 and rxvt forms.
    {"\x1b[A", 0, 72}, {"\x1b[B", 0, 80}, {"\x1b[C", 0, 77}, {"\x1b[D", 0, 75},
    {"\x1b[H", 0, 71}, {"\x1b[F", 0, 79},
    {"\x1bOA", 0, 72}, {"\x1bOB", 0, 80}, {"\x1bOC", 0, 77}, {"\x1bOD", 0, 75},
    {"\x1bOH", 0, 71}, {"\x1bOF", 0, 79},
    {"\x1b[1~", 0, 71}, {"\x1b[4~", 0, 79}, {"\x1b[7~", 0, 71}, {"\x1b[8~", 0, 79},
    {"\x1b[2~", 0, 82}, {"\x1b[3~", 0, 83}, {"\x1b[5~", 0, 73}, {"\x1b[6~", 0, 81},
    // Ctrl with cursor keys: xterm's modifier 5, then rxvt's forms.
    {"\x1b[1;5A", 0, 141}, {"\x1b[1;5B", 0, 145}, {"\x1b[1;5C", 0, 116}, {"\x1b[1;5D", 0, 115},
    {"\x1b[1;5H", 0, 119}, {"\x1b[1;5F", 0, 117}, {"\x1b[5;5~", 0, 132}, {"\x1b[6;5~", 0, 118},
    {"\x1b[2;5~", 0, 146}, {"\x1b[3;5~", 0, 147},
    {"\x1bOa", 0, 141}, {"\x1bOb", 0, 145}, {"\x1bOc", 0, 116}, {"\x1bOd", 0, 115},
    {"\x1b[7^", 0, 119}, {"\x1b[8^", 0, 117}, {"\x1b[5^", 0, 132}, {"\x1b[6^", 0, 118},
    // Alt with cursor keys: xterm's modifier 3.
    {"\x1b[1;3A", 0, 152}, {"\x1b[1;3B", 0, 160}, {"\x1b[1;3C", 0, 157}, {"\x1b[1;3D", 0, 155},
    {"\x1b[1;3H", 0, 151}, {"\x1b[1;3F", 0, 159}, {"\x1b[5;3~", 0, 153}, {"\x1b[6;3~", 0, 161},
    // Shift-Tab.
    {"\x1b[Z", 0, 15},
    // F1 to F12: xterm, VT220 and rxvt (F1 to F4 as CSI 11~ to 14~), the Linux console (F1 to
    // F5 as CSI [A to [E).
    {"\x1bOP", 0, 59}, {"\x1bOQ", 0, 60}, {"\x1bOR", 0, 61}, {"\x1bOS", 0, 62},
    {"\x1b[11~", 0, 59}, {"\x1b[12~", 0, 60}, {"\x1b[13~", 0, 61}, {"\x1b[14~", 0, 62},
    {"\x1b[[A", 0, 59}, {"\x1b[[B", 0, 60}, {"\x1b[[C", 0, 61}, {"\x1b[[D", 0, 62},
    {"\x1b[[E", 0, 63},
    {"\x1b[15~", 0, 63}, {"\x1b[17~", 0, 64}, {"\x1b[18~", 0, 65}, {"\x1b[19~", 0, 66},
    {"\x1b[20~", 0, 67}, {"\x1b[21~", 0, 68}, {"\x1b[23~", 0, 133}, {"\x1b[24~", 0, 134},
    // Shift-F1 to F12: xterm's modifier 2; the Linux console and rxvt send Shift-F3 to F10 as
    // F13 to F20 (Shift-F1 and F2 are F11 and F12 there).
    {"\x1b[1;2P", 0, 84}, {"\x1b[1;2Q", 0, 85}, {"\x1b[1;2R", 0, 86}, {"\x1b[1;2S", 0, 87},
    {"\x1b[15;2~", 0, 88}, {"\x1b[17;2~", 0, 89}, {"\x1b[18;2~", 0, 90}, {"\x1b[19;2~", 0, 91},
    {"\x1b[20;2~", 0, 92}, {"\x1b[21;2~", 0, 93}, {"\x1b[23;2~", 0, 135}, {"\x1b[24;2~", 0, 136},
    {"\x1b[25~", 0, 86}, {"\x1b[26~", 0, 87}, {"\x1b[28~", 0, 88}, {"\x1b[29~", 0, 89},
    {"\x1b[31~", 0, 90}, {"\x1b[32~", 0, 91}, {"\x1b[33~", 0, 92}, {"\x1b[34~", 0, 93},
    // Ctrl-F1 to F12: xterm's modifier 5.
    {"\x1b[1;5P", 0, 94}, {"\x1b[1;5Q", 0, 95}, {"\x1b[1;5R", 0, 96}, {"\x1b[1;5S", 0, 97},
    {"\x1b[15;5~", 0, 98}, {"\x1b[17;5~", 0, 99}, {"\x1b[18;5~", 0, 100}, {"\x1b[19;5~", 0, 101},
    {"\x1b[20;5~", 0, 102}, {"\x1b[21;5~", 0, 103}, {"\x1b[23;5~", 0, 137}, {"\x1b[24;5~", 0, 138},
    // Alt-F1 to F12: xterm's modifier 3.
    {"\x1b[1;3P", 0, 104}, {"\x1b[1;3Q", 0, 105}, {"\x1b[1;3R", 0, 106}, {"\x1b[1;3S", 0, 107},
    {"\x1b[15;3~", 0, 108}, {"\x1b[17;3~", 0, 109}, {"\x1b[18;3~", 0, 110}, {"\x1b[19;3~", 0, 111},
    {"\x1b[20;3~", 0, 112}, {"\x1b[21;3~", 0, 113}, {"\x1b[23;3~", 0, 139}, {"\x1b[24;3~", 0, 140},
    // Alt with a letter or digit: the terminal sends Esc before the key. Alt-Shift-O is left
    // out: Esc O begins the keypad's sequences.
    {"\x1bq", 0, 16}, {"\x1bw", 0, 17}, {"\x1b" "e", 0, 18}, {"\x1br", 0, 19}, {"\x1bt", 0, 20},
    {"\x1by", 0, 21}, {"\x1bu", 0, 22}, {"\x1bi", 0, 23}, {"\x1bo", 0, 24}, {"\x1bp", 0, 25},
    {"\x1b" "a", 0, 30}, {"\x1bs", 0, 31}, {"\x1b" "d", 0, 32}, {"\x1b" "f", 0, 33},
    {"\x1bg", 0, 34}, {"\x1bh", 0, 35}, {"\x1bj", 0, 36}, {"\x1bk", 0, 37}, {"\x1bl", 0, 38},
    {"\x1bz", 0, 44}, {"\x1bx", 0, 45}, {"\x1b" "c", 0, 46}, {"\x1bv", 0, 47}, {"\x1b" "b", 0, 48},
    {"\x1bn", 0, 49}, {"\x1bm", 0, 50},
    {"\x1bQ", 0, 16}, {"\x1bW", 0, 17}, {"\x1b" "E", 0, 18}, {"\x1bR", 0, 19}, {"\x1bT", 0, 20},
    {"\x1bY", 0, 21}, {"\x1bU", 0, 22}, {"\x1bI", 0, 23}, {"\x1bP", 0, 25},
    {"\x1b" "A", 0, 30}, {"\x1bS", 0, 31}, {"\x1b" "D", 0, 32}, {"\x1b" "F", 0, 33},
    {"\x1bG", 0, 34}, {"\x1bH", 0, 35}, {"\x1bJ", 0, 36}, {"\x1bK", 0, 37}, {"\x1bL", 0, 38},
    {"\x1bZ", 0, 44}, {"\x1bX", 0, 45}, {"\x1b" "C", 0, 46}, {"\x1bV", 0, 47}, {"\x1b" "B", 0, 48},
    {"\x1bN", 0, 49}, {"\x1bM", 0, 50},
    {"\x1b" "1", 0, 120}, {"\x1b" "2", 0, 121}, {"\x1b" "3", 0, 122}, {"\x1b" "4", 0, 123},
    {"\x1b" "5", 0, 124}, {"\x1b" "6", 0, 125}, {"\x1b" "7", 0, 126}, {"\x1b" "8", 0, 127},
    {"\x1b" "9", 0, 128}, {"\x1b" "0", 0, 129}, {"\x1b-", 0, 130}, {"\x1b=", 0, 131},
};

enum class DecodeStatus {
  kKey,       // `key` holds a key made of the first `length` bytes
  kNeedMore,  // the bytes begin a sequence: wait for the rest
  kUnknown,   // the first `length` bytes mean nothing and are dropped
};

struct DecodedKey {
  DecodeStatus status;
  size_t length;
  KeyEvent key;
};

// How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
// Terminals send a sequence in one write, so its bytes arrive together.
constexpr int kEscapeWaitMs = 25;

namespace key_decoder_detail {

constexpr uint8_t kEsc = 0x1B;

inline DecodedKey Key(size_t length, uint8_t code, uint8_t scan) {
  return DecodedKey{DecodeStatus::kKey, length, KeyEvent{code, scan, false}};
}

inline DecodedKey Unknown(size_t length) { return DecodedKey{DecodeStatus::kUnknown, length, KeyEvent{}}; }

inline DecodedKey NeedMore() { return DecodedKey{DecodeStatus::kNeedMore, 0, KeyEvent{}}; }

// A typed character: its code page 437 byte where there is one (the ROM's pictures of the
// control bytes count: a typed ☺ is 01h), nothing otherwise.
inline DecodedKey Character(size_t length, char32_t code_point) {
  const int byte = Cp437FromUnicode(code_point);
  if (byte < 0) return Unknown(length);
  return Key(length, static_cast<uint8_t>(byte), 0);
}

// A byte without Esc before it. Ctrl-C is Ctrl-Break; DEL, which most terminals send for
// Backspace, is Backspace; NUL (Ctrl-Space, Ctrl-@) is the PC's Ctrl-2, an extended key.
inline DecodedKey SingleByte(uint8_t byte) {
  if (byte == 0x03) return DecodedKey{DecodeStatus::kKey, 1, KeyEvent{0, 0, true}};
  if (byte == 0x7F) return Key(1, 8, 0);
  if (byte == 0x00) return Key(1, 0, 3);
  return Key(1, byte, 0);
}

// Bytes from 80h: a UTF-8 character when they form one; a byte that starts none is taken as
// Latin-1, which is what a terminal that does not speak UTF-8 most likely sent. A whole
// sequence that is no character (an overlong form, a surrogate, beyond U+10FFFF) is dropped.
inline DecodedKey Utf8(const uint8_t* bytes, size_t count, bool stalled) {
  const Utf8Char decoded = DecodeUtf8(bytes, count);
  if (decoded.well_formed) return Character(decoded.length, decoded.code_point);
  const uint8_t lead = bytes[0];
  if (lead < 0xC2 || lead > 0xF4) return Character(1, lead);
  const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  size_t end = 1;
  while (end < expected && end < count && (bytes[end] & 0xC0) == 0x80) ++end;
  if (end == expected) return Unknown(end);
  if (end == count) return stalled ? Character(1, lead) : NeedMore();
  return Character(1, lead);
}

// Esc and bytes that no sequence of the table begins with: drop one whole escape sequence.
inline DecodedKey UnknownEscape(const uint8_t* bytes, size_t count, bool stalled) {
  if (count == 1) return stalled ? Key(1, 27, 0) : NeedMore();
  if (bytes[1] == kEsc) return Key(1, 27, 0);  // Esc pressed twice
  if (bytes[1] == '[') {
    // A control sequence runs to its final byte (40h to 7Eh) over parameter and
    // intermediate bytes (20h to 3Fh).
    for (size_t i = 2; i < count; ++i) {
      if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return Unknown(i + 1);
      if (bytes[i] < 0x20 || bytes[i] > 0x3F) return Unknown(i);
    }
    return stalled ? Unknown(count) : NeedMore();
  }
  if (bytes[1] == 'O') return count >= 3 ? Unknown(3) : (stalled ? Unknown(count) : NeedMore());
  return Unknown(2);
}

}  // namespace key_decoder_detail

// Decodes the first key of `count` bytes (count > 0) with `table`. `stalled` says that no more
// bytes came within kEscapeWaitMs: a lone Esc is then the Esc key and an unfinished sequence is
// dropped.
inline DecodedKey DecodeKey(std::span<const KeySequence> table, const uint8_t* bytes, size_t count,
                            bool stalled) {
  using namespace key_decoder_detail;
  if (count == 0) return NeedMore();
  if (bytes[0] != kEsc) return bytes[0] < 0x80 ? SingleByte(bytes[0]) : Utf8(bytes, count, stalled);
  bool begins_sequence = false;
  for (const KeySequence& entry : table) {
    const size_t length = std::strlen(entry.bytes);
    const size_t compared = length < count ? length : count;
    if (std::memcmp(entry.bytes, bytes, compared) != 0) continue;
    if (length <= count) return Key(length, entry.code, entry.scan);
    begins_sequence = true;
  }
  if (begins_sequence) {
    if (!stalled) return NeedMore();
    return count == 1 ? Key(1, 27, 0) : Unknown(count);
  }
  return UnknownEscape(bytes, count, stalled);
}

inline DecodedKey DecodeKey(const uint8_t* bytes, size_t count, bool stalled) {
  return DecodeKey(std::span<const KeySequence>(kKeySequences), bytes, count, stalled);
}

// True when `sequence` can join `table` and keep it unambiguous: it begins with Esc and neither
// is it the beginning of an entry nor an entry the beginning of it.
inline bool FitsKeyTable(std::span<const KeySequence> table, const char* sequence) {
  const size_t length = std::strlen(sequence);
  if (length < 2 || static_cast<uint8_t>(sequence[0]) != key_decoder_detail::kEsc) return false;
  for (const KeySequence& entry : table) {
    const size_t entry_length = std::strlen(entry.bytes);
    const size_t compared = entry_length < length ? entry_length : length;
    if (std::memcmp(entry.bytes, sequence, compared) == 0) return false;
  }
  return true;
}
