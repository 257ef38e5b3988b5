// One CDS/ISIS record as a MARC 21 record, in three forms: ISO 2709 as MARC 21 expects it,
// MARCXML (the MARC 21 slim schema) and MARC-in-JSON. The rules live here once, for every
// form and every program (zempo-dump, zempo-serve):
//
// - Leader: record length and base address (ISO 2709; 00000 in MARCXML and MARC-in-JSON,
//   where they mean nothing), leader/05 "n" or "d" for a logically deleted record, "22" for the
//   indicator count and subfield code length, "4500"; the other positions blank unless the
//   record sets them in the tags 3000 + n (the web catalogue's way of keeping a leader: tag
//   3006 is leader/06). Such a tag sets its position when its text is one ASCII character (a
//   "#", the catalogue's blank, is a blank); the last one of a position wins. Positions the
//   tags may set: 05 (active records), 06, 07, 08, 09 (only where the output is not UTF-8),
//   17, 18, 19. leader/09 is "a" wherever the output is UTF-8 (always in MARCXML). The
//   caller's overrides (MarcLeader, --leader) set positions last, for every record.
// - Control fields (000-009): their text as it is.
// - Data fields (010-999): a subfield mark is "^" and an ASCII letter or digit (the code, a
//   capital letter as its small one: MARC codes are small letters). The indicators are the two
//   characters before the first mark when the text starts with exactly two that an indicator
//   may be (a digit, a small letter, a blank or "#", "#" meaning blank); otherwise two blanks,
//   and any text before the first mark is a subfield "a" of its own ahead of the others; a
//   field without any mark is subfield "a" with its whole text. Every "^x" becomes a subfield
//   x; a "^" not followed by a letter or digit is text.
// - Left out and counted (dump_notes.h), never written wrong: fields with a tag above 999 or
//   below 0 that are not leader tags, leader tags that set nothing, data fields with no text,
//   fields holding 1Dh, 1Eh or 1Fh (the ISO 2709 separators: a 1Fh would make a subfield of
//   its own); in ISO 2709 also a field of more than 9999 bytes and a record of more than 99999.
//   In MARCXML a control character XML cannot hold (below 20h, other than tab, line feed and
//   carriage return) is written as U+FFFD and counted; a carriage return is "&#13;", which
//   XML readers keep (a raw one they read as a line feed).
// - Physically deleted and absent records have no record: nothing is written.
//
// The field bytes must be readable kEncodeSlack bytes past each field's end (the read
// windows are padded so).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dump/dump_notes.h"
#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "isis/whole_record.h"
#include "isis/database.h"

enum class MarcForm : uint8_t { kIso2709, kXml, kJson };

// Leader positions set for every record, after the record's own tags.
struct MarcLeader {
  char value[24] = {};
  uint32_t set = 0;  // bit n: position n is set
};

struct MarcOptions {
  // The field texts' code page into UTF-8; raw leaves the bytes as they are (ISO 2709 and
  // MARC-in-JSON only: MARCXML is UTF-8 always, and takes a raw encoder's bytes as UTF-8).
  const TextEncoder* encoder = nullptr;
  MarcLeader leader;
  // MARCXML: the record element names the MARC 21 slim namespace itself (a record standing
  // alone, as in an SRU response); in a collection the collection names it.
  bool xml_namespace = false;
};

constexpr std::string_view kMarcXmlNamespace = "http://www.loc.gov/MARC21/slim";

// Whether a tag 3000 + n or an override may set leader position n.
bool MarcLeaderPositionSettable(int position);

// "POS=VALUE": VALUE's characters set positions POS, POS + 1, ... ("#" a blank); each must be
// settable and an ASCII character. False, with the reason in `problem`, for anything else.
bool ParseMarcLeaderSetting(std::string_view text, MarcLeader* leader, std::string* problem);

// The record appended to `out` in the form asked; `notes` (may be null) counts what was left
// out. `mfn` names the record in the notes only.
void PutMarcRecord(MarcForm form, int32_t mfn, RecordStatus status, std::span<const WholeField> fields,
                   const MarcOptions& options, DumpNotes* notes, OutputBuffer& out);

// MARCXML's frame around the records: the XML declaration and <collection> in the namespace,
// each on its line, and </collection>.
void PutMarcXmlCollectionStart(OutputBuffer& out);
void PutMarcXmlCollectionEnd(OutputBuffer& out);

// The same record appended to a text, for programs that do not write through an output
// buffer.
void AppendMarcRecord(MarcForm form, int32_t mfn, RecordStatus status, std::span<const WholeField> fields,
                      const MarcOptions& options, DumpNotes* notes, std::string* text);
