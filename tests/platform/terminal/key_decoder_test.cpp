// The terminal's key decoder: byte sequences as terminals send them, and the PC key codes they
// must give; partial sequences, unknown ones, a lone Esc, typed UTF-8.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One input and the key it must give. Each row sets either code, the character's byte, or scan,
// for a key that has no character, and leaves the other 0: "x" is code 'x' with scan 0, F1 is code
// 0 with scan 59.
struct KeyCase {
  const char* name;
  // A std::string rather than a C string, so that Ctrl-Space can be the single byte 0, which a
  // literal would end at.
  std::string bytes;
  uint8_t code;
  uint8_t scan;
};

// With stalled false more bytes may still arrive, so an unfinished sequence is waited for. With
// true nothing more is coming, and the decoder must settle for what it has.
DecodedKey Decode(const std::string& bytes, bool stalled = false) {
  return DecodeKey(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), stalled);
}

// What xterm (and tmux, which speaks its dialect), screen, rxvt and the Linux console send.
const std::vector<KeyCase> kKeys = {
    {"Enter", "\r", 13, 0},
    {"Ctrl-J", "\n", 10, 0},
    {"Tab", "\t", 9, 0},
    {"Backspace as DEL", "\x7f", 8, 0},
    {"Backspace as Ctrl-H", "\x08", 8, 0},
    {"Ctrl-A", "\x01", 1, 0},
    {"Ctrl-Z", "\x1a", 26, 0},
    {"Ctrl-S (no flow control)", "\x13", 19, 0},
    {"Ctrl-Space", std::string(1, '\0'), 0, 3},
    {"letter", "x", 'x', 0},
    {"digit", "7", '7', 0},
    {"Shift-Tab", "\x1b[Z", 0, 15},
    {"F1 xterm", "\x1bOP", 0, 59},
    {"F4 xterm", "\x1bOS", 0, 62},
    {"F1 VT220", "\x1b[11~", 0, 59},
    {"F1 Linux console", "\x1b[[A", 0, 59},
    {"F5 Linux console", "\x1b[[E", 0, 63},
    {"F5", "\x1b[15~", 0, 63},
    {"F7", "\x1b[18~", 0, 65},
    {"F10", "\x1b[21~", 0, 68},
    {"F11", "\x1b[23~", 0, 133},
    {"F12", "\x1b[24~", 0, 134},
    {"Shift-F1", "\x1b[1;2P", 0, 84},
    {"Shift-F5", "\x1b[15;2~", 0, 88},
    {"Shift-F10", "\x1b[21;2~", 0, 93},
    {"Shift-F12", "\x1b[24;2~", 0, 136},
    {"Shift-F3 Linux console", "\x1b[25~", 0, 86},
    {"Shift-F10 Linux console", "\x1b[34~", 0, 93},
    {"Ctrl-F1", "\x1b[1;5P", 0, 94},
    {"Ctrl-F4", "\x1b[1;5S", 0, 97},
    {"Ctrl-F10", "\x1b[21;5~", 0, 103},
    {"Ctrl-F11", "\x1b[23;5~", 0, 137},
    {"Alt-F1", "\x1b[1;3P", 0, 104},
    {"Alt-F5", "\x1b[15;3~", 0, 108},
    {"Alt-F10", "\x1b[21;3~", 0, 113},
    {"Alt-F12", "\x1b[24;3~", 0, 140},
    {"Up", "\x1b[A", 0, 72},
    {"Down", "\x1b[B", 0, 80},
    {"Right", "\x1b[C", 0, 77},
    {"Left", "\x1b[D", 0, 75},
    {"Up in cursor-key mode", "\x1bOA", 0, 72},
    {"Left in cursor-key mode", "\x1bOD", 0, 75},
    {"Home xterm", "\x1b[H", 0, 71},
    {"End xterm", "\x1b[F", 0, 79},
    {"Home VT220", "\x1b[1~", 0, 71},
    {"End VT220", "\x1b[4~", 0, 79},
    {"Home rxvt", "\x1b[7~", 0, 71},
    {"Ins", "\x1b[2~", 0, 82},
    {"Del", "\x1b[3~", 0, 83},
    {"PgUp", "\x1b[5~", 0, 73},
    {"PgDn", "\x1b[6~", 0, 81},
    {"Ctrl-Left", "\x1b[1;5D", 0, 115},
    {"Ctrl-Right", "\x1b[1;5C", 0, 116},
    {"Ctrl-Left rxvt", "\x1bOd", 0, 115},
    {"Ctrl-Home", "\x1b[1;5H", 0, 119},
    {"Ctrl-End", "\x1b[1;5F", 0, 117},
    {"Ctrl-PgUp", "\x1b[5;5~", 0, 132},
    {"Ctrl-PgDn", "\x1b[6;5~", 0, 118},
    {"Ctrl-PgDn rxvt", "\x1b[6^", 0, 118},
    {"Alt-Q", "\x1bq", 0, 16},
    {"Alt-P", "\x1bp", 0, 25},
    {"Alt-A", "\x1b" "a", 0, 30},
    {"Alt-L", "\x1bl", 0, 38},
    {"Alt-Z", "\x1bz", 0, 44},
    {"Alt-M", "\x1bm", 0, 50},
    {"Alt-Shift-X", "\x1bX", 0, 45},
    {"Alt-1", "\x1b" "1", 0, 120},
    {"Alt-0", "\x1b" "0", 0, 129},
    // Typed characters: UTF-8 to code page 437.
    {"e acute", "\xc3\xa9", 0x82, 0},
    {"c cedilla", "\xc3\xa7", 0x87, 0},
    {"masculine ordinal", "\xc2\xba", 0xA7, 0},
    {"box corner", "\xe2\x94\x8c", 0xDA, 0},
    {"smiley, the ROM's picture of 01h", "\xe2\x98\xba", 0x01, 0},
    {"no-break space", "\xc2\xa0", 0xFF, 0},
};

