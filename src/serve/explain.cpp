// SRU explain: a ZeeRex record of a base (its indexes, with the CQL names of the properties file
// the server ships and their Bib-1 use attributes, and its record schemas), or of the server
// with every base it serves.
#include <string>

#include "serve/backend.h"
#include "serve/record_render.h"

namespace {

struct CqlName {
  int use;
  const char* set;
  const char* name;
};

// As etc/cql.properties maps them.
constexpr CqlName kCqlNames[] = {
    {1017, "cql", "serverChoice"}, {1016, "cql", "anywhere"}, {4, "dc", "title"},
    {1003, "dc", "creator"},       {21, "dc", "subject"},     {31, "dc", "date"},
    {1018, "dc", "publisher"},     {7, "bath", "isbn"},       {8, "bath", "issn"},
    {1004, "bath", "personalName"}, {1005, "bath", "corporateName"}, {1006, "bath", "conferenceName"},
    {5, "bath", "seriesTitle"},    {12, "rec", "id"},         {13, "zemporal", "dewey"},
    {20, "zemporal", "classification"},
};

std::string Escaped(const std::string& text) {
  std::string out;
  AppendXmlText(text, &out);
  return out;
}

void PutServerInfo(const ServeState& state, const std::string& database, std::string* out) {
  // The listener's host and port, from tcp:HOST:PORT.
  std::string host = "localhost", port = "2100";
  std::string listen = state.listen;
  if (listen.rfind("tcp:", 0) == 0) listen = listen.substr(4);
  const size_t colon = listen.rfind(':');
  if (colon != std::string::npos) {
    host = listen.substr(0, colon);
    port = listen.substr(colon + 1);
  }
  *out += "<serverInfo protocol=\"SRU\" version=\"1.2\"><host>" + Escaped(host) + "</host><port>" + Escaped(port) +
          "</port><database>" + Escaped(database) + "</database></serverInfo>";
}

}  // namespace

std::string ExplainRecord(const ServeState& state, const ServedBase* base) {
  std::string out = "<explain xmlns=\"http://explain.z3950.org/dtd/2.0/\">";
  if (base == nullptr) {
    PutServerInfo(state, "", &out);
    out += "<databaseInfo><title>zempo-serve</title><description lang=\"en\">CDS/ISIS bases, read-only: ";
    for (size_t i = 0; i < state.bases.size(); ++i) out += (i ? ", " : "") + Escaped(state.bases[i]->name);
    out += "</description></databaseInfo>";
    // The bases by name, for clients (the web page) that offer a choice.
    out += "<metaInfo><bases xmlns=\"http://zemporal.invalid/bases\">";
    for (const auto& b : state.bases) out += "<base name=\"" + Escaped(b->name) + "\" records=\"" + std::to_string(b->last_mfn) + "\"/>";
    out += "</bases></metaInfo></explain>";
    return out;
  }
  PutServerInfo(state, base->name, &out);
  out += "<databaseInfo><title>" + Escaped(base->name) + "</title><extent>" + std::to_string(base->last_mfn) +
         " records</extent></databaseInfo>";
  out += "<indexInfo>";
  out += "<set identifier=\"info:srw/cql-context-set/1/cql-v1.2\" name=\"cql\"/>";
  out += "<set identifier=\"info:srw/cql-context-set/1/dc-v1.1\" name=\"dc\"/>";
  out += "<set identifier=\"http://zing.z3950.org/cql/bath/2.0/\" name=\"bath\"/>";
  out += "<set identifier=\"info:srw/cql-context-set/2/rec-1.1\" name=\"rec\"/>";
  out += "<set identifier=\"info:srw/cql-context-set/99/zemporal-1.0\" name=\"zemporal\"/>";
  for (const UseTarget& use : base->uses) {
    const char* name = UseName(use.use);
    out += "<index search=\"true\" scan=\"true\" sort=\"false\"><title lang=\"en\">" +
           Escaped(name != nullptr ? name : std::to_string(use.use)) + "</title>";
    for (const CqlName& cql : kCqlNames) {
      if (cql.use == use.use) out += "<map><name set=\"" + std::string(cql.set) + "\">" + cql.name + "</name></map>";
    }
    out += "<map><attr type=\"1\" set=\"bib1\">" + std::to_string(use.use) + "</attr></map></index>";
  }
  out += "</indexInfo><schemaInfo>";
  out += "<schema identifier=\"info:srw/schema/1/marcxml-v1.1\" name=\"marcxml\" retrieve=\"true\"><title>MARCXML</title></schema>";
  out += "<schema identifier=\"info:srw/schema/1/zemporal-fields\" name=\"fields\" retrieve=\"true\"><title>CDS/ISIS fields</title></schema>";
  out += "</schemaInfo><configInfo><default type=\"numberOfRecords\">10</default><setting type=\"maximumRecords\">" +
         std::to_string(state.limits.records_a_present) + "</setting></configInfo></explain>";
  return out;
}
