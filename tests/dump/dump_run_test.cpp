// zempo-dump run in-process: on every real database the JSON Lines parse (with Python's
// parser) and hold the browser's records, and the listing is byte for byte what the browser
// writes to its console; every encoding agrees with Python's decoders; ranges, statuses,
// --active-only, wrong command lines and damaged databases.
#include "dump/dump_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dump/iso2709_format.h"
#include "dump/jsonl_format.h"
#include "dump_test_util.h"
#include "isis/database_name.h"
#include "isis/record_reader.h"
#include "support/isis_writer.h"
#include "support/program_runner.h"

namespace {

const std::string kChecker = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/dump/check_jsonl.py";

struct SummaryRecord {
  int32_t mfn = 0;
  std::string status;
  int32_t leader_mfn = 0;
  std::vector<std::pair<int16_t, std::string>> fields;
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Raw JSON Lines dumps, parsed by Python in one run; fails the test when Python finds a fault.
std::vector<std::vector<SummaryRecord>> ParseWithPython(const std::vector<std::string>& dumps) {
  TempDir dir;
  std::string command = "python3 " + kChecker + " summary";
  for (size_t n = 0; n < dumps.size(); ++n) command += " " + dir.Write(std::to_string(n) + ".jsonl", dumps[n]);
  const ShellResult python = RunShell(command);
  EXPECT_EQ(python.status, 0) << "python3 rejected a dump";
  std::vector<std::vector<SummaryRecord>> files;
  std::istringstream lines(python.out);
  std::string kind;
  while (lines >> kind) {
    if (kind == "D") {
      size_t n;
      lines >> n;
      files.emplace_back();
    } else if (kind == "R") {
      SummaryRecord r;
      size_t count;
      lines >> r.mfn >> r.status >> r.leader_mfn >> count;
      files.back().push_back(r);
    } else {
      int tag;
      std::string hex;
      lines >> tag >> hex;
      files.back().back().fields.emplace_back(static_cast<int16_t>(tag), FromHex(hex));
    }
  }
  files.resize(dumps.size());
  return files;
}


std::vector<int32_t> StatusLineMfns(const std::string& listing) {
  std::vector<int32_t> mfns;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("--- MFN ", 0) == 0) mfns.push_back(std::stoi(line.substr(8)));
  }
  return mfns;
}

std::string WithoutStatusLines(const std::string& listing) {
  std::string kept;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("--- MFN ", 0) != 0) kept += line + "\n";
  }
  return kept;
}

struct OpenedDatabase {
  std::unique_ptr<DatabaseHandle> db = std::make_unique<DatabaseHandle>();
  explicit OpenedDatabase(const std::string& base) {
    ShortText directory, name;
    SplitDatabaseArgument(MakeText(base), &directory, &name);
    OpenDatabase(directory, name, *db);
  }
  ~OpenedDatabase() { CloseDatabase(*db); }
};

