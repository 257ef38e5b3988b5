// Fuzz entry: ISO 2709 records written straight from fields the input describes, without a
// database. The first byte picks the encoding, the line form and the status; the second how
// many fields; then six bytes a field (tag, start and length, little-endian), which may point
// anywhere into the bytes that follow, overlapping as a damaged directory's do. Two records
// are written, all the fields and then the first two of them, and the output is exactly the
// records put together here the plain way: every record whole, its length, base address and
// directory consistent, each field left out for its cause and noted, a record of more than
// 99999 bytes left out and noted, deleted records marked, absent ones not written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dump/dump_notes.h"
#include "dump/iso2709_format.h"
#include "dump/marc_record.h"
#include "dump/text_encoding.h"
#include "isis/whole_record.h"
#include "dump_entry.h"

namespace fuzz {

constexpr DumpEncoding kIsoEncodings[] = {DumpEncoding::kUtf8, DumpEncoding::kCp850, DumpEncoding::kCp1252,
                                          DumpEncoding::kRaw,  DumpEncoding::kLatin1, DumpEncoding::kCp437};
constexpr size_t kIsoEncodingCount = sizeof kIsoEncodings / sizeof kIsoEncodings[0];
constexpr size_t kIsoMostFields = 32;
// The field bytes a record may claim in all: enough for more than ISO 2709's 99999 bytes where
// the encoding makes three bytes of one (UTF-8's stand-in for a broken sequence, a code page's
// line drawing), and no more, since every byte claimed is converted twice.
constexpr size_t kIsoMostClaimed = 34000;
// UTF-8 is checked sequence by sequence, the slowest way through: there a record claims less,
// enough for one field of more than 9999 bytes (3334 broken bytes, three bytes each); the whole record's limit is the same test in
// every encoding and is reached in the others.
constexpr size_t kIsoMostClaimedUtf8 = 4000;

// Built once a process: the tables do not depend on the input.
inline const TextEncoder& IsoEncoder(size_t k) {
  static const std::array<TextEncoder, kIsoEncodingCount> encoders = [] {
    std::array<TextEncoder, kIsoEncodingCount> made{};
    for (size_t i = 0; i < kIsoEncodingCount; ++i) {
      if (OpenTextEncoder(kIsoEncodings[i], &made[i]) != 0) std::abort();
    }
    return made;
  }();
  return encoders[k];
}

inline std::string Digits(size_t value, int count) {
  std::string text(static_cast<size_t>(count), '0');
  for (int k = count - 1; k >= 0; --k, value /= 10) text[static_cast<size_t>(k)] = static_cast<char>('0' + value % 10);
  return text;
}

// Whether the record was noted (a line with --verbose); its counts are added to `notes`.
struct ExpectedIso {
  bool noted = false;
};

// Kept from run to run, so that a large record does not make the next runs allocate again.
struct IsoTexts {
  std::string written, expected, directory, data, field, record;
};
inline IsoTexts& IsoScratchTexts() {
  static IsoTexts texts;
  return texts;
}

// The record put together field by field, each field's text by AppendFieldText, appended to
// `out` (nothing for a record not written).
inline ExpectedIso ExpectIsoRecord(int32_t mfn, RecordStatus status, const WholeRecord& record,
                                   const TextEncoder& encoder, bool lines, std::string* out, DumpNotes* notes) {
  ExpectedIso expected;
  if (status == 2 || status == 3) return expected;
  std::vector<std::pair<NoteKind, int16_t>> left_out;
  IsoTexts& scratch = IsoScratchTexts();
  std::string& directory = scratch.directory;
  std::string& data = scratch.data;
  std::string& text = scratch.field;
  directory.clear();
  data.clear();
  for (const WholeField& f : record.fields) {
    NoteKind kind = NoteKind::kCount;
    text.clear();
    if (f.tag < 0 || f.tag > 999) {
      kind = NoteKind::kTagOutOfRange;
    } else {
      for (int32_t i = 0; i < f.length; ++i) {
        if (f.bytes[i] >= 0x1D && f.bytes[i] <= 0x1F) kind = NoteKind::kFieldHoldsMark;
      }
      if (kind == NoteKind::kCount) {
        AppendFieldText(encoder, f.bytes, static_cast<size_t>(f.length), &text);
        text.push_back('\x1e');
        if (text.size() > 9999) kind = NoteKind::kFieldTooLong;
      }
    }
    if (kind != NoteKind::kCount) {
      left_out.emplace_back(kind, f.tag);
      continue;
    }
    directory += Digits(static_cast<size_t>(f.tag), 3) + Digits(text.size(), 4) + Digits(data.size(), 5);
    data += text;
  }
  const size_t base = 24 + directory.size() + 1;
  const size_t total = base + data.size() + 1;
  if (total > 99999) {
    expected.noted = true;
    ++notes->records_too_long;
    return expected;
  }
  for (const auto& [kind, tag] : left_out) CountNote(*notes, kind, tag, mfn);
  expected.noted = !left_out.empty();
  std::string& whole = lines ? scratch.record : *out;
  if (lines) whole.clear();
  whole += Digits(total, 5) + (status == 1 ? "d" : "n") + "   " + (encoder.encoding == DumpEncoding::kRaw ? " " : "a") +
            "00" + Digits(base, 5) + "   4500";
  whole += directory;
  whole += '\x1e';
  whole += data;
  whole += '\x1d';
  if (lines) {
    for (size_t at = 0; at < whole.size(); at += kIsoLineWidth) {
      out->append(whole, at, kIsoLineWidth);
      *out += "\r\n";
    }
  }
  return expected;
}

// The MARC 21 forms of the same fields: an ISO 2709 record whose every directory entry points at
// a field ended by 1Eh and nothing else, data fields as two indicators and subfields, the
// leader's fixed positions; MARCXML framed, its elements balanced and no control byte XML
// cannot hold; MARC-in-JSON a JSON line with its leader.
inline std::string CheckMarcForms(RecordStatus status, const WholeRecord& record, const TextEncoder& encoder) {
  const std::span<const WholeField> fields(record.fields.data(), record.fields.size());
  MarcOptions options;
  options.encoder = &encoder;
  std::string& text = IsoScratchTexts().record;
  text.clear();
  AppendMarcRecord(MarcForm::kIso2709, 1, status, fields, options, nullptr, &text);
  if (status >= 2) return text.empty() ? "" : "MARC 21: a record for a record that has none";
  if (!text.empty()) {
    if (std::string problem = CheckIso2709(text, false, 1); !problem.empty()) return "MARC 21: " + problem;
    if (text.substr(10, 2) != "22" || text.substr(20, 4) != "4500") return "MARC 21: the leader's fixed positions";
    const size_t base = static_cast<size_t>(std::stoi(text.substr(12, 5)));
    for (size_t entry = 24; entry + 12 < base; entry += 12) {
      const int tag = std::stoi(text.substr(entry, 3));
      const size_t length = static_cast<size_t>(std::stoi(text.substr(entry + 3, 4)));
      const size_t start = base + static_cast<size_t>(std::stoi(text.substr(entry + 7, 5)));
      if (length == 0 || start + length > text.size() - 1) return "MARC 21: a directory entry past the data";
      const std::string_view field(text.data() + start, length);
      if (field.back() != '\x1e' || field.substr(0, length - 1).find_first_of("\x1d\x1e") != std::string_view::npos) {
        return "MARC 21: a field not ended by its terminator alone";
      }
      if (tag >= 10 && (length < 4 || field[2] != '\x1f')) return "MARC 21: a data field without indicators and a subfield";
    }
  }
  text.clear();
  AppendMarcRecord(MarcForm::kJson, 1, status, fields, options, nullptr, &text);
  if (text.empty() || text.back() != '\n') return "MARC-in-JSON: no line";
  if (std::string problem = CheckJsonLine(std::string_view(text).substr(0, text.size() - 1)); !problem.empty()) {
    return "MARC-in-JSON: " + problem;
  }
  if (text.rfind("{\"leader\":\"", 0) != 0) return "MARC-in-JSON: no leader";
  if (encoder.encoding == DumpEncoding::kRaw) return "";
  text.clear();
  AppendMarcRecord(MarcForm::kXml, 1, status, fields, options, nullptr, &text);
  if (text.rfind("<record>\n  <leader>", 0) != 0 || text.size() < 10 || text.substr(text.size() - 10) != "</record>\n") {
    return "MARCXML: not a record element";
  }
  size_t opened = 0, closed = 0;
  for (size_t at = text.find("<datafield "); at != std::string::npos; at = text.find("<datafield ", at + 1)) ++opened;
  for (size_t at = text.find("</datafield>"); at != std::string::npos; at = text.find("</datafield>", at + 1)) ++closed;
  if (opened != closed) return "MARCXML: datafields not closed";
  for (const char c : text) {
    if (static_cast<uint8_t>(c) < 0x20 && c != '\n' && c != '\t') return "MARCXML: a control byte";
  }
  return "";
}

inline std::string FuzzIso2709(const uint8_t* data, size_t size) {
  if (size < 2) return "";
  const size_t encoding = data[0] % kIsoEncodingCount;
  const bool lines = (data[0] / kIsoEncodingCount) % 2 == 1;
  const auto status = static_cast<RecordStatus>((data[0] / (2 * kIsoEncodingCount)) % 4);
  const size_t count = std::min<size_t>(data[1] % (kIsoMostFields + 1), (size - 2) / 6);
  const size_t bytes_at = 2 + 6 * count;
  // The field bytes with room to be read past their end, as in the read windows.
  std::vector<uint8_t> bytes(data + bytes_at, data + size);
  const size_t held = bytes.size();
  bytes.resize(held + kEncodeSlack + kWindowPadding, 0);
  std::vector<WholeField> fields;
  size_t claimable = kIsoEncodings[encoding] == DumpEncoding::kUtf8 ? kIsoMostClaimedUtf8 : kIsoMostClaimed;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 2 + 6 * i;
    const auto tag = static_cast<int16_t>(static_cast<uint16_t>(e[0] | e[1] << 8));
    const size_t start = static_cast<size_t>(e[2] | e[3] << 8) % (held + 1);
    const size_t length = std::min<size_t>({static_cast<size_t>(e[4] | e[5] << 8), held - start, claimable});
    claimable -= length;
    fields.push_back(WholeField{tag, bytes.data() + start, static_cast<int32_t>(length), 0, false});
  }
  const TextEncoder& encoder = IsoEncoder(encoding);
  static OutputBuffer out;
  std::string& text = IsoScratchTexts().written;
  std::string& expected = IsoScratchTexts().expected;
  text.clear();
  expected.clear();
  OpenOutputToText(&out, &text, kMinOutputBufferSize);
  DumpNotes notes;
  notes.verbose = true;
  DumpNotes expected_notes;
  size_t expected_lines = 0;
  WholeRecord record;
  const RecordStatus statuses[2] = {status, static_cast<RecordStatus>((status + 1) % 4)};
  for (int32_t mfn = 1; mfn <= 2; ++mfn) {
    record.fields.assign(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(mfn == 1 ? count : std::min<size_t>(count, 2)));
    // As the reading leaves it, so that the writer is sized the way it is for records read.
    record.field_bytes = 0;
    for (const WholeField& f : record.fields) record.field_bytes += f.length;
    record.status = statuses[mfn - 1];
    PutIsoRecord(mfn, record.status, record, encoder, lines, &notes, out);
    const ExpectedIso one = ExpectIsoRecord(mfn, record.status, record, encoder, lines, &expected, &expected_notes);
    expected_lines += one.noted ? 1 : 0;
  }
  FlushOutput(out);
  if (std::string problem = CheckIso2709(text, lines, 2); !problem.empty()) return "ISO 2709: " + problem;
  // The MARC forms of all the fields, with the first record's status.
  record.fields.assign(fields.begin(), fields.end());
  if (std::string problem = CheckMarcForms(statuses[0], record, encoder); !problem.empty()) return problem;
  if (text != expected) return "ISO 2709: the records are not the fields put together";
  if (notes.records_too_long != expected_notes.records_too_long) return "ISO 2709: records too long not counted";
  if (notes.counts.size() != expected_notes.counts.size()) {
    return "ISO 2709: " + std::to_string(notes.counts.size()) + " tags noted for " +
           std::to_string(expected_notes.counts.size());
  }
  for (const auto& [key, want] : expected_notes.counts) {
    const auto got = notes.counts.find(key);
    if (got == notes.counts.end() || got->second.fields != want.fields || got->second.records != want.records) {
      return "ISO 2709: tag " + std::to_string(key & 0xFFFF) + " counted otherwise";
    }
  }
  size_t lines_said = 0;
  for (const char c : notes.lines) lines_said += c == '\n' ? 1 : 0;
  if (lines_said != expected_lines) return "ISO 2709: " + std::to_string(lines_said) + " lines for " + std::to_string(expected_lines);
  return "";
}

}  // namespace fuzz

