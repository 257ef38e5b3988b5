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

#include "charset/screen_code_page.h"
#include "charset/utf8.h"
#include "charset/cp437.h"
#include "platform/host.h"
#include "platform/pc_keys.h"

struct KeySequence {
  const char* bytes;  // the sequence, NUL-terminated
  uint8_t code;       // the character code, 0 for an extended key
  uint8_t scan;       // the scan code of an extended key
};

constexpr KeySequence Extended(const char* bytes, uint8_t scan_code) {
  return KeySequence{bytes, key::kExtended, scan_code};
}

// Alt with a digit of the top row (0 to 9).
constexpr uint8_t AltDigit(int digit) {
  return digit == 0 ? scan::kAlt0 : static_cast<uint8_t>(scan::kAlt1 + digit - 1);
}

// Ctrl-2 (and Ctrl-Space, Ctrl-@, which send NUL): the PC gives it as an extended key.
constexpr uint8_t kCtrl2Scan = 3;

// Every sequence begins with Esc, and no sequence is the beginning of another, so the first
// full match is the only one.
inline constexpr KeySequence kKeySequences[] = {
    // Cursor keys: normal and application cursor mode, VT220 and rxvt forms.
    Extended("\x1b[A", scan::kUp), Extended("\x1b[B", scan::kDown), Extended("\x1b[C", scan::kRight),
    Extended("\x1b[D", scan::kLeft), Extended("\x1b[H", scan::kHome), Extended("\x1b[F", scan::kEnd),
    Extended("\x1bOA", scan::kUp), Extended("\x1bOB", scan::kDown), Extended("\x1bOC", scan::kRight),
    Extended("\x1bOD", scan::kLeft), Extended("\x1bOH", scan::kHome), Extended("\x1bOF", scan::kEnd),
    Extended("\x1b[1~", scan::kHome), Extended("\x1b[4~", scan::kEnd), Extended("\x1b[7~", scan::kHome),
    Extended("\x1b[8~", scan::kEnd), Extended("\x1b[2~", scan::kIns), Extended("\x1b[3~", scan::kDel),
    Extended("\x1b[5~", scan::kPgUp), Extended("\x1b[6~", scan::kPgDn),
    // Ctrl with cursor keys: xterm's modifier 5, then rxvt's forms.
    Extended("\x1b[1;5A", scan::kCtrlUp), Extended("\x1b[1;5B", scan::kCtrlDown),
    Extended("\x1b[1;5C", scan::kCtrlRight), Extended("\x1b[1;5D", scan::kCtrlLeft),
    Extended("\x1b[1;5H", scan::kCtrlHome), Extended("\x1b[1;5F", scan::kCtrlEnd),
    Extended("\x1b[5;5~", scan::kCtrlPgUp), Extended("\x1b[6;5~", scan::kCtrlPgDn),
    Extended("\x1b[2;5~", scan::kCtrlIns), Extended("\x1b[3;5~", scan::kCtrlDel),
    Extended("\x1bOa", scan::kCtrlUp), Extended("\x1bOb", scan::kCtrlDown),
    Extended("\x1bOc", scan::kCtrlRight), Extended("\x1bOd", scan::kCtrlLeft),
    Extended("\x1b[7^", scan::kCtrlHome), Extended("\x1b[8^", scan::kCtrlEnd),
    Extended("\x1b[5^", scan::kCtrlPgUp), Extended("\x1b[6^", scan::kCtrlPgDn),
    // Alt with cursor keys: xterm's modifier 3.
    Extended("\x1b[1;3A", scan::kAltUp), Extended("\x1b[1;3B", scan::kAltDown),
    Extended("\x1b[1;3C", scan::kAltRight), Extended("\x1b[1;3D", scan::kAltLeft),
    Extended("\x1b[1;3H", scan::kAltHome), Extended("\x1b[1;3F", scan::kAltEnd),
    Extended("\x1b[5;3~", scan::kAltPgUp), Extended("\x1b[6;3~", scan::kAltPgDn),
    // Shift-Tab.
    Extended("\x1b[Z", scan::kShiftTab),
    // F1 to F12: xterm, VT220 and rxvt (F1 to F4 as CSI 11~ to 14~), the Linux console (F1 to
    // F5 as CSI [A to [E).
    Extended("\x1bOP", scan::kF1), Extended("\x1bOQ", scan::kF2), Extended("\x1bOR", scan::kF3),
    Extended("\x1bOS", scan::kF4), Extended("\x1b[11~", scan::kF1), Extended("\x1b[12~", scan::kF2),
    Extended("\x1b[13~", scan::kF3), Extended("\x1b[14~", scan::kF4), Extended("\x1b[[A", scan::kF1),
    Extended("\x1b[[B", scan::kF2), Extended("\x1b[[C", scan::kF3), Extended("\x1b[[D", scan::kF4),
    Extended("\x1b[[E", scan::kF5), Extended("\x1b[15~", scan::kF5), Extended("\x1b[17~", scan::kF6),
    Extended("\x1b[18~", scan::kF7), Extended("\x1b[19~", scan::kF8), Extended("\x1b[20~", scan::kF9),
    Extended("\x1b[21~", scan::kF10), Extended("\x1b[23~", scan::kF11), Extended("\x1b[24~", scan::kF12),
    // Shift-F1 to F12: xterm's modifier 2; the Linux console and rxvt send Shift-F3 to F10 as
    // F13 to F20 (Shift-F1 and F2 are F11 and F12 there).
    Extended("\x1b[1;2P", scan::kShiftF1), Extended("\x1b[1;2Q", scan::ShiftF(2)),
    Extended("\x1b[1;2R", scan::ShiftF(3)), Extended("\x1b[1;2S", scan::ShiftF(4)),
    Extended("\x1b[15;2~", scan::kShiftF5), Extended("\x1b[17;2~", scan::ShiftF(6)),
    Extended("\x1b[18;2~", scan::ShiftF(7)), Extended("\x1b[19;2~", scan::ShiftF(8)),
    Extended("\x1b[20;2~", scan::ShiftF(9)), Extended("\x1b[21;2~", scan::kShiftF10),
    Extended("\x1b[23;2~", scan::kShiftF11), Extended("\x1b[24;2~", scan::kShiftF12),
    Extended("\x1b[25~", scan::ShiftF(3)), Extended("\x1b[26~", scan::ShiftF(4)),
    Extended("\x1b[28~", scan::kShiftF5), Extended("\x1b[29~", scan::ShiftF(6)),
    Extended("\x1b[31~", scan::ShiftF(7)), Extended("\x1b[32~", scan::ShiftF(8)),
    Extended("\x1b[33~", scan::ShiftF(9)), Extended("\x1b[34~", scan::kShiftF10),
    // Ctrl-F1 to F12: xterm's modifier 5.
    Extended("\x1b[1;5P", scan::kCtrlF1), Extended("\x1b[1;5Q", scan::CtrlF(2)),
    Extended("\x1b[1;5R", scan::CtrlF(3)), Extended("\x1b[1;5S", scan::CtrlF(4)),
    Extended("\x1b[15;5~", scan::CtrlF(5)), Extended("\x1b[17;5~", scan::CtrlF(6)),
    Extended("\x1b[18;5~", scan::CtrlF(7)), Extended("\x1b[19;5~", scan::CtrlF(8)),
    Extended("\x1b[20;5~", scan::CtrlF(9)), Extended("\x1b[21;5~", scan::kCtrlF10),
    Extended("\x1b[23;5~", scan::kCtrlF11), Extended("\x1b[24;5~", scan::kCtrlF12),
    // Alt-F1 to F12: xterm's modifier 3.
    Extended("\x1b[1;3P", scan::kAltF1), Extended("\x1b[1;3Q", scan::AltF(2)),
    Extended("\x1b[1;3R", scan::AltF(3)), Extended("\x1b[1;3S", scan::AltF(4)),
    Extended("\x1b[15;3~", scan::AltF(5)), Extended("\x1b[17;3~", scan::AltF(6)),
    Extended("\x1b[18;3~", scan::AltF(7)), Extended("\x1b[19;3~", scan::AltF(8)),
    Extended("\x1b[20;3~", scan::AltF(9)), Extended("\x1b[21;3~", scan::kAltF10),
    Extended("\x1b[23;3~", scan::kAltF11), Extended("\x1b[24;3~", scan::kAltF12),
    // Alt with a letter or digit: the terminal sends Esc before the key. Alt-Shift-O is left
    // out: Esc O begins the keypad's sequences.
    Extended("\x1bq", scan::kAltQ), Extended("\x1bw", scan::kAltW), Extended("\x1b" "e", scan::kAltE),
    Extended("\x1br", scan::kAltR), Extended("\x1bt", scan::kAltT), Extended("\x1by", scan::kAltY),
    Extended("\x1bu", scan::kAltU), Extended("\x1bi", scan::kAltI), Extended("\x1bo", scan::kAltO),
    Extended("\x1bp", scan::kAltP), Extended("\x1b" "a", scan::kAltA), Extended("\x1bs", scan::kAltS),
    Extended("\x1b" "d", scan::kAltD), Extended("\x1b" "f", scan::kAltF), Extended("\x1bg", scan::kAltG),
    Extended("\x1bh", scan::kAltH), Extended("\x1bj", scan::kAltJ), Extended("\x1bk", scan::kAltK),
    Extended("\x1bl", scan::kAltL), Extended("\x1bz", scan::kAltZ), Extended("\x1bx", scan::kAltX),
    Extended("\x1b" "c", scan::kAltC), Extended("\x1bv", scan::kAltV), Extended("\x1b" "b", scan::kAltB),
    Extended("\x1bn", scan::kAltN), Extended("\x1bm", scan::kAltM), Extended("\x1bQ", scan::kAltQ),
    Extended("\x1bW", scan::kAltW), Extended("\x1b" "E", scan::kAltE), Extended("\x1bR", scan::kAltR),
    Extended("\x1bT", scan::kAltT), Extended("\x1bY", scan::kAltY), Extended("\x1bU", scan::kAltU),
    Extended("\x1bI", scan::kAltI), Extended("\x1bP", scan::kAltP), Extended("\x1b" "A", scan::kAltA),
    Extended("\x1bS", scan::kAltS), Extended("\x1b" "D", scan::kAltD), Extended("\x1b" "F", scan::kAltF),
    Extended("\x1bG", scan::kAltG), Extended("\x1bH", scan::kAltH), Extended("\x1bJ", scan::kAltJ),
    Extended("\x1bK", scan::kAltK), Extended("\x1bL", scan::kAltL), Extended("\x1bZ", scan::kAltZ),
    Extended("\x1bX", scan::kAltX), Extended("\x1b" "C", scan::kAltC), Extended("\x1bV", scan::kAltV),
    Extended("\x1b" "B", scan::kAltB), Extended("\x1bN", scan::kAltN), Extended("\x1bM", scan::kAltM),
    Extended("\x1b" "1", scan::kAlt1), Extended("\x1b" "2", AltDigit(2)), Extended("\x1b" "3", AltDigit(3)),
    Extended("\x1b" "4", AltDigit(4)), Extended("\x1b" "5", AltDigit(5)), Extended("\x1b" "6", AltDigit(6)),
    Extended("\x1b" "7", AltDigit(7)), Extended("\x1b" "8", AltDigit(8)), Extended("\x1b" "9", AltDigit(9)),
    Extended("\x1b" "0", scan::kAlt0), Extended("\x1b-", scan::kAltMinus),
    Extended("\x1b=", scan::kAltEquals),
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

// A typed character: its byte in the code page the screen shows (--codepage), else its code
// page 437 byte where there is one (the ROM's pictures of the control bytes count: a typed ☺
// is 01h), nothing otherwise.
inline DecodedKey Character(size_t length, char32_t code_point) {
  const int byte = TypedByteFromUnicode(code_point);
  if (byte < 0) return Unknown(length);
  return Key(length, static_cast<uint8_t>(byte), 0);
}

// A byte without Esc before it. Ctrl-C is Ctrl-Break; DEL, which most terminals send for
// Backspace, is Backspace; NUL (Ctrl-Space, Ctrl-@) is the PC's Ctrl-2, an extended key.
inline DecodedKey SingleByte(uint8_t byte) {
  if (byte == 0x03) return DecodedKey{DecodeStatus::kKey, 1, KeyEvent{0, 0, true}};
  if (byte == 0x7F) return Key(1, key::kBackspace, 0);
  if (byte == 0x00) return Key(1, key::kExtended, kCtrl2Scan);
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
  if (count == 1) return stalled ? Key(1, key::kEsc, 0) : NeedMore();
  if (bytes[1] == kEsc) return Key(1, key::kEsc, 0);  // Esc pressed twice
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
    return count == 1 ? Key(1, key::kEsc, 0) : Unknown(count);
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