TEST(DumpRealDatabases, JsonLinesParseAndHoldTheBrowsersRecords) {
  const std::vector<std::string> bases = RealDatabases();
  std::vector<std::string> dumps;
  for (const std::string& base : bases) {
    const DumpResult run = RunDumpInProcess({"--format=jsonl", "--encoding=raw", base});
    ASSERT_EQ(run.code, 0) << ShortName(base) << run.err;
    dumps.push_back(run.out);
  }
  const std::vector<std::vector<SummaryRecord>> parsed = ParseWithPython(dumps);
  for (size_t n = 0; n < bases.size(); ++n) {
    const std::string& base = bases[n];
    const std::vector<SummaryRecord>& records = parsed[n];
    OpenedDatabase opened(base);
    DatabaseHandle& db = *opened.db;
    ASSERT_EQ(records.size(), static_cast<size_t>(std::max(NextMfn(db) - 1, 0))) << ShortName(base);
    for (size_t k = 0; k < records.size(); ++k) {
      const SummaryRecord& r = records[k];
      const std::string where = ShortName(base) + " MFN " + std::to_string(k + 1);
      ASSERT_EQ(r.mfn, static_cast<int32_t>(k + 1)) << where;  // every MFN once, in order
      ReadRecord(r.mfn, false, db);
      EXPECT_EQ(r.status, JsonStatusWord(CurrentStatus(db))) << where;
      EXPECT_EQ(r.leader_mfn, db.Leader.Mfn) << where;
      ASSERT_GE(r.fields.size(), FieldCount(db)) << where;
      size_t data = 0;
      for (const auto& field : r.fields) data += field.second.size();
      // Within the browser's table the field texts are its first 255 bytes; past the table's
      // 8000 bytes the table holds less, never something else.
      const bool fits = r.fields.size() <= kMaxDirectoryEntries && data <= kFieldDataSize;
      for (int i = 1; i <= FieldCount(db); ++i) {
        const auto& [tag, text] = r.fields[static_cast<size_t>(i - 1)];
        EXPECT_EQ(tag, db.Fields.Entries[i - 1].Tag) << where;
        const std::string shown = ToString(FieldText(static_cast<uint8_t>(i), db));
        if (fits) {
          EXPECT_EQ(text.substr(0, 255), shown) << where << " field " << i;
        } else {
          EXPECT_EQ(text.substr(0, shown.size()), shown) << where << " field " << i;
        }
      }
    }
  }
}

TEST(DumpRealDatabases, TheListingIsWhatTheBrowserWritesToItsConsole) {
  for (const std::string& base : RealDatabases()) {
    int32_t last = 0;
    {
      OpenedDatabase opened(base);
      last = NextMfn(*opened.db) - 1;
    }
    const DumpResult run = RunDumpInProcess({"--encoding", "raw", base});
    ASSERT_EQ(run.code, 0) << ShortName(base) << run.err;
    std::vector<int32_t> expected_mfns;
    for (int32_t m = 1; m <= last; ++m) expected_mfns.push_back(m);
    EXPECT_EQ(StatusLineMfns(run.out), expected_mfns) << ShortName(base);

    // The browser from MFN 1, Enter after Enter until it steps past the last record.
    ScriptedHost host(TypedKeys(std::string(static_cast<size_t>(std::max(last, 1)), '\r') + "x"));
    const ProgramRun browser = RunScripted({base, "1"}, host);
    ASSERT_EQ(browser.exit_code, 0) << ShortName(base);
    std::string console = host.plain_text();
    std::string lines;
    for (size_t i = 0; i < console.size(); ++i) {
      if (console[i] == '\r' && i + 1 < console.size() && console[i + 1] == '\n') continue;
      lines += console[i];
    }
    EXPECT_EQ(WithoutStatusLines(run.out), lines) << ShortName(base);
  }
}

// The Linux databases pad their leaders to 20 bytes; read in that layout they hold the same
// records as their Windows twins, so their whole fields come out the same.
TEST(DumpRealDatabases, PaddedLeadersGiveTheirTwinsRecords) {
  const auto lines = [](const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  };
  for (const char* format : {"jsonl", "listing"}) {
    EXPECT_EQ(RunDumpInProcess({"-f", format, TestDataPath("abcd-linux/marc/marc")}).out,
              RunDumpInProcess({"-f", format, TestDataPath("abcd/marc/marc")}).out)
        << format;
  }
  const std::vector<std::string> linux_biblo = lines(RunDumpInProcess({"-f", "jsonl", TestDataPath("abcd-linux/biblo/biblo")}).out);
  const std::vector<std::string> windows_biblo = lines(RunDumpInProcess({"-f", "jsonl", TestDataPath("abcd/biblo/biblo")}).out);
  size_t same = 0;
  for (size_t i = 0; i < std::min(linux_biblo.size(), windows_biblo.size()); ++i) same += linux_biblo[i] == windows_biblo[i];
  EXPECT_GE(same, 201u);
}