namespace fuzz {

// Seeds: a plain record in each encoding and form, and each cause of a field or record left out.
inline std::string IsoSeed(uint8_t settings, const std::vector<std::array<uint16_t, 3>>& fields, const std::string& bytes) {
  std::string seed{static_cast<char>(settings), static_cast<char>(fields.size())};
  for (const auto& f : fields) {
    for (uint16_t v : f) {
      seed.push_back(static_cast<char>(v & 0xFF));
      seed.push_back(static_cast<char>(v >> 8));
    }
  }
  return seed + bytes;
}

inline std::vector<std::pair<std::string, std::string>> Iso2709Seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  const std::string text = "Registro um^aInforma\x87\x84o^bS\x84o Paulo";
  for (uint8_t settings = 0; settings < 2 * kIsoEncodingCount; ++settings) {
    seeds.emplace_back("plain-" + std::to_string(settings), IsoSeed(settings, {{10, 0, 11}, {20, 11, 60}, {30, 0, 0}}, text));
  }
  seeds.emplace_back("deleted", IsoSeed(2 * kIsoEncodingCount, {{10, 0, 40}}, text));
  seeds.emplace_back("tags-out-of-range", IsoSeed(0, {{1000, 0, 5}, {0xFFFF, 0, 5}, {999, 0, 5}, {0, 0, 5}}, text));
  seeds.emplace_back("separators", IsoSeed(3, {{10, 0, 3}, {20, 3, 3}, {30, 6, 3}}, "a\x1d" "bc\x1e" "de\x1f" "f"));
  const std::string high(4000, '\xE9');
  seeds.emplace_back("field-too-long", IsoSeed(0, {{10, 0, 4000}, {20, 0, 10}}, high));
  std::vector<std::array<uint16_t, 3>> many;
  for (uint16_t k = 0; k < 12; ++k) many.push_back({static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k * 10), 3000});
  const std::string drawing(4000, '\xC4');  // a line-drawing piece, three bytes in UTF-8
  seeds.emplace_back("record-too-long", IsoSeed(5, many, drawing));
  seeds.emplace_back("record-too-long-lines", IsoSeed(kIsoEncodingCount + 1, many, drawing));
  return seeds;
}

}  // namespace fuzz
