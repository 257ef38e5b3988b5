// The MARC 21 rules of one record, through the writer's own calls as another program makes them:
// what a field's text becomes (indicators, subfields, text before the first mark), the leader
// from the tags 3000 + n and the overrides, what is left out and counted, and the same record
// in the three forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dump/marc_record.h"

namespace {

// Field texts with the room past their ends that the writer may read, as the read windows have.
struct TestRecord {
  std::vector<std::string> texts;
  std::vector<WholeField> fields;

  TestRecord(const TestRecord&) = delete;
  TestRecord(std::initializer_list<std::pair<int16_t, std::string>> given)
      : TestRecord(std::vector<std::pair<int16_t, std::string>>(given)) {}
  explicit TestRecord(const std::vector<std::pair<int16_t, std::string>>& given) {
    texts.reserve(given.size());
    for (const auto& [tag, text] : given) {
      // What lies past a field must never matter: letters, which a caret at its end would take as a code.
      texts.push_back(text + std::string(kEncodeSlack, 'q'));
      fields.push_back(WholeField{tag, reinterpret_cast<const uint8_t*>(texts.back().data()),
                                  static_cast<int32_t>(text.size()), 0, false});
    }
  }
};

const TextEncoder& Encoder(DumpEncoding encoding) {
  static TextEncoder encoders[3];
  const size_t k = encoding == DumpEncoding::kCp1252 ? 0 : encoding == DumpEncoding::kRaw ? 1 : 2;
  if (encoders[k].text_length['a'] == 0) {
    EXPECT_EQ(OpenTextEncoder(encoding, &encoders[k]), 0);
  }
  return encoders[k];
}

std::string Write(MarcForm form, const TestRecord& record, RecordStatus status = 0, MarcOptions options = {},
                  DumpNotes* notes = nullptr) {
  if (options.encoder == nullptr) options.encoder = &Encoder(DumpEncoding::kCp1252);
  std::string text;
  AppendMarcRecord(form, 7, status, record.fields, options, notes, &text);
  return text;
}

// The data of the only field of an ISO 2709 record, without its terminator; checks the record's
// frame on the way.
std::string OnlyField(const std::string& iso) {
  if (iso.size() < 24 + 13 + 2) return "no record: " + iso;
  EXPECT_EQ(iso.substr(0, 5), std::to_string(100000 + iso.size()).substr(1));
  EXPECT_EQ(iso.substr(10, 2), "22");
  EXPECT_EQ(iso.substr(12, 5), "00037");
  EXPECT_EQ(iso.substr(20, 4), "4500");
  EXPECT_EQ(iso.back(), '\x1d');
  return iso.substr(37, iso.size() - 37 - 2);
}

// A data field as MARC-in-JSON and MARCXML, made here from its ISO 2709 data, so that the three
// forms are held to one another.
std::string JsonOf(const std::string& tag, const std::string& data) {
  std::string json = "{\"" + tag + "\":{\"ind1\":\"" + data.substr(0, 1) + "\",\"ind2\":\"" + data.substr(1, 1) +
                     "\",\"subfields\":[";
  for (size_t at = data.find('\x1f'); at != std::string::npos;) {
    const size_t next = data.find('\x1f', at + 1);
    if (json.back() == '}') json += ',';
    json += "{\"" + data.substr(at + 1, 1) + "\":\"" + data.substr(at + 2, next - at - 2) + "\"}";
    at = next;
  }
  return json + "]}}";
}
std::string XmlOf(const std::string& tag, const std::string& data) {
  std::string xml = "  <datafield tag=\"" + tag + "\" ind1=\"" + data.substr(0, 1) + "\" ind2=\"" + data.substr(1, 1) + "\">\n";
  for (size_t at = data.find('\x1f'); at != std::string::npos;) {
    const size_t next = data.find('\x1f', at + 1);
    xml += "    <subfield code=\"" + data.substr(at + 1, 1) + "\">" + data.substr(at + 2, next - at - 2) + "</subfield>\n";
    at = next;
  }
  return xml + "  </datafield>\n";
}

TEST(MarcRecord, AFieldsTextBecomesIndicatorsAndSubfields) {
  const struct {
    std::string text;
    std::string data;  // indicators and subfields, 1Fh written as "$"
  } cases[] = {
      {"10^aTitle^cAuthor", "10$aTitle$cAuthor"},
      {"##^aBrasilia^bSaraiva", "  $aBrasilia$bSaraiva"},
      {"0#^aDemocracia", "0 $aDemocracia"},
      {"^d20220307^oabcd", "  $d20220307$oabcd"},      // no indicators at all
      {"A title without marks", "  $aA title without marks"},
      {"##", "  $a##"},                                 // no mark: text, never indicators alone
      {"1^aX", "  $a1$aX"},                             // one character before the mark: text
      {"Rio ^bEditora", "  $aRio $bEditora"},           // several
      {"1A^aX", "  $a1A$aX"},                           // not what an indicator may be
      {"10^AUpper^Bcase", "10$aUpper$bcase"},           // codes are small letters
      {"10^a50% ^ off^", "10$a50% ^ off^"},             // "^" before no letter or digit is text
      {"10^a^b", "10$a$b"},                             // empty subfields stay
      {"10^a^^b", "10$a^$b"},
      // Marks and accents where the writer's blocks of 32 bytes meet: a code that is the
      // first byte of the next block, a caret that is the last byte of the field.
      {"10^a" + std::string(31, 'x') + "^bX", "10$a" + std::string(31, 'x') + "$bX"},
      {"10^a" + std::string(30, 'x') + "\xe9^b" + std::string(40, 'y') + "\xe9^",
       "10$a" + std::string(30, 'x') + "\xc3\xa9$b" + std::string(40, 'y') + "\xc3\xa9^"},
  };
  for (const auto& c : cases) {
    const TestRecord record{{245, c.text}};
    std::string data = c.data;
    for (char& ch : data) ch = ch == '$' ? '\x1f' : ch;
    EXPECT_EQ(OnlyField(Write(MarcForm::kIso2709, record)), data) << c.text;
    const std::string json = Write(MarcForm::kJson, record);
    EXPECT_EQ(json, "{\"leader\":\"00000n   a2200000   4500\",\"fields\":[" + JsonOf("245", data) + "]}\n") << c.text;
    EXPECT_EQ(Write(MarcForm::kXml, record), "<record>\n  <leader>00000n   a2200000   4500</leader>\n" +
                                                 XmlOf("245", data) + "</record>\n")
        << c.text;
  }
}

TEST(MarcRecord, ControlFieldsKeepTheirTextAndTheCodePageBecomesUtf8) {
  const TestRecord record{{1, "BR-123"}, {8, "      s 1987 #r ^a #001"}, {100, "1#^aJo\xe3o"}};
  const std::string iso = Write(MarcForm::kIso2709, record);
  EXPECT_NE(iso.find("\x1e" "BR-123\x1e      s 1987 #r ^a #001\x1e" "1 \x1f" "aJo\xc3\xa3o\x1e\x1d"), std::string::npos);
  EXPECT_NE(iso.find("001000700000008002400007100001000031"), std::string::npos) << iso;
  const std::string json = Write(MarcForm::kJson, record);
  EXPECT_NE(json.find("{\"001\":\"BR-123\"},{\"008\":\"      s 1987 #r ^a #001\"},"), std::string::npos) << json;
  EXPECT_NE(Write(MarcForm::kXml, record).find("  <controlfield tag=\"008\">      s 1987 #r ^a #001</controlfield>\n"),
            std::string::npos);
  // Raw: the bytes as they are, and leader/09 is not "a".
  MarcOptions raw;
  raw.encoder = &Encoder(DumpEncoding::kRaw);
  const std::string raw_iso = Write(MarcForm::kIso2709, record, 0, raw);
  EXPECT_EQ(raw_iso[9], ' ');
  EXPECT_NE(raw_iso.find("aJo\xe3o\x1e"), std::string::npos);
  EXPECT_NE(Write(MarcForm::kJson, record, 0, raw).find("Jo\\u00e3o"), std::string::npos);
}

// The leader's positions 5 to 11 and 17 to 23: the lengths are ISO 2709's and checked elsewhere.
std::string LeaderOf(const std::string& iso) { return iso.substr(5, 7) + "|" + iso.substr(17, 7); }

TEST(MarcRecord, TheLeaderComesFromTheTags3000PlusNThenTheOverrides) {
  MarcLeader types;
  std::string problem;
  ASSERT_TRUE(ParseMarcLeaderSetting("6=tm", &types, &problem)) << problem;
  const struct {
    TestRecord record;
    RecordStatus status;
    DumpEncoding encoding;
    MarcLeader overrides;
    const char* leader;
  } cases[] = {
      {{{245, "10^aT"}}, 0, DumpEncoding::kCp1252, {}, "n   a22|   4500"},
      {{{3005, "c"}, {3006, "a"}, {3007, "m"}, {3008, "#"}, {3017, "4"}, {3018, "a"}, {3019, "#"}},
       0, DumpEncoding::kCp1252, {}, "cam a22|4a 4500"},
      // The last one of a position that is one character wins; the longer text sets nothing.
      {{{3006, "a"}, {3008, "0741s1987####por#d"}, {3006, "g"}}, 0, DumpEncoding::kCp1252, {}, "ng  a22|   4500"},
      // A deleted record is "d" whatever its tag says; leader/09 is the output's in UTF-8 and
      // the tag's in raw bytes.
      {{{3005, "c"}, {3009, "#"}}, 1, DumpEncoding::kCp1252, {}, "d   a22|   4500"},
      {{{3005, "c"}, {3009, "a"}}, 0, DumpEncoding::kRaw, {}, "c   a22|   4500"},
      {{{3009, "#"}}, 0, DumpEncoding::kRaw, {}, "n    22|   4500"},
      // Positions the writer fills are not the tags' to set.
      {{{3010, "9"}, {3020, "0"}, {3000, "whole leader"}}, 0, DumpEncoding::kCp1252, {}, "n   a22|   4500"},
      {{{3006, "a"}, {3007, "s"}}, 0, DumpEncoding::kCp1252, types, "ntm a22|   4500"},
  };
  for (const auto& c : cases) {
    MarcOptions options;
    options.encoder = &Encoder(c.encoding);
    options.leader = c.overrides;
    const std::string iso = Write(MarcForm::kIso2709, c.record, c.status, options);
    EXPECT_EQ(LeaderOf(iso), c.leader);
    // The leader tags are no fields of the record.
    EXPECT_EQ(iso.substr(12, 5), c.record.fields.size() == 1 && c.record.fields[0].tag == 245 ? "00037" : "00025");
    // MARC-in-JSON and MARCXML carry the same leader, lengths 00000.
    const std::string leader = "00000" + iso.substr(5, 7) + "00000" + iso.substr(17, 7);
    EXPECT_NE(Write(MarcForm::kJson, c.record, c.status, options).find("\"leader\":\"" + leader + "\""), std::string::npos);
    if (c.encoding != DumpEncoding::kRaw) {
      EXPECT_NE(Write(MarcForm::kXml, c.record, c.status, options).find("<leader>" + leader + "</leader>"), std::string::npos);
    }
  }
  // Physically deleted and absent records have no record in any form.
  for (const MarcForm form : {MarcForm::kIso2709, MarcForm::kXml, MarcForm::kJson}) {
    EXPECT_EQ(Write(form, TestRecord{{245, "10^aT"}}, 2), "");
    EXPECT_EQ(Write(form, TestRecord{{245, "10^aT"}}, 3), "");
  }
}

// Leader positions that MARCXML or MARC-in-JSON must escape: the leader is written once the
// fields are, and moves what follows it on.
TEST(MarcRecord, ALeaderThatNeedsEscapesKeepsTheFieldsAfterIt) {
  const TestRecord record{{3006, "a"}, {1, "BR-1"}, {245, "10^aT&<\"\\"}};
  MarcOptions xml;
  std::string problem;
  ASSERT_TRUE(ParseMarcLeaderSetting("17=<&", &xml.leader, &problem)) << problem;
  EXPECT_EQ(Write(MarcForm::kXml, record, 0, xml),
            "<record>\n  <leader>00000na  a2200000&lt;&amp; 4500</leader>\n"
            "  <controlfield tag=\"001\">BR-1</controlfield>\n" +
                XmlOf("245", "10\x1f" "aT&amp;&lt;\"\\") + "</record>\n");
  MarcOptions json;
  ASSERT_TRUE(ParseMarcLeaderSetting("17=\"\\", &json.leader, &problem)) << problem;
  EXPECT_EQ(Write(MarcForm::kJson, record, 0, json),
            "{\"leader\":\"00000na  a2200000\\\"\\\\ 4500\",\"fields\":[{\"001\":\"BR-1\"}," +
                JsonOf("245", "10\x1f" "aT&<\\\"\\\\") + "]}\n");
}

TEST(MarcRecord, LeaderSettingsAreCheckedWhenGiven) {
  const struct {
    const char* text;
    bool good;
    const char* positions;  // the leader's 24 positions afterwards, "." where none is set
  } cases[] = {
      {"6=a", true, "......a................."},
      {"17=#", true, "................. ......"},
      {"6=am", true, "......am................"},
      {"18=3a", true, "..................3a...."},
      {"5=n", true, ".....n.................."},
      {"19=ab", false, ""},  // runs into position 20
      {"0=a", false, ""},
      {"10=2", false, ""},
      {"12=0", false, ""},
      {"6=", false, ""},
      {"=a", false, ""},
      {"x=a", false, ""},
      {"123=a", false, ""},
      {"6=\x80", false, ""},
      {"6", false, ""},
  };
  for (const auto& c : cases) {
    MarcLeader leader;
    std::string problem;
    EXPECT_EQ(ParseMarcLeaderSetting(c.text, &leader, &problem), c.good) << c.text;
    if (!c.good) {
      EXPECT_FALSE(problem.empty()) << c.text;
      continue;
    }
    std::string positions(24, '.');
    for (int n = 0; n < 24; ++n) {
      if ((leader.set >> n & 1) != 0) positions[static_cast<size_t>(n)] = leader.value[n];
    }
    EXPECT_EQ(positions, c.positions) << c.text;
  }
}

TEST(MarcRecord, WhatHasNoPlaceIsLeftOutAndCountedByTag) {
  const TestRecord record{{245, "10^aKept"},        {1101, "^iabcd"}, {1101, "^iagain"},   {3000, "nam"},
                          {3008, "0741s1987"},      {500, ""},        {520, "a\x1e" "b"}, {3006, "a"},
                          {3006, "m"},              {-4, "negative"}, {650, "#4^aOk"}};
  for (const MarcForm form : {MarcForm::kIso2709, MarcForm::kXml, MarcForm::kJson}) {
    DumpNotes notes;
    notes.verbose = true;
    const std::string text = Write(form, record, 0, {}, &notes);
    EXPECT_NE(text.find("Kept"), std::string::npos);
    EXPECT_NE(text.find("Ok"), std::string::npos);
    EXPECT_EQ(text.find("abcd"), std::string::npos);
    EXPECT_EQ(text.find("negative"), std::string::npos);
    const auto count = [&](NoteKind kind, int16_t tag) {
      const auto found = notes.counts.find(NoteKey(kind, tag));
      return found == notes.counts.end() ? std::pair<int64_t, int64_t>{0, 0}
                                         : std::pair<int64_t, int64_t>{found->second.fields, found->second.records};
    };
    using Counted = std::pair<int64_t, int64_t>;
    EXPECT_EQ(count(NoteKind::kTagOutOfRange, 1101), Counted(2, 1));
    EXPECT_EQ(count(NoteKind::kTagOutOfRange, -4), Counted(1, 1));
    EXPECT_EQ(count(NoteKind::kLeaderTagUnused, 3000), Counted(1, 1));
    EXPECT_EQ(count(NoteKind::kLeaderTagUnused, 3008), Counted(1, 1));
    EXPECT_EQ(count(NoteKind::kLeaderTagUnused, 3006), Counted(1, 1));  // the earlier of two
    EXPECT_EQ(count(NoteKind::kEmptyField, 500), Counted(1, 1));
    EXPECT_EQ(count(NoteKind::kFieldHoldsMark, 520), Counted(1, 1));
    EXPECT_EQ(notes.counts.size(), 7u);
    EXPECT_EQ(notes.lines,
              "zempo-dump: MFN 7: left out, a tag above 999 or below 0: 1101, 1101, -4; left out, holding a byte 1Dh, "
              "1Eh or 1Fh: 520; left out, leader tags that set nothing: 3000, 3008, 3006; left out, data fields "
              "without text: 500\n");
  }
}

TEST(MarcRecord, Iso2709LeavesOutWhatItsLengthsCannotHoldTheOtherFormsKeepIt) {
  // 2 indicators, "^a" and 9994 bytes of text, and the terminator: 9999 bytes, the most.
  const TestRecord fits{{500, "##^a" + std::string(9994, 'x')}, {501, "##^a" + std::string(9995, 'y')}};
  DumpNotes notes;
  const std::string iso = Write(MarcForm::kIso2709, fits, 0, {}, &notes);
  EXPECT_EQ(iso.substr(24, 12), "500999900000");
  EXPECT_EQ(iso.find('y'), std::string::npos);
  EXPECT_EQ(notes.counts.at(NoteKey(NoteKind::kFieldTooLong, 501)).fields, 1);
  DumpNotes none;
  EXPECT_NE(Write(MarcForm::kJson, fits, 0, {}, &none).find(std::string(9995, 'y')), std::string::npos);
  EXPECT_NE(Write(MarcForm::kXml, fits, 0, {}, &none).find(std::string(9995, 'y')), std::string::npos);
  EXPECT_TRUE(none.counts.empty());
  // A record past 99999 bytes is left out whole, counted as a record and not by its fields.
  const std::string part = "##^a" + std::string(9990, 'z');
  const TestRecord huge{{500, part}, {500, part}, {500, part}, {500, part}, {500, part}, {500, part},
                        {500, part}, {500, part}, {500, part}, {500, part}, {500, part}, {1101, "over"}};
  DumpNotes big;
  EXPECT_EQ(Write(MarcForm::kIso2709, huge, 0, {}, &big), "");
  EXPECT_EQ(big.records_too_long, 1);
  EXPECT_TRUE(big.counts.empty());
  EXPECT_GT(Write(MarcForm::kJson, huge).size(), 100000u);
}

// The fields of an ISO 2709 record as its directory finds them, without their terminators:
// the leader's length and base address, and each entry's length and start, must agree with the
// bytes (starts one after the other, each field ending in its terminator).
std::vector<std::string> DirectoryFields(const std::string& iso) {
  std::vector<std::string> found;
  if (iso.size() < 26) return found;
  EXPECT_EQ(std::stoul(iso.substr(0, 5)), iso.size());
  const size_t base = std::stoul(iso.substr(12, 5));
  EXPECT_EQ(iso.at(base - 1), '\x1e');
  size_t expected_start = 0;
  for (size_t entry = 24; entry + 12 < base; entry += 12) {
    const size_t length = std::stoul(iso.substr(entry + 3, 4));
    const size_t start = std::stoul(iso.substr(entry + 7, 5));
    EXPECT_EQ(start, expected_start) << "entry " << (entry - 24) / 12;
    EXPECT_EQ(iso.at(base + start + length - 1), '\x1e') << "entry " << (entry - 24) / 12;
    found.push_back(iso.substr(base + start, length - 1));
    expected_start = start + length;
  }
  EXPECT_EQ(base + expected_start + 1, iso.size());
  return found;
}

// Ten fields of one subfield of "\x80", three bytes each in UTF-8 (the euro sign), as long as
// records get before their data reaches 10000 bytes and a field starts at five digits.
TEST(MarcRecord, Iso2709DirectoryHoldsEveryStartAroundTenThousandBytes) {
  for (const size_t euros : {size_t{1}, size_t{320}, size_t{326}, size_t{327}, size_t{328}, size_t{329}, size_t{332},
                             size_t{369}, size_t{400}, size_t{800}}) {
    std::vector<std::pair<int16_t, std::string>> given;
    for (int16_t k = 0; k < 10; ++k) given.emplace_back(static_cast<int16_t>(500 + k), "##^a" + std::string(euros, '\x80'));
    given.emplace_back(static_cast<int16_t>(1101), "left out");
    const TestRecord record(given);
    DumpNotes notes;
    const std::vector<std::string> fields = DirectoryFields(Write(MarcForm::kIso2709, record, 0, {}, &notes));
    std::string euro_text;
    for (size_t k = 0; k < euros; ++k) euro_text += "\xe2\x82\xac";
    ASSERT_EQ(fields.size(), 10u) << euros;
    for (const std::string& field : fields) EXPECT_EQ(field, "  \x1f" "a" + euro_text) << euros;
    EXPECT_EQ(notes.counts.at(NoteKey(NoteKind::kTagOutOfRange, 1101)).fields, 1) << euros;
  }
}

TEST(MarcRecord, XmlEscapesItsMarksAndReplacesWhatItCannotHold) {
  // A backslash, "|", "~" and "}" stay as they are (the writers look at some of them with their
  // own marks).
  const TestRecord record{{245, "10^aA & B <c> \x01 \x7f\tend\r\n\\|~}"}, {1, "x<y|}"}};
  DumpNotes notes;
  const std::string xml = Write(MarcForm::kXml, record, 0, {}, &notes);
  EXPECT_NE(xml.find(">A &amp; B &lt;c&gt; \xef\xbf\xbd \x7f\tend&#13;\n\\|~}</subfield>"), std::string::npos) << xml;
  EXPECT_NE(xml.find(">x&lt;y|}</controlfield>"), std::string::npos) << xml;
  EXPECT_EQ(notes.counts.at(NoteKey(NoteKind::kControlReplaced, 245)).fields, 1);
  EXPECT_EQ(notes.counts.size(), 1u);
  // JSON escapes the control character instead; ISO 2709 keeps the byte.
  EXPECT_NE(Write(MarcForm::kJson, record).find("A & B <c> \\u0001 \\u007f\\tend\\r\\n\\\\|~}"), std::string::npos)
      << Write(MarcForm::kJson, record);
  EXPECT_NE(Write(MarcForm::kIso2709, record).find("A & B <c> \x01 \x7f\tend\r\n\\|~}"), std::string::npos);
  EXPECT_NE(Write(MarcForm::kJson, record).find("{\"001\":\"x<y|}\"}"), std::string::npos) << Write(MarcForm::kJson, record);
  // Standing alone, a record names its namespace.
  MarcOptions alone;
  alone.xml_namespace = true;
  EXPECT_EQ(Write(MarcForm::kXml, record, 0, alone).substr(0, 50), "<record xmlns=\"http://www.loc.gov/MARC21/slim\">\n  ");
}

// A code page's text and raw bytes are converted in one pass with their marks and escapes;
// UTF-8 input is converted first and looked at again. The same text must come out either way:
// random fields, from bytes that each step treats apart (carets before codes and before
// anything else, XML's and JSON's marks, controls, the separators, bytes from 80h up), of
// lengths around the blocks of 32 bytes, in CP1252 and in the same text made UTF-8.
TEST(MarcRecord, OnePassAndUtf8ConversionAgree) {
  static const char kPieces[] = {'a', 'Z', '7', ' ', '#', '^', '^', '^', '&', '<', '>', '"', '\\', '|', '~', '}', '\x7f', '\r', '\t',
                                 '\n', '\x01', '\x1d', '\x1e', '\x1f', '\xe9', '\xc7', '\x81', '\x80', '_'};
  static const int16_t kTags[] = {1, 5, 10, 245, 650, 999, 3006, 3017, 1101};
  uint64_t state = 12345;
  const auto next = [&state](uint32_t below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33) % below;
  };
  MarcOptions utf8_options;
  utf8_options.encoder = &Encoder(DumpEncoding::kUtf8);
  MarcOptions raw_options;
  raw_options.encoder = &Encoder(DumpEncoding::kRaw);
  // Raw output says nothing of UTF-8 in leader/09: set it, to hold the rest to the UTF-8 way.
  std::string problem;
  ASSERT_TRUE(ParseMarcLeaderSetting("9=a", &raw_options.leader, &problem));
  // The one pass takes the bytes from 80h up of the short code pages as never ASCII.
  for (const DumpEncoding encoding : {DumpEncoding::kCp437, DumpEncoding::kCp850, DumpEncoding::kCp860,
                                      DumpEncoding::kCp1252, DumpEncoding::kLatin1, DumpEncoding::kRaw}) {
    TextEncoder encoder;
    ASSERT_EQ(OpenTextEncoder(encoding, &encoder), 0);
    for (int b = 0x80; b < 0x100; ++b) {
      EXPECT_GE(static_cast<uint8_t>(encoder.text[b][0]), 0x80) << static_cast<int>(encoding) << " " << b;
    }
  }
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::pair<int16_t, std::string>> code_page;
    std::vector<std::pair<int16_t, std::string>> utf8;
    bool ascii = true;
    const uint32_t fields = 1 + next(6);
    for (uint32_t f = 0; f < fields; ++f) {
      const int16_t tag = kTags[next(std::size(kTags))];
      const uint32_t length = next(4) == 0 ? next(4) : 25 + next(50);
      std::string text = next(2) == 0 ? "10^a" : "";
      while (text.size() < length) text += next(3) == 0 ? kPieces[next(std::size(kPieces))] : 'x';
      std::string converted;
      AppendFieldText(Encoder(DumpEncoding::kCp1252), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                      &converted);
      for (const char c : text) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
      code_page.emplace_back(tag, text);
      utf8.emplace_back(tag, converted);
    }
    const TestRecord from_code_page(code_page);
    const TestRecord from_utf8(utf8);
    for (const MarcForm form : {MarcForm::kIso2709, MarcForm::kXml, MarcForm::kJson}) {
      DumpNotes expected_notes;
      DumpNotes notes;
      expected_notes.verbose = notes.verbose = true;
      const std::string expected = Write(form, from_utf8, 0, utf8_options, &expected_notes);
      EXPECT_EQ(Write(form, from_code_page, 0, {}, &notes), expected) << "round " << round;
      EXPECT_EQ(notes.lines, expected_notes.lines) << "round " << round;
      EXPECT_EQ(notes.counts.size(), expected_notes.counts.size()) << "round " << round;
      // Raw bytes pass as they are; JSON writes the bytes from 80h up by number instead.
      if (form != MarcForm::kJson || ascii) {
        DumpNotes raw_notes;
        raw_notes.verbose = true;
        EXPECT_EQ(Write(form, from_utf8, 0, raw_options, &raw_notes), expected) << "round " << round;
        EXPECT_EQ(raw_notes.lines, expected_notes.lines) << "round " << round;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 1200);
}

}  // namespace