// Python's own decoders say what every field and every listing line must become.
TEST(DumpEncodings, EveryCodePageAgreesWithPythonsDecoders) {
  const char* const kDatabases[] = {"biblio-isis/winisis/BIBL", "abcd/unicode/unicode", "abcd/marc/marc", "abcd/biblo/biblo"};
  const std::pair<const char*, const char*> kEncodings[] = {
      {"cp437", "cp437"}, {"cp850", "cp850"}, {"cp860", "cp860"}, {"cp1252", "cp1252"},
      {"latin1", "latin-1"}, {"utf8", "utf-8"},
  };
  for (const char* name : kDatabases) {
    const std::string base = TestDataPath(name);
    TempDir dir;
    std::string command = "python3 " + kChecker + " decode " +
                          dir.Write("raw.jsonl", RunDumpInProcess({"-f", "jsonl", "-e", "raw", base}).out) + " " +
                          dir.Write("raw.txt", RunDumpInProcess({"-e", "raw", base}).out);
    for (const auto& [encoding, codec] : kEncodings) {
      const DumpResult json = RunDumpInProcess({"-f", "jsonl", "-e", encoding, base});
      const DumpResult listing = RunDumpInProcess({"-e", encoding, base});
      ASSERT_EQ(json.code, 0);
      ASSERT_EQ(listing.code, 0);
      command += " " + dir.Write(std::string(encoding) + ".jsonl", json.out) + " " +
                 dir.Write(std::string(encoding) + ".txt", listing.out) + " " + codec;
    }
    // The real databases hold no control bytes, so each listing is the raw one decoded.
    const ShellResult python = RunShell(command);
    EXPECT_EQ(python.status, 0) << name;
    EXPECT_EQ(python.out.rfind("ok ", 0), 0u) << python.out;
  }
}

// The UTF-8 listing cuts its lines between characters: the only U+FFFD left are the data's own
// ill-formed pieces within the listed 255 bytes a group (five; a cut between bytes made 47).
TEST(DumpEncodings, Utf8ListingCutsNoCharacter) {
  const std::string unicode = TestDataPath("abcd/unicode/unicode");
  const auto count = [](const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("\uFFFD"); at != std::string::npos; at = text.find("\uFFFD", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(RunDumpInProcess({"-e", "utf8", unicode}).out), 5u);
}

TEST(DumpEncodings, WhatTheyMakeOfAccentedLetters) {
  const std::string bibl = TestDataPath("biblio-isis/winisis/BIBL");
  // é is 82h in this DOS database.
  EXPECT_NE(RunDumpInProcess({bibl, "1", "1"}).out.find("^bAndré."), std::string::npos);
  EXPECT_NE(RunDumpInProcess({"-f", "jsonl", bibl, "1", "1"}).out.find("\"^aHaynal^bAndré\""), std::string::npos);
  // Not UTF-8: the byte is replaced, not dropped and not passed on.
  EXPECT_NE(RunDumpInProcess({"-e", "utf8", bibl, "1", "1"}).out.find("^bAndr\uFFFD."), std::string::npos);
  EXPECT_NE(RunDumpInProcess({"-e", "raw", bibl, "1", "1"}).out.find("^bAndr\x82."), std::string::npos);
  EXPECT_NE(RunDumpInProcess({"-f", "jsonl", "-e", "raw", bibl, "1", "1"}).out.find("Andr\\u0082"), std::string::npos);
  // The UTF-8 database: its own letters with utf8, two code page letters a byte otherwise.
  const std::string unicode = TestDataPath("abcd/unicode/unicode");
  EXPECT_NE(RunDumpInProcess({"-e", "utf8", unicode, "1", "1"}).out.find("  4: سلام."), std::string::npos);
  EXPECT_NE(RunDumpInProcess({"-e", "cp1252", unicode, "1", "1"}).out.find("  4: Ø³Ù„Ø§Ù…."), std::string::npos);
}

IsisFixture StatusFixture() {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "a"}, {10, "b\"q"}}});
  AddRecord(fx, {.mfn = 2, .fields = {{20, "gone"}}, .leader_status = 1});
  SetPointer(fx, 3, -2048);
  SetPointer(fx, 4, 0);
  AddRecord(fx, {.mfn = 5, .fields = {}});
  return fx;
}

