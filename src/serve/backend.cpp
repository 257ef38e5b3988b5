#include "serve/backend.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

#include <yaz/diagbib1.h>
#include <yaz/oid_db.h>
#include <yaz/oid_util.h>

#include "platform/halt.h"
#include "serve/record_render.h"
#include "serve/rpn_query.h"
#include "serve/term_lookup.h"

namespace {

ServeState* g_state = nullptr;

struct ResultSet {
  std::string name;
  ServedBase* base = nullptr;
  std::vector<int32_t> mfns;
};

struct Session {
  std::vector<ResultSet> sets;
};

char* Dup(ODR odr, const std::string& text) { return odr_strdupn(odr, text.data(), text.size()); }

ResultSet* FindSet(Session& session, const char* name) {
  const std::string wanted = name != nullptr ? name : "default";
  for (ResultSet& set : session.sets) {
    if (set.name == wanted) return &set;
  }
  return nullptr;
}

// The one base of a request: one name, and one of those served.
ServedBase* RequestBase(int count, char** names, int* code, std::string* addinfo) {
  if (count != 1 || names == nullptr) {
    *code = YAZ_BIB1_TOO_MANY_DATABASES_SPECIFIED;
    *addinfo = "one base a request";
    return nullptr;
  }
  ServedBase* base = FindBase(*g_state, names[0]);
  if (base == nullptr) {
    *code = YAZ_BIB1_DATABASE_DOES_NOT_EXIST;
    addinfo->assign(names[0] != nullptr ? names[0] : "", 0, names[0] != nullptr ? std::min<size_t>(std::strlen(names[0]), 64) : 0);
  }
  return base;
}

int Search(void* handle, bend_search_rr* rr) {
  auto& session = *static_cast<Session*>(handle);
  int code = 0;
  std::string addinfo;
  try {
    ServedBase* base = RequestBase(rr->num_bases, rr->basenames, &code, &addinfo);
    const std::string name = rr->setname != nullptr ? rr->setname : "default";
    ResultSet* set = FindSet(session, name.c_str());
    if (base != nullptr && set == nullptr && static_cast<int>(session.sets.size()) >= g_state->limits.result_sets) {
      code = YAZ_BIB1_TOO_MANY_RESULT_SETS_CREATED;
      addinfo = std::to_string(g_state->limits.result_sets);
    } else if (base != nullptr && set != nullptr && !rr->replace_set) {
      code = YAZ_BIB1_RESULT_SET_EXISTS_AND_REPLACE_INDICATOR_OFF;
      addinfo = name;
    } else if (base != nullptr) {
      const Z_Query* query = rr->query;
      if (query == nullptr || (query->which != Z_Query_type_1 && query->which != Z_Query_type_101)) {
        code = 107;  // query type not supported
        addinfo = "type-1 (RPN) and, over SRU, CQL";
      } else {
        std::vector<int32_t> mfns;
        SearchFault fault;
        bool ok = false;
        {
          // The word index is read-only; an inverted file's handle keeps its walk's place.
          std::unique_lock<std::mutex> hold(base->lock, std::defer_lock);
          if (base->source == TermSource::kInvertedFile) hold.lock();
          ok = RunRpnQuery(*base, query->u.type_1, &mfns, &fault);
        }
        if (!ok) {
          code = fault.code;
          addinfo = fault.addinfo;
        } else {
          if (set == nullptr) {
            session.sets.push_back({name, base, {}});
            set = &session.sets.back();
          }
          set->base = base;
          set->mfns = std::move(mfns);
          rr->hits = static_cast<Odr_int>(set->mfns.size());
        }
      }
    }
  } catch (const std::exception& e) {
    code = YAZ_BIB1_TEMPORARY_SYSTEM_ERROR;
    addinfo = e.what();
  } catch (const RunTimeError& e) {
    code = YAZ_BIB1_TEMPORARY_SYSTEM_ERROR;
    addinfo = e.detail;
  }
  if (code != 0) {
    // A failed search leaves no set of that name behind, as the protocol has it.
    const std::string name = rr->setname != nullptr ? rr->setname : "default";
    session.sets.erase(std::remove_if(session.sets.begin(), session.sets.end(), [&](const ResultSet& s) { return s.name == name; }),
                       session.sets.end());
    rr->errcode = code;
    rr->errstring = Dup(rr->stream, addinfo);
    rr->hits = 0;
  }
  return 0;
}

int Present(void* handle, bend_present_rr* rr) {
  auto& session = *static_cast<Session*>(handle);
  ResultSet* set = FindSet(session, rr->setname);
  if (set == nullptr) {
    rr->errcode = YAZ_BIB1_SPECIFIED_RESULT_SET_DOES_NOT_EXIST;
    rr->errstring = Dup(rr->stream, rr->setname != nullptr ? rr->setname : "default");
  } else if (rr->number > g_state->limits.records_a_present) {
    rr->errcode = YAZ_BIB1_TOO_MANY_RECORDS_RETRIEVED;
    rr->errstring = Dup(rr->stream, "at most " + std::to_string(g_state->limits.records_a_present) + " records a request");
  }
  return 0;
}

bool SchemaIs(const char* schema, std::initializer_list<const char*> names) {
  if (schema == nullptr) return false;
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return strcasecmp(schema, n) == 0; });
}