TEST(KeyDecoder, KeysGiveTheirPcCodes) {
  for (const KeyCase& k : kKeys) {
    const DecodedKey got = Decode(k.bytes);
    // The length and key are looked at only once the status says there is a key, so a wrong status
    // ends the test at that row, while the checks below let the other rows run.
    ASSERT_EQ(got.status, DecodeStatus::kKey) << k.name;
    // The whole sequence must be used up, since a byte left over would be read as the start of the
    // next key.
    EXPECT_EQ(got.length, k.bytes.size()) << k.name;
    EXPECT_EQ(got.key.code, k.code) << k.name;
    EXPECT_EQ(got.key.scan, k.scan) << k.name;
    EXPECT_FALSE(got.key.ctrl_break) << k.name;
  }
}

TEST(KeyDecoder, OnlyTheFirstKeyOfSeveralIsTaken) {
  for (const KeyCase& k : kKeys) {
    // Down and a letter follow each key, as when input comes in faster than it is read. For Up the
    // buffer is 7 bytes and the length must still be 3. In the Down row the scans are alike, so
    // there only the length tells the first key from the second.
    const DecodedKey got = Decode(k.bytes + "\x1b[B" + "z");
    ASSERT_EQ(got.status, DecodeStatus::kKey) << k.name;
    EXPECT_EQ(got.length, k.bytes.size()) << k.name;
    EXPECT_EQ(got.key.scan, k.scan) << k.name;
  }
}

// Byte 3 comes back as a key of length 1 with the flag set, where other control bytes, such as
// Ctrl-A in the key list, leave the flag clear.
TEST(KeyDecoder, CtrlCIsCtrlBreak) {
  const DecodedKey got = Decode("\x03");
  ASSERT_EQ(got.status, DecodeStatus::kKey);
  EXPECT_EQ(got.length, 1u);
  EXPECT_TRUE(got.key.ctrl_break);
}

