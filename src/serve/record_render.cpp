#include "serve/record_render.h"

#include <yaz/diagbib1.h>

#include <algorithm>

#include "dump/dump_notes.h"
#include "dump/listing_format.h"
#include "dump/marc_record.h"
#include "dump/output_buffer.h"
#include "format/format.h"
#include "platform/halt.h"
#include "serve/base_catalogue.h"

namespace {

bool Fail(SearchFault* fault, int code, std::string addinfo) {
  fault->code = code;
  fault->addinfo = std::move(addinfo);
  return false;
}

bool BriefTag(const ServedBase& base, int tag) {
  // The leader tags (3000 + n) stay: they are the record's leader, not fields.
  if (tag >= 3000 && tag < 3024) return true;
  return std::any_of(base.brief_tags.begin(), base.brief_tags.end(),
                     [&](const std::pair<int, int>& r) { return tag >= r.first && tag <= r.second; });
}

// The brief record: the fields of the brief tags, or the first three.
void KeepBriefFields(const ServedBase& base, WholeRecord* record) {
  auto& fields = record->fields;
  const auto kept = std::count_if(fields.begin(), fields.end(),
                                  [&](const WholeField& f) { return f.tag < 3000 && BriefTag(base, f.tag); });
  if (kept == 0) {
    if (fields.size() > 3) fields.resize(3);
    return;
  }
  fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const WholeField& f) { return !BriefTag(base, f.tag); }),
               fields.end());
}

bool PutMarc(ServedBase& base, MarcForm form, int32_t mfn, const WholeRecord& record, std::string* out,
             SearchFault* fault) {
  MarcOptions options;
  options.encoder = &base.encoder;
  options.xml_namespace = true;
  AppendMarcRecord(form, mfn, record.status, std::span<const WholeField>(record.fields.data(), record.fields.size()),
                   options, nullptr, out);
  if (out->empty()) {
    return Fail(fault, YAZ_BIB1_RECORD_NOT_AVAILABLE_IN_REQUESTED_SYNTAX, "MFN " + std::to_string(mfn) + " cannot be written as MARC");
  }
  return true;
}

// Text for people: the base's own display format (its HTML as text), else one paragraph a
// field headed by its name from the field table.
bool PutText(ServedBase& base, int32_t mfn, const WholeRecord& record, std::string* out, SearchFault* fault) {
  std::vector<FormatField> fields;
  fields.reserve(record.fields.size());
  for (const WholeField& f : record.fields) fields.push_back({f.tag, f.bytes, f.length});
  std::string text, error;
  std::lock_guard<std::mutex> hold(base.catalogue_lock);
  if (!RecordText(*base.catalogue, mfn, record.status == 0, fields.data(), static_cast<int32_t>(fields.size()), &text, &error)) {
    return Fail(fault, YAZ_BIB1_SYSTEM_ERROR_IN_PRESENTING_RECORDS, error);
  }
  // The text is in the base's code page; what goes out is UTF-8.
  text.append(kEncodeSlack, '\0');
  AppendFieldText(base.encoder, reinterpret_cast<const uint8_t*>(text.data()), text.size() - kEncodeSlack, out);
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
    *out += "<field tag=\"" + std::to_string(field.tag) + "\"";
    if (const std::string name = FieldName(*base.catalogue, field.tag); !name.empty()) {
      *out += " name=\"";
      AppendXmlText(name, out);
      *out += "\"";
    }
    *out += ">";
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
    // A reader that is free, else the next one in turn.
    const size_t readers = base.readers.size() + 1;
    const size_t first = base.next_reader.fetch_add(1, std::memory_order_relaxed) % readers;
    std::unique_lock<std::mutex> hold;
    DatabaseHandle* db = nullptr;
    RecordWindows* windows = nullptr;
    WholeRecord* scratch = nullptr;
    for (size_t k = 0; k <= readers && db == nullptr; ++k) {
      const size_t i = (first + k) % readers;
      std::mutex& lock = i == 0 ? base.lock : base.readers[i - 1]->lock;
      hold = k < readers ? std::unique_lock<std::mutex>(lock, std::try_to_lock) : std::unique_lock<std::mutex>(lock);
      if (!hold.owns_lock()) continue;
      if (i == 0) {
        db = base.db.get(), windows = &base.windows, scratch = &base.scratch;
      } else {
        RecordReader& r = *base.readers[i - 1];
        db = r.db.get(), windows = &r.windows, scratch = &r.scratch;
      }
    }
    WholeRecord& record = *scratch;
    ReadWholeRecord(mfn, false, *db, *windows, &record);
    if (record.status != 0) return Fail(fault, YAZ_BIB1_RECORD_DELETED, "MFN " + std::to_string(mfn));
    if (brief) KeepBriefFields(base, &record);
    switch (syntax) {
      case RecordSyntax::kUsmarc:
        if (!PutMarc(base, MarcForm::kIso2709, mfn, record, out, fault)) return false;
        break;
      case RecordSyntax::kMarcXml:
        if (!PutMarc(base, MarcForm::kXml, mfn, record, out, fault)) return false;
        break;
      case RecordSyntax::kSutrs:
        if (!PutText(base, mfn, record, out, fault)) return false;
        break;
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