constexpr const char* kMarcXmlSchema = "info:srw/schema/1/marcxml-v1.1";
constexpr const char* kFieldsSchema = "info:srw/schema/1/zemporal-fields";

int Fetch(void* handle, bend_fetch_rr* rr) {
  auto& session = *static_cast<Session*>(handle);
  int code = 0;
  std::string addinfo;
  ResultSet* set = FindSet(session, rr->setname);
  if (set == nullptr) {
    rr->errcode = YAZ_BIB1_SPECIFIED_RESULT_SET_DOES_NOT_EXIST;
    rr->errstring = Dup(rr->stream, rr->setname != nullptr ? rr->setname : "default");
    return 0;
  }
  if (rr->number < 1 || static_cast<size_t>(rr->number) > set->mfns.size()) {
    rr->errcode = YAZ_BIB1_PRESENT_REQUEST_OUT_OF_RANGE;
    rr->errstring = Dup(rr->stream, std::to_string(rr->number));
    return 0;
  }
  // The element set: F, B, none, or (over SRU, where YAZ passes the schema as its name) a schema.
  const char* element_set = nullptr;
  if (rr->comp != nullptr && rr->comp->which == Z_RecordComp_simple) {
    if (rr->comp->u.simple == nullptr || rr->comp->u.simple->which != Z_ElementSetNames_generic) {
      rr->errcode = YAZ_BIB1_ELEMENT_SET_NAMES_UNSUPP;
      return 0;
    }
    element_set = rr->comp->u.simple->u.generic;
  } else if (rr->comp != nullptr && rr->comp->which == Z_RecordComp_complex) {
    // What SRU's fetch sends: the schema, and the same name as the element set.
    const Z_CompSpec* spec = rr->comp->u.complex;
    if (spec != nullptr && spec->generic != nullptr && spec->generic->elementSpec != nullptr &&
        spec->generic->elementSpec->which == Z_ElementSpec_elementSetName) {
      element_set = spec->generic->elementSpec->u.elementSetName;
    }
  }
  const char* schema = rr->schema != nullptr ? rr->schema : nullptr;
  bool brief = false;
  if (element_set != nullptr && !SchemaIs(element_set, {"F"})) {
    if (SchemaIs(element_set, {"B"})) {
      brief = true;
    } else if (schema == nullptr) {
      schema = element_set;
    }
  }
  RecordSyntax syntax = RecordSyntax::kUsmarc;
  const Odr_oid* format = rr->request_format;
  Odr_oid* output = odr_oiddup(rr->stream, yaz_oid_recsyn_usmarc);
  if (format == nullptr || oid_oidcmp(format, yaz_oid_recsyn_usmarc) == 0 || oid_oidcmp(format, yaz_oid_recsyn_marc21) == 0) {
    if (schema != nullptr && !SchemaIs(schema, {"F", "B"})) code = YAZ_BIB1_SPECIFIED_ELEMENT_SET_NAME_NOT_VALID_FOR_SPECIFIED_;
  } else if (oid_oidcmp(format, yaz_oid_recsyn_sutrs) == 0) {
    syntax = RecordSyntax::kSutrs;
    output = odr_oiddup(rr->stream, yaz_oid_recsyn_sutrs);
  } else if (oid_oidcmp(format, yaz_oid_recsyn_xml) == 0) {
    output = odr_oiddup(rr->stream, yaz_oid_recsyn_xml);
    if (schema == nullptr || SchemaIs(schema, {"marcxml", "marc21", kMarcXmlSchema, "info:srw/schema/1/marcxml-v1.2"})) {
      syntax = RecordSyntax::kMarcXml;
      rr->schema = odr_strdup(rr->stream, kMarcXmlSchema);
    } else if (SchemaIs(schema, {"fields", kFieldsSchema})) {
      syntax = RecordSyntax::kFields;
      rr->schema = odr_strdup(rr->stream, kFieldsSchema);
    } else {
      code = YAZ_BIB1_SPECIFIED_ELEMENT_SET_NAME_NOT_VALID_FOR_SPECIFIED_;
      addinfo = schema;
    }
  } else {
    code = YAZ_BIB1_RECORD_SYNTAX_UNSUPP;
    addinfo = "USMARC, MARC21, SUTRS and XML";
  }
  std::string record;
  if (code == 0) {
    SearchFault fault;
    bool ok = false;
    try {
      ok = RenderRecord(*set->base, set->mfns[static_cast<size_t>(rr->number - 1)], syntax, brief, &record, &fault);
    } catch (const std::exception& e) {
      fault = {YAZ_BIB1_SYSTEM_ERROR_IN_PRESENTING_RECORDS, e.what()};
    }
    if (!ok) {
      code = fault.code;
      addinfo = fault.addinfo;
    }
  }
  rr->basename = odr_strdup(rr->stream, set->base->name.c_str());
  rr->last_in_set = static_cast<size_t>(rr->number) == set->mfns.size();
  if (code != 0) {
    rr->errcode = code;
    rr->errstring = Dup(rr->stream, addinfo);
    rr->surrogate_flag = 1;
    return 0;
  }
  rr->output_format = output;
  rr->len = static_cast<int>(record.size());
  rr->record = static_cast<char*>(odr_malloc(rr->stream, record.size() + 1));
  std::memcpy(rr->record, record.data(), record.size());
  rr->record[record.size()] = '\0';
  return 0;
}