TEST(KeyDecoder, EveryBeginningOfASequenceWaitsForMore) {
  for (const KeySequence& entry : kKeySequences) {
    const std::string whole = entry.bytes;
    // From the lone Esc up to one byte short of the whole: an entry of 6 bytes gives 5 prefixes.
    // This can hold only while no entry begins another, which TheTableIsUnambiguous checks.
    for (size_t n = 1; n < whole.size(); ++n) {
      EXPECT_EQ(Decode(whole.substr(0, n)).status, DecodeStatus::kNeedMore)
          << "prefix of length " << n << " of entry for scan " << int(entry.scan);
    }
  }
  // UTF-8 waits in the same way: C3 promises one more byte, and E2 94 still lacks the last of
  // three.
  EXPECT_EQ(Decode("\xc3").status, DecodeStatus::kNeedMore);
  EXPECT_EQ(Decode("\xe2\x94").status, DecodeStatus::kNeedMore);
}

// The same byte with stalled false must wait, because it may begin a sequence. Only the stall
// turns it into code 27.
TEST(KeyDecoder, ALoneEscThatStallsIsTheEscKey) {
  const DecodedKey got = Decode("\x1b", true);
  ASSERT_EQ(got.status, DecodeStatus::kKey);
  EXPECT_EQ(got.length, 1u);
  EXPECT_EQ(got.key.code, 27);
  EXPECT_EQ(got.key.scan, 0);
}

// The second Esc settles the first without a stall. A length of 1 leaves the second in the buffer,
// where it may yet begin a sequence of its own.
TEST(KeyDecoder, EscPressedTwiceIsEscThenEsc) {
  const DecodedKey got = Decode("\x1b\x1b");
  ASSERT_EQ(got.status, DecodeStatus::kKey);
  EXPECT_EQ(got.length, 1u);
  EXPECT_EQ(got.key.code, 27);
}

struct DropCase {
  const char* name;
  std::string bytes;
  bool stalled;
  // How many bytes must go. The "x" that ends many of the inputs is not counted, so dropping too
  // much shows as a length one too great.
  size_t dropped;
};

// A control sequence is dropped up to its final byte: "\x1b[1;6D" is 6 bytes and the "x" after it
// stays. When a control byte breaks the sequence, only the 4 bytes before it go, and the 01 is
// left to be read as a key.
TEST(KeyDecoder, UnknownInputIsDroppedWholeAndNothingMore) {
  const std::vector<DropCase> cases = {
      {"xterm Shift-Ctrl-Left", "\x1b[1;6Dx", false, 6},
      {"bracketed paste start", "\x1b[200~x", false, 6},
      {"focus in", "\x1b[Ix", false, 3},
      {"a control sequence broken by a control byte", "\x1b[12\x01", false, 4},
      {"keypad key without a PC code", "\x1bOMx", false, 3},
      {"Esc and a byte no sequence has", "\x1b!x", false, 2},
      {"a sequence cut short", "\x1b[1;5", true, 5},
      {"Esc O cut short", "\x1bO", true, 2},
      {"a character without a code page 437 byte", "\xe2\x82\xacx", false, 3},
      {"an overlong form", "\xe0\x80\xaf", false, 3},
      {"a surrogate", "\xed\xa0\x80", false, 3},
      {"a C1 control as Latin-1", "\x9b", false, 1},
  };
  for (const DropCase& c : cases) {
    const DecodedKey got = Decode(c.bytes, c.stalled);
    EXPECT_EQ(got.status, DecodeStatus::kUnknown) << c.name;
    EXPECT_EQ(got.length, c.dropped) << c.name;
  }
}