TEST(DumpStatuses, EveryStatusHasItsLine) {
  TempDir dir;
  const std::string base = WriteFixture(StatusFixture(), dir.path(), "ST");
  EXPECT_EQ(RunDumpInProcess({base}).out,
            "--- MFN 1 ativo\nMFN : 1.\n  10: a; b\"q.\n"
            "--- MFN 2 inativo\nMFN : 2.\n  20: gone.\n"
            "--- MFN 3 apagado\n"
            "--- MFN 4 ausente\n"
            "--- MFN 5 ativo\nMFN : 5.\n");
  EXPECT_EQ(RunDumpInProcess({"-f", "jsonl", base}).out,
            "{\"mfn\":1,\"status\":\"active\",\"leader_mfn\":1,\"fields\":[[10,\"a\"],[10,\"b\\\"q\"]]}\n"
            "{\"mfn\":2,\"status\":\"deleted\",\"leader_mfn\":2,\"fields\":[[20,\"gone\"]]}\n"
            "{\"mfn\":3,\"status\":\"physically-deleted\",\"leader_mfn\":3,\"fields\":[]}\n"
            "{\"mfn\":4,\"status\":\"absent\",\"leader_mfn\":4,\"fields\":[]}\n"
            "{\"mfn\":5,\"status\":\"active\",\"leader_mfn\":5,\"fields\":[]}\n");
  EXPECT_EQ(RunDumpInProcess({"--active-only", base}).out, "--- MFN 1 ativo\nMFN : 1.\n  10: a; b\"q.\n--- MFN 5 ativo\nMFN : 5.\n");
  EXPECT_EQ(StatusLineMfns(RunDumpInProcess({"-a", "-f", "listing", base, "2", "5"}).out), (std::vector<int32_t>{5}));
}

TEST(DumpStatuses, ActiveOnlyLeavesOutTheDeletedRecordsOfARealDatabase) {
  const std::string servers = TestDataPath("abcd/servers/servers");
  const auto parsed = ParseWithPython({RunDumpInProcess({"-f", "jsonl", "-e", "raw", servers}).out,
                                       RunDumpInProcess({"-a", "-f", "jsonl", "-e", "raw", servers}).out});
  const std::vector<SummaryRecord>& all = parsed[0];
  const std::vector<SummaryRecord>& active = parsed[1];
  std::vector<int32_t> expected, got;
  for (const SummaryRecord& r : all) if (r.status == "active") expected.push_back(r.mfn);
  for (const SummaryRecord& r : active) got.push_back(r.mfn);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(all.size() - active.size(), 6u);  // its six logically deleted records
}

TEST(DumpRanges, TheRangeIsCutToTheValidMfns) {
  const std::string bibl = TestDataPath("biblio-isis/winisis/BIBL");  // MFNs 1 to 5
  struct Case {
    std::vector<std::string> range;
    std::vector<int32_t> mfns;
  } cases[] = {
      {{}, {1, 2, 3, 4, 5}},
      {{"2"}, {2, 3, 4, 5}},
      {{"2", "3"}, {2, 3}},
      {{"5", "5"}, {5}},
      {{"3", "99"}, {3, 4, 5}},
      {{"6"}, {}},            // past the end
      {{"100", "200"}, {}},
      {{"4", "2"}, {}},       // TO below FROM
      {{"0", "2"}, {1, 2}},   // below 1: from 1
      {{"-3", "2"}, {1, 2}},
      {{"-3", "-1"}, {}},
      {{"1", "0"}, {}},
      {{"$2", "$3"}, {2, 3}},  // hexadecimal, as zempo reads its MFN
      {{"-2147483648", "2147483647"}, {1, 2, 3, 4, 5}},
  };
  std::vector<std::string> dumps;
  for (const Case& c : cases) {
    std::vector<std::string> args{bibl};
    args.insert(args.end(), c.range.begin(), c.range.end());
    const DumpResult listing = RunDumpInProcess(args);
    EXPECT_EQ(listing.code, 0);
    EXPECT_EQ(StatusLineMfns(listing.out), c.mfns) << ::testing::PrintToString(c.range);
    args.insert(args.begin(), {"--format=jsonl", "-e", "raw"});
    dumps.push_back(RunDumpInProcess(args).out);
  }
  const std::vector<std::vector<SummaryRecord>> parsed = ParseWithPython(dumps);
  for (size_t n = 0; n < dumps.size(); ++n) {
    std::vector<int32_t> mfns;
    for (const SummaryRecord& r : parsed[n]) mfns.push_back(r.mfn);
    EXPECT_EQ(mfns, cases[n].mfns) << ::testing::PrintToString(cases[n].range);
  }
}