std::string ToUtf8(const ServedBase& base, const std::string& bytes) {
  std::string text;
  AppendFieldText(base.encoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &text);
  return text;
}

int Scan(void* handle, bend_scan_rr* rr) {
  (void)handle;
  int code = 0;
  std::string addinfo;
  ServedBase* base = RequestBase(rr->num_bases, rr->basenames, &code, &addinfo);
  TermQuery query;
  SearchFault fault;
  std::vector<ScanEntry> entries;
  if (base != nullptr) {
    const int wanted = std::clamp(rr->num_entries, 0, g_state->limits.scan_terms);
    const int before = std::clamp(rr->term_position - 1, 0, wanted);
    std::lock_guard<std::mutex> hold(base->lock);
    if (!TakeOperand(*base, rr->term, &query, &fault) ||
        !ScanTerms(*base, *query.target, query.term, before, wanted, &entries, &fault)) {
      code = fault.code;
      addinfo = fault.addinfo;
    } else {
      // Where the asked-for term stands: after the terms that sort before it.
      int position = 0;
      const std::string folded = FoldText(*base, query.term);
      while (position < static_cast<int>(entries.size()) && entries[static_cast<size_t>(position)].term < folded) ++position;
      rr->term_position = position + 1;
      if (rr->entries == nullptr || rr->num_entries < static_cast<int>(entries.size())) {
        rr->entries = static_cast<scan_entry*>(odr_malloc(rr->stream, sizeof(scan_entry) * (entries.size() + 1)));
      }
      for (size_t i = 0; i < entries.size(); ++i) {
        scan_entry& e = rr->entries[i];
        std::memset(&e, 0, sizeof e);
        e.term = Dup(rr->stream, ToUtf8(*base, entries[i].term));
        e.display_term = e.term;
        e.occurrences = entries[i].count;
      }
      rr->num_entries = static_cast<int>(entries.size());
      rr->status = static_cast<int>(entries.size()) < wanted ? BEND_SCAN_PARTIAL : BEND_SCAN_SUCCESS;
    }
  }
  if (code != 0) {
    rr->errcode = code;
    rr->errstring = Dup(rr->stream, addinfo);
    rr->num_entries = 0;
  }
  return 0;
}

int Delete(void* handle, bend_delete_rr* rr) {
  auto& session = *static_cast<Session*>(handle);
  if (rr->function == Z_DeleteResultSetRequest_all) {
    session.sets.clear();
  } else {
    for (int i = 0; i < rr->num_setnames; ++i) {
      const std::string name = rr->setnames[i] != nullptr ? rr->setnames[i] : "";
      const auto before = session.sets.size();
      session.sets.erase(std::remove_if(session.sets.begin(), session.sets.end(), [&](const ResultSet& s) { return s.name == name; }),
                         session.sets.end());
      if (rr->statuses != nullptr) rr->statuses[i] = session.sets.size() < before ? Z_DeleteStatus_success : Z_DeleteStatus_resultSetDidNotExist;
    }
  }
  rr->delete_status = Z_DeleteStatus_success;
  return 0;
}

int Explain(void* handle, bend_explain_rr* rr) {
  (void)handle;
  const ServedBase* base = FindBase(*g_state, rr->database);
  rr->explain_buf = Dup(rr->stream, ExplainRecord(*g_state, base));
  return 0;
}

}  // namespace

void SetServeState(ServeState* state) { g_state = state; }

ServedBase* FindBase(const ServeState& state, const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& base : state.bases) {
    if (strcasecmp(base->name.c_str(), name) == 0) return base.get();
  }
  return nullptr;
}

bend_initresult* ServeInit(bend_initrequest* request) {
  auto* result = static_cast<bend_initresult*>(odr_malloc(request->stream, sizeof(bend_initresult)));
  std::memset(result, 0, sizeof *result);
  request->implementation_name = odr_strdup(request->stream, "zempo-serve (ZEMPORAL)");
  request->implementation_version = odr_strdup(request->stream, ZEMPORAL_VERSION);
  request->bend_search = Search;
  request->bend_fetch = Fetch;
  request->bend_present = Present;
  request->bend_scan = Scan;
  request->bend_delete = Delete;
  request->bend_explain = Explain;
  request->named_result_sets = 1;
  result->handle = new Session;
  return result;
}

void ServeClose(void* handle) { delete static_cast<Session*>(handle); }
