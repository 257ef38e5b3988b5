// What zempo-dump sends to a terminal: raw bytes and ISO 2709 refused there unless --force (the
// built program under a pseudo-terminal), and in every other encoding no character that steers
// a terminal: C0 controls as glyphs (as before), C1 and bidirectional controls as U+FFFD in
// the listing and as \u escapes in JSON, the same text once decoded.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "charset/utf8.h"
#include "dump/text_encoding.h"
#include "dump_test_util.h"
#include "support/isis_writer.h"

namespace {

const std::string kDump = ZEMPORAL_DUMP_PATH;

// The program with its standard output, input and error on a pseudo-terminal: its exit status
// on the first line, then everything the terminal received.
ShellResult RunOnTerminal(const TempDir& dir, const std::vector<std::string>& args) {
  std::ofstream(dir.File("on_terminal.py")) << "import os, pty, sys\n"
                                       "pid, fd = pty.fork()\n"
                                       "if pid == 0:\n"
                                       "    os.execv(sys.argv[1], sys.argv[1:])\n"
                                       "out = b''\n"
                                       "while True:\n"
                                       "    try:\n"
                                       "        d = os.read(fd, 65536)\n"
                                       "    except OSError:\n"
                                       "        break\n"
                                       "    if not d:\n"
                                       "        break\n"
                                       "    out += d\n"
                                       "_, status = os.waitpid(pid, 0)\n"
                                       "sys.stdout.write('%d\\n' % os.waitstatus_to_exitcode(status))\n"
                                       "sys.stdout.flush()\n"
                                       "sys.stdout.buffer.write(out)\n";
  std::string command = "python3 " + ShellQuote(dir.File("on_terminal.py")) + " " + ShellQuote(kDump);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  return RunShell(command);
}

int StatusOf(const ShellResult& run) { return std::stoi(run.out.substr(0, run.out.find('\n'))); }

// A record of what a hostile catalogue holds: an OSC title, a clipboard write, a screen clear,
// CSI as the C1 byte 9Bh (Latin-1) and as UTF-8, bidi overrides in UTF-8.
std::string HostileDatabase(const TempDir& dir) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "\x1b]0;owned\x07\x1b]52;c;aGk=\x07\x1b[2J"},
                                      {20, "a\x9b" "31mred\x85" "b"},
                                      {30, "\xc2\x9b" "31m \xe2\x80\xae" "evil\xe2\x80\xac \xe2\x81\xa6x\xe2\x81\xa9 \xe2\x80\x8f\xd8\x9c"},
                                      {40, "rl\xfd\xfemarks"}}});
  return WriteFixture(fx, dir.path(), "HOSTILE");
}

TEST(TerminalSafety, RawBytesAndIso2709AreRefusedOnATerminalUnlessForced) {
  TempDir dir;
  const std::string db = HostileDatabase(dir);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-e", "raw", db},
                                               {"-f", "jsonl", "-e", "raw", db},
                                               {"-f", "iso2709", db},
                                               {"--iso-lines", "-e", "utf8", db}}) {
    const ShellResult refused = RunOnTerminal(dir, args);
    EXPECT_EQ(StatusOf(refused), 1) << ::testing::PrintToString(args) << refused.out;
    EXPECT_NE(refused.out.find("zempo-dump: the standard output is a terminal, and "), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("give --force"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("evil"), std::string::npos) << refused.out;
    std::vector<std::string> forced = args;
    forced.insert(forced.begin(), "--force");
    const ShellResult written = RunOnTerminal(dir, forced);
    EXPECT_EQ(StatusOf(written), 0) << written.out;
    EXPECT_NE(written.out.find("evil"), std::string::npos) << ::testing::PrintToString(forced) << written.out;
  }
  // Every other encoding goes to a terminal as it is, and sends it nothing to obey.
  for (const char* encoding : {"cp437", "latin1", "utf8", "CP1256"}) {
    const ShellResult shown = RunOnTerminal(dir, {"-e", encoding, db});
    EXPECT_EQ(StatusOf(shown), 0) << encoding << shown.out;
    EXPECT_NE(shown.out.find("evil"), std::string::npos);
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << encoding;
  }
  // Raw into a pipe or a file is what raw is for.
  const ShellResult piped = RunShell(ShellQuote(kDump) + " -e raw " + ShellQuote(db) + " | tr -dc '\\033' | wc -c");
  EXPECT_EQ(piped.out, "3\n");  // the three escape sequences, as they are
}