// A text with a limit takes that many bytes and then acts as a reader that went away: the run
// ends quietly after the record that reached it, and what it holds is the start of the whole.
TEST(DumpRanges, ALimitedTextEndsTheRunAsAReaderThatWentAway) {
  const std::string bibl = TestDataPath("biblio-isis/winisis/BIBL");
  const DumpResult whole = RunDumpInProcess({bibl});
  ASSERT_EQ(whole.code, 0);
  for (size_t limit : {size_t{0}, size_t{1}, whole.out.size() / 2, whole.out.size(), whole.out.size() + 1}) {
    std::string text;
    OutputBuffer out;
    OpenOutputToText(&out, &text);
    out.text_limit = limit;
    std::ostringstream err;
    EXPECT_EQ(RunDump({bibl}, out, err), 0) << limit;
    EXPECT_EQ(err.str(), "") << limit;
    EXPECT_EQ(text, whole.out.substr(0, limit)) << limit;
    EXPECT_EQ(out.closed, limit < whole.out.size()) << limit;
  }
}

// The writers size a record by the field bytes its reading counted; a record put together by
// hand says none, and is sized by its fields all the same: written into a buffer with less room
// left than its text takes (the sanitizer build sees any write past the buffer), it is what the
// same record that says its bytes writes into an empty one.
TEST(DumpWriters, AHandMadeRecordIsSizedByItsFields) {
  TextEncoder encoder;
  ASSERT_EQ(OpenTextEncoder(DumpEncoding::kCp437, &encoder), 0);
  std::vector<uint8_t> bytes(20000, 'a');
  bytes[100] = '"';
  bytes[200] = 0x82;
  bytes.resize(bytes.size() + kEncodeSlack, 0);  // readable past the field, as the windows are
  const std::vector<std::function<void(const WholeRecord&, OutputBuffer&)>> writers = {
      [&](const WholeRecord& r, OutputBuffer& out) { PutJsonRecord(1, r, encoder, false, out); },
      [&](const WholeRecord& r, OutputBuffer& out) { PutJsonRecord(1, r, encoder, true, out); },
      [&](const WholeRecord& r, OutputBuffer& out) { PutIsoRecord(1, 0, r, encoder, false, nullptr, out); },
  };
  for (size_t n = 0; n < writers.size(); ++n) {
    WholeRecord record;
    record.status = 0;
    record.leader_mfn = 1;
    // Shorter than the 9999 bytes ISO 2709 takes, longer than the room left.
    record.fields.push_back(WholeField{200, bytes.data(), 9000});
    record.fields.push_back(WholeField{245, bytes.data() + 19990, 10});
    record.field_bytes = 9010;
    std::string expected;
    OutputBuffer fresh;
    OpenOutputToText(&fresh, &expected, kMinOutputBufferSize);
    writers[n](record, fresh);
    FlushOutput(fresh);
    record.field_bytes = 0;
    std::string text;
    OutputBuffer out;
    OpenOutputToText(&out, &text, kMinOutputBufferSize);
    const std::string filler(kMinOutputBufferSize - 300, 'f');
    PutBytes(out, filler.data(), filler.size());
    writers[n](record, out);
    FlushOutput(out);
    EXPECT_GT(expected.size(), 9000u) << n;
    EXPECT_EQ(text, filler + expected) << n;
  }
}

