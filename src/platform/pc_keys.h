// The PC keyboard's codes, as the BIOS key read gives them: a key with a character gives its
// code; a key without one gives 0 and then its scan code. Every part of the program that names
// a key takes its code from here.
#pragma once

#include <cstdint>

// Character codes of the keys that have one (Ctrl-A to Ctrl-Z are 1 to 26; Ctrl-C is
// Ctrl-Break, no key at all).
namespace key {
constexpr uint8_t kExtended = 0;  // a scan code follows
constexpr uint8_t kCtrlA = 1, kCtrlZ = 26;
constexpr uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
}  // namespace key

// Scan codes of the keys without a character.
namespace scan {
constexpr uint8_t kShiftTab = 15;
// Alt with a letter, in the keyboard's rows.
constexpr uint8_t kAltQ = 16, kAltW = 17, kAltE = 18, kAltR = 19, kAltT = 20;
constexpr uint8_t kAltY = 21, kAltU = 22, kAltI = 23, kAltO = 24, kAltP = 25;
constexpr uint8_t kAltA = 30, kAltS = 31, kAltD = 32, kAltF = 33, kAltG = 34;
constexpr uint8_t kAltH = 35, kAltJ = 36, kAltK = 37, kAltL = 38;
constexpr uint8_t kAltZ = 44, kAltX = 45, kAltC = 46, kAltV = 47, kAltB = 48;
constexpr uint8_t kAltN = 49, kAltM = 50;

constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63;
constexpr uint8_t kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68;
constexpr uint8_t kF11 = 133, kF12 = 134;

constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
constexpr uint8_t kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;

// The shifted function keys: F1 to F10 in a run each, F11 and F12 after them.
constexpr uint8_t kShiftF1 = 84, kShiftF5 = 88, kShiftF10 = 93;
constexpr uint8_t kCtrlF1 = 94, kCtrlF10 = 103;
constexpr uint8_t kAltF1 = 104, kAltF10 = 113;
constexpr uint8_t kShiftF11 = 135, kShiftF12 = 136, kCtrlF11 = 137, kCtrlF12 = 138;
constexpr uint8_t kAltF11 = 139, kAltF12 = 140;
// Fn (1 to 10) with Shift, Ctrl or Alt.
constexpr uint8_t ShiftF(int n) { return static_cast<uint8_t>(kShiftF1 + n - 1); }
constexpr uint8_t CtrlF(int n) { return static_cast<uint8_t>(kCtrlF1 + n - 1); }
constexpr uint8_t AltF(int n) { return static_cast<uint8_t>(kAltF1 + n - 1); }

constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118;
constexpr uint8_t kCtrlHome = 119, kCtrlPgUp = 132;
constexpr uint8_t kCtrlUp = 141, kCtrlDown = 145, kCtrlIns = 146, kCtrlDel = 147;

// Alt with the top row: 1 to 9, 0, minus and equals.
constexpr uint8_t kAlt1 = 120, kAlt0 = 129, kAltMinus = 130, kAltEquals = 131;

constexpr uint8_t kAltHome = 151, kAltUp = 152, kAltPgUp = 153, kAltLeft = 155;
constexpr uint8_t kAltRight = 157, kAltEnd = 159, kAltDown = 160, kAltPgDn = 161;
}  // namespace scan