// A terminal without UTF-8 sends Latin-1: its accented letters look like the first byte of a
// UTF-8 character, and count as Latin-1 once nothing follows or what follows cannot continue.
TEST(KeyDecoder, ByteThatBeginsNoUtf8CharacterIsLatin1) {
  // The codes are those of code page 437, not the Latin-1 bytes themselves: E9 becomes 82, the
  // same code that e acute gives when it comes as UTF-8.
  const std::vector<KeyCase> cases = {
      {"e acute, nothing follows", "\xe9", 0x82, 0},
      {"A diaeresis, nothing follows", "\xc4", 0x8E, 0},
      {"e acute, then a letter", "\xe9x", 0x82, 0},
      {"o acute, which leads a 4-byte form, nothing follows", "\xf3", 0xA2, 0},
      {"no-break space, which leads nothing", "\xa0", 0xFF, 0},
  };
  for (const KeyCase& k : cases) {
    // Stalled, since E9 alone could still be the first of three UTF-8 bytes. In the row with a
    // letter after it, the length of 1 keeps that letter for the next call.
    const DecodedKey got = Decode(k.bytes, true);
    ASSERT_EQ(got.status, DecodeStatus::kKey) << k.name;
    EXPECT_EQ(got.length, 1u) << k.name;
    EXPECT_EQ(got.key.code, k.code) << k.name;
  }
}

TEST(KeyDecoder, TheTableIsUnambiguous) {
  const std::span<const KeySequence> table(kKeySequences);
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string a = table[i].bytes;
    // An entry of Esc alone would begin all the others and end each of them at its first byte.
    ASSERT_GE(a.size(), 2u);
    EXPECT_EQ(a[0], '\x1b');
    for (size_t j = 0; j < table.size(); ++j) {
      if (i == j) continue;
      const std::string b = table[j].bytes;
      // Zero only if b starts with all of a; a shorter b compares unequal. Both orders of a pair
      // are visited, and two equal entries fail as well, since each begins the other.
      EXPECT_NE(b.compare(0, a.size(), a), 0) << "entry " << i << " begins entry " << j;
    }
  }
}

// A sequence may join if it starts with Esc, begins no entry and is begun by none. Sharing a part
// is allowed: "\x1b[5$" parts from PgUp's "\x1b[5~" only at the last byte.
TEST(KeyDecoder, TerminfoSequencesJoinOnlyWhenTheyKeepTheTableUnambiguous) {
  const std::span<const KeySequence> table(kKeySequences);
  EXPECT_TRUE(FitsKeyTable(table, "\x1b[99~"));
  EXPECT_TRUE(FitsKeyTable(table, "\x1b[5$"));
  EXPECT_FALSE(FitsKeyTable(table, "\x1b[A"));     // already there
  EXPECT_FALSE(FitsKeyTable(table, "\x1b[1;5"));   // the beginning of an entry
  EXPECT_FALSE(FitsKeyTable(table, "\x1bOPx"));    // an entry begins it
  EXPECT_FALSE(FitsKeyTable(table, "\x7f"));       // no Esc: a key of its own already
  EXPECT_FALSE(FitsKeyTable(table, "\x1b"));

  // A table completed that way decodes the new sequence.
  std::vector<KeySequence> completed(table.begin(), table.end());
  // Added to a copy, so the built-in table that the other tests read stays as it was. 73 is the
  // scan that PgUp has in the key list.
  completed.push_back(KeySequence{"\x1b[5$", 0, 73});
  const std::string bytes = "\x1b[5$";
  const DecodedKey got = DecodeKey(completed, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
  ASSERT_EQ(got.status, DecodeStatus::kKey);
  EXPECT_EQ(got.key.scan, 73);
}

// Esc is no entry of the table, so its waiting and its stall must work without one.
TEST(KeyDecoder, AnEmptyTableStillReadsALoneEsc) {
  const uint8_t esc = 0x1B;
  EXPECT_EQ(DecodeKey(std::span<const KeySequence>(), &esc, 1, false).status, DecodeStatus::kNeedMore);
  const DecodedKey got = DecodeKey(std::span<const KeySequence>(), &esc, 1, true);
  ASSERT_EQ(got.status, DecodeStatus::kKey);
  EXPECT_EQ(got.key.code, 27);
}

}  // namespace