// No C0 control but the line end, no DEL, no C1 control, no bidirectional control, and
// well-formed UTF-8: "" or what is wrong.
std::string SteeringIn(const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(bytes + i, text.size() - i);
    if (!c.well_formed) return "ill-formed UTF-8 at byte " + std::to_string(i);
    if ((c.code_point < 0x20 && c.code_point != '\n') || c.code_point == 0x7F || SteersTerminal(c.code_point)) {
      return "U+" + std::to_string(c.code_point) + " at byte " + std::to_string(i);
    }
    i += c.length;
  }
  return "";
}

TEST(TerminalSafety, TheListingShowsStandInsAndJsonEscapes) {
  TempDir dir;
  const std::string db = HostileDatabase(dir);
  struct Case {
    const char* encoding;
    std::vector<std::string> listing;  // found in the listing
    std::vector<std::string> json;     // found in the JSON Lines
  } cases[] = {
      {"latin1", {"a\uFFFD31mred\uFFFDb.", "\u2190]0;owned\u2022"}, {R"("a\u009b31mred\u0085b")", R"("\u001b]0;owned\u0007)"}},
      {"utf8",
       {"\uFFFD31m \uFFFDevil\uFFFD \uFFFDx\uFFFD \uFFFD\uFFFD.", "a\uFFFD31mred\uFFFDb."},
       {R"("\u009b31m \u202eevil\u202c \u2066x\u2069 \u200f\u061c")"}},
      {"CP1256", {"rl\uFFFD\uFFFDmarks."}, {R"("rl\u200e\u200fmarks")"}},
      {"cp437", {"a\u00A231mred\u00E0b."}, {"\"a\u00A231mred\u00E0b\""}},  // 9Bh and 85h are letters there
  };
  for (const Case& c : cases) {
    const DumpResult listing = RunDumpInProcess({"-e", c.encoding, db});
    const DumpResult json = RunDumpInProcess({"-f", "jsonl", "-e", c.encoding, db});
    ASSERT_EQ(listing.code, 0) << listing.err;
    EXPECT_EQ(SteeringIn(listing.out), "") << c.encoding;
    EXPECT_EQ(SteeringIn(json.out.substr(0, json.out.size() - 1)), "") << c.encoding;
    for (const std::string& piece : c.listing) EXPECT_NE(listing.out.find(piece), std::string::npos) << c.encoding << ": " << piece << "\n" << listing.out;
    for (const std::string& piece : c.json) EXPECT_NE(json.out.find(piece), std::string::npos) << c.encoding << ": " << piece << "\n" << json.out;
  }
  // The escapes decode to the text itself: Python reads every field as the raw bytes decoded.
  const std::string raw = dir.Write("raw.jsonl", RunDumpInProcess({"-f", "jsonl", "-e", "raw", db}).out);
  for (const auto& [encoding, codec] : {std::pair{"latin1", "latin-1"}, std::pair{"utf8", "utf-8"}, std::pair{"CP1256", "cp1256"}}) {
    const std::string ours = dir.Write("ours.jsonl", RunDumpInProcess({"-f", "jsonl", "-e", encoding, db}).out);
    const ShellResult check = RunShell(
        "python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).read())[\"fields\"]; "
        "o=json.loads(open(sys.argv[2],encoding=\"utf-8\").read())[\"fields\"]; "
        "print(all(bytes(map(ord,a[1])).decode(sys.argv[3],\"replace\")==b[1] for a,b in zip(r,o)) and len(r)==len(o))' " +
        raw + " " + ours + " " + codec);
    EXPECT_EQ(check.out, "True\n") << encoding;
  }
  // ISO 2709 is an exchange format: the characters themselves.
  const DumpResult iso = RunDumpInProcess({"-f", "iso2709", "-e", "utf8", db});
  EXPECT_NE(iso.out.find("\xe2\x80\xae" "evil"), std::string::npos);
}

TEST(TerminalSafety, EveryRealDatabaseInEveryEncodingIsSafeToShow) {
  for (const std::string& base : RealDatabases()) {
    for (const char* encoding : {"cp437", "cp850", "cp1252", "latin1", "ISO-8859-2", "utf8"}) {
      for (const char* format : {"listing", "jsonl"}) {
        const DumpResult run = RunDumpInProcess({"-f", format, "-e", encoding, base});
        EXPECT_EQ(SteeringIn(run.out), "") << ShortName(base) << " " << encoding << " " << format;
      }
    }
  }
}

}  // namespace
