#include "serve/record_render.h"

#include <yaz/diagbib1.h>
#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>

#include <algorithm>

#include "dump/dump_notes.h"
#include "dump/iso2709_format.h"
#include "dump/listing_format.h"
#include "dump/output_buffer.h"
#include "platform/halt.h"

namespace {

bool Fail(SearchFault* fault, int code, std::string addinfo) {
  fault->code = code;
  fault->addinfo = std::move(addinfo);
  return false;
}

bool BriefTag(const ServedBase& base, int tag) {
  return std::any_of(base.brief_tags.begin(), base.brief_tags.end(),
                     [&](const std::pair<int, int>& r) { return tag >= r.first && tag <= r.second; });
}

// The brief record: the fields of the brief tags, or the first three.
void KeepBriefFields(const ServedBase& base, WholeRecord* record) {
  auto& fields = record->fields;
  const auto kept = std::count_if(fields.begin(), fields.end(), [&](const WholeField& f) { return BriefTag(base, f.tag); });
  if (kept == 0) {
    if (fields.size() > 3) fields.resize(3);
    return;
  }
  fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const WholeField& f) { return !BriefTag(base, f.tag); }),
               fields.end());
}

bool PutIso(ServedBase& base, int32_t mfn, const WholeRecord& record, std::string* out, SearchFault* fault) {
  OutputBuffer buffer;
  DumpNotes notes;
  OpenOutputToText(&buffer, out, kMinOutputBufferSize);
  PutIsoRecord(mfn, record.status, record, base.encoder, false, &notes, buffer);
  FlushOutput(buffer);
  if (out->empty()) return Fail(fault, YAZ_BIB1_RECORD_NOT_AVAILABLE_IN_REQUESTED_SYNTAX, "MFN " + std::to_string(mfn) + " cannot be written as MARC");
  return true;
}

bool IsoToMarcXml(const std::string& iso, std::string* out, int32_t mfn, SearchFault* fault) {
  yaz_marc_t marc = yaz_marc_create();
  yaz_marc_xml(marc, YAZ_MARC_MARCXML);
  WRBUF result = wrbuf_alloc();
  const char* data = nullptr;
  size_t length = 0;
  const int read = yaz_marc_decode_buf(marc, iso.data(), static_cast<int>(iso.size()), &data, &length);
  const bool ok = read > 0 && data != nullptr;
  if (ok) out->assign(data, length);
  wrbuf_destroy(result);
  yaz_marc_destroy(marc);
  if (!ok) return Fail(fault, YAZ_BIB1_RECORD_NOT_AVAILABLE_IN_REQUESTED_SYNTAX, "MFN " + std::to_string(mfn));
  return true;
}

const char* StatusWord(RecordStatus status) { return status == 0 ? "active" : "inactive"; }

void PutFieldsXml(ServedBase& base, int32_t mfn, const WholeRecord& record, std::string* out) {
  *out += "<record xmlns=\"http://zemporal.invalid/fields\" mfn=\"" + std::to_string(mfn) + "\" status=\"" +
          StatusWord(record.status) + "\">";
  std::string text;
  for (const WholeField& field : record.fields) {
    text.clear();
    AppendFieldText(base.encoder, field.bytes, static_cast<size_t>(field.length), &text);
    *out += "<field tag=\"" + std::to_string(field.tag) + "\">";
    AppendXmlText(text, out);
    *out += "</field>";
  }
  *out += "</record>";
}

}  // namespace

void AppendXmlText(std::string_view text, std::string* out) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '&') {
      *out += "&amp;";
    } else if (c == '<') {
      *out += "&lt;";
    } else if (c == '>') {
      *out += "&gt;";
    } else if (c == '"') {
      *out += "&quot;";
    } else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      *out += "\xEF\xBF\xBD";
    } else {
      *out += ch;
    }
  }
}

bool RenderRecord(ServedBase& base, int32_t mfn, RecordSyntax syntax, bool brief, std::string* out,
                  SearchFault* fault) {
  out->clear();
  try {
    WholeRecord& record = base.scratch;
    const bool listing = syntax == RecordSyntax::kSutrs;
    ReadWholeRecord(mfn, listing, *base.db, base.windows, &record);
    if (record.status != 0) return Fail(fault, YAZ_BIB1_RECORD_DELETED, "MFN " + std::to_string(mfn));
    if (brief && !listing) KeepBriefFields(base, &record);
    switch (syntax) {
      case RecordSyntax::kUsmarc:
        if (!PutIso(base, mfn, record, out, fault)) return false;
        break;
      case RecordSyntax::kMarcXml: {
        std::string iso;
        if (!PutIso(base, mfn, record, &iso, fault) || !IsoToMarcXml(iso, out, mfn, fault)) return false;
        break;
      }
      case RecordSyntax::kSutrs: {
        OutputBuffer buffer;
        OpenOutputToText(&buffer, out, kMinOutputBufferSize);
        PutListingRecord(mfn, *base.db, record, base.encoder, buffer);
        FlushOutput(buffer);
        break;
      }
      case RecordSyntax::kFields:
        PutFieldsXml(base, mfn, record, out);
        break;
    }
  } catch (const RunTimeError& error) {
    return Fail(fault, YAZ_BIB1_SYSTEM_ERROR_IN_PRESENTING_RECORDS,
                "MFN " + std::to_string(mfn) + ": " + (error.detail.empty() ? std::string("damaged") : error.detail));
  }
  if (out->size() > kMaxRecordBytes) {
    out->clear();
    return Fail(fault, YAZ_BIB1_RECORD_NOT_AVAILABLE_IN_REQUESTED_SYNTAX, "MFN " + std::to_string(mfn) + " is larger than 1 MiB");
  }
  return true;
}