TEST(DumpCommandLine, WrongCommandLinesEndWithCode1) {
  const std::string bibl = TestDataPath("biblio-isis/winisis/BIBL");
  const std::vector<std::string> cases[] = {
      {},
      {"--format"},
      {"--format=xml", bibl},
      {"-e", "ebcdic", bibl},
      {"--encoding=utf-16", bibl},  // UTF-8 is taken by either spelling; UTF-16 is no code page
      {"--bogus", bibl},
      {"--active-only=yes", bibl},
      {bibl, "one"},
      {bibl, "1", "two"},
      {bibl, "1", "2", "3"},
      {bibl, "99999999999"},
      {"-j", "0", bibl},
      {"--jobs=65", bibl},
      {"-j", "many", bibl},
      {"--format=\x1b[2J\x07", bibl},  // shown, not obeyed
  };
  for (const auto& args : cases) {
    const DumpResult run = RunDumpInProcess(args);
    EXPECT_EQ(run.code, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(run.out, "") << ::testing::PrintToString(args);
    EXPECT_EQ(run.err.rfind("zempo-dump: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find_first_of("\x1b\x07"), std::string::npos) << run.err;
  }
  // Named as for zempo: "\" between directories, names in any case.
  EXPECT_EQ(RunDumpInProcess({TestDataPath("biblio-isis") + "\\WINISIS\\bibl"}).out,
            RunDumpInProcess({TestDataPath("biblio-isis/winisis/BIBL")}).out);
  EXPECT_NE(RunDumpInProcess({TestDataPath("biblio-isis") + "\\WINISIS\\bibl"}).out, "");
  // "--" ends the options: a database may begin with "-".
  TempDir dir;
  const std::string base = WriteFixture(StatusFixture(), dir.path(), "-st");
  ScopedChdir here(dir.path());
  EXPECT_EQ(StatusLineMfns(RunDumpInProcess({"--", "-st", "1", "2"}).out), (std::vector<int32_t>{1, 2}));
}

TEST(DumpCommandLine, NamesAsPosixUsersTypeThem) {
  TempDir dir;
  WriteFixture(StatusFixture(), dir.path(), "CDS");
  const std::string& d = dir.path();
  const DumpResult plain = RunDumpInProcess({d + "\\CDS"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  ASSERT_NE(plain.out, "");
  for (const std::string& argument : {d + "/CDS", d + "/CDS.mst", d + "/cds.MST", d + "/CDS.XRF"}) {
    const DumpResult run = RunDumpInProcess({argument});
    EXPECT_EQ(run.code, 0) << argument << run.err;
    EXPECT_EQ(run.out, plain.out) << argument;
  }
  // Another file's suffix stays part of the name.
  EXPECT_EQ(RunDumpInProcess({d + "/CDS.IFP"}).code, 2);
}

TEST(DumpLayouts, FfiDatabasesListRecordsThatNameTheirOwnMfn) {
  for (const char* stem : {"abcd/dubcore/dubcore", "abcd-linux/dubcore/dubcore"}) {
    SCOPED_TRACE(stem);
    const DumpResult listing = RunDumpInProcess({"-e", "utf8", TestDataPath(stem)});
    ASSERT_EQ(listing.code, 0) << listing.err;
    EXPECT_EQ(listing.err, "");
    const DumpResult jsonl = RunDumpInProcess({"-f", "jsonl", "-e", "raw", TestDataPath(stem)});
    ASSERT_EQ(jsonl.code, 0) << jsonl.err;
    const std::vector<std::vector<SummaryRecord>> parsed = ParseWithPython({jsonl.out});
    ASSERT_GE(parsed[0].size(), 4u);
    for (const SummaryRecord& r : parsed[0]) {
      EXPECT_EQ(r.leader_mfn, r.mfn);
      EXPECT_NE(listing.out.find("MFN : " + std::to_string(r.mfn) + ".\n"), std::string::npos) << r.mfn;
    }
    EXPECT_NE(listing.out.find("  1: titel with amharic \u12A0\u1235\u1218.\n"), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("  7: 2021-10-06T14:38:00Z.\n"), std::string::npos);
  }
}

TEST(DumpLayouts, ALayoutThatCannotBeToldIsSaidAndNothingWritten) {
  IsisFixture fx;
  for (int32_t mfn = 1; mfn <= 8; ++mfn) AddRecord(fx, {.mfn = mfn, .fields = {{10, "campo"}}});
  IsisFiles files = BuildFiles(fx);
  for (size_t at = 64; at < files.mst.size(); ++at) files.mst[at] = static_cast<char>(0x5A ^ (at * 7));
  files.mst[15] = 3;  // MasterType 768
  TempDir dir;
  const std::string base = WriteFiles(files, dir.path(), "CDS");
  for (const char* format : {"listing", "jsonl", "iso2709"}) {
    const DumpResult run = RunDumpInProcess({"-f", format, base});
    EXPECT_EQ(run.code, 100) << format;
    EXPECT_EQ(run.out, "") << format;
    EXPECT_NE(run.err.find("CDS.MST: the layout of its records cannot be told (MasterType 768); nothing is written"),
              std::string::npos)
        << run.err;
  }
}

TEST(DumpCommandLine, HelpAndVersion) {
  const DumpResult help = RunDumpInProcess({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* option : {"--format", "--encoding", "--active-only", "--help", "--version", "FROM", "TO"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(RunDumpInProcess({"-h"}).out, help.out);
  EXPECT_EQ(RunDumpInProcess({"--version"}).out, "zempo-dump (ZEMPORAL) " ZEMPORAL_VERSION "\n");
}

TEST(DumpDamage, DamagedDatabasesEndAsTheBrowserEnds) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "first"}}});
  fx.next_block = 3;
  fx.next_offset = 0;
  AddRecord(fx, {.mfn = 2, .fields = {{10, "second"}}});
  IsisFiles files = BuildFiles(fx);
  files.mst.resize(2 * kBlockSize + 100);  // block 3, where MFN 2 lies, only in part
  const std::string cut = WriteFiles(files, dir.path(), "CUT");
  IsisFiles no_xrf = BuildFiles(fx);
  no_xrf.xrf.clear();
  const std::string empty_xrf = WriteFiles(no_xrf, dir.path(), "NOXRF");

  struct Case {
    std::string base;
    int code;
    std::string first_output;  // what was written before the failure
  } cases[] = {
      {dir.path() + "/MISSING", 2, ""},
      {dir.path() + "/nodir/CUT", 3, ""},
      {cut, 100, "--- MFN 1 ativo\nMFN : 1.\n  10: first.\n"},
      {empty_xrf, 100, ""},
  };
  for (const Case& c : cases) {
    const DumpResult run = RunDumpInProcess({c.base});
    EXPECT_EQ(run.code, c.code) << c.base;
    EXPECT_EQ(run.out, c.first_output) << c.base;
    char report[32];
    std::snprintf(report, sizeof report, "Runtime error %03d at ", c.code);
    EXPECT_EQ(run.err.rfind(report, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("\nzempo-dump: "), std::string::npos) << run.err;
    // Whatever the format.
    EXPECT_EQ(RunDumpInProcess({"-f", "jsonl", c.base}).code, c.code) << c.base;
  }
}

// Only the JSON Lines read a record whole, so only they reach the part block behind the
// browser's 8000 bytes.
TEST(DumpDamage, APartialBlockBeyondTheBrowsersLimitsStopsOnlyTheWholeFields) {
  TempDir dir;
  IsisFixture fx;
  std::vector<FieldSpec> fields;
  for (int i = 0; i < 3; ++i) fields.push_back({.tag = 10, .text = std::string(3000, 'z')});
  AddRecord(fx, {.mfn = 1, .fields = fields});
  IsisFiles files = BuildFiles(fx);
  files.mst.resize(17 * kBlockSize + 100);
  const std::string base = WriteFiles(files, dir.path(), "LONG");
  EXPECT_EQ(RunDumpInProcess({base}).code, 0);
  EXPECT_EQ(RunDumpInProcess({"-f", "jsonl", base}).code, 100);
}

}  // namespace
