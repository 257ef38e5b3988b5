#include "dump/dump_options.h"

#include <array>
#include <iterator>

#include "cli/command_line.h"
#include "platform/halt.h"
#include "text/number_conversion.h"

namespace {

// The MFNs (and the thread count) are read as zempo reads its starting MFN (decimal, or
// hexadecimal after "$"), but what is not a number is refused rather than taken as 0: a
// script should hear of its typo.
bool ParseMfn(const std::string& arg, int32_t* value) {
  if (arg.size() > kShortTextCapacity) return false;
  uint16_t code = 0;
  *value = ConvertNumber(MakeText(arg), &code);
  return code == 0;
}

// An argument quoted in a message for the terminal, shown and not obeyed.
// Appended, not "'" + a temporary: GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
std::string Quoted(const std::string& arg) {
  std::string quoted(1, '\'');
  quoted += PrintableExcerpt(arg);
  quoted += '\'';
  return quoted;
}

DumpOptions Problem(DumpOptions options, const std::string& what) {
  options.action = DumpAction::kUsageError;
  options.problem = "zempo-dump: " + what;
  return options;
}

// What an option does with its value: false, with the problem said (after "zempo-dump: "),
// for a value it refuses. --help and --version set the action, which ends the reading.
using ApplyOption = bool (*)(const std::string& value, DumpOptions* options, std::string* problem);

constexpr DumpFormat kFormats[] = {DumpFormat::kListing, DumpFormat::kJsonLines, DumpFormat::kIso2709,
                                   DumpFormat::kMarc21,  DumpFormat::kMarcXml,   DumpFormat::kMij};

bool ApplyFormat(const std::string& value, DumpOptions* options, std::string* problem) {
  options->format_given = true;
  for (const DumpFormat format : kFormats) {
    if (value == DumpFormatName(format)) {
      options->format = format;
      return true;
    }
  }
  *problem = "unknown format " + Quoted(value) + " (listing, jsonl, iso2709, marc21, marcxml or mij)";
  return false;
}

bool ApplyEncoding(const std::string& value, DumpOptions* options, std::string* problem) {
  if (ParseEncodingName(value, &options->encoding, problem)) return true;
  *problem = "encoding " + Quoted(value) + ": " + *problem +
             " (cp437, cp850, cp860, cp1252, latin1, utf8, raw, auto, or a single-byte code page iconv knows,"
             " as ISO-8859-2 or CP852)";
  return false;
}

bool ApplyJobs(const std::string& value, DumpOptions* options, std::string* problem) {
  int32_t jobs = 0;
  if (!ParseMfn(value, &jobs) || jobs < 1 || jobs > kMaxJobs) {
    *problem = "--jobs needs a number from 1 to " + std::to_string(kMaxJobs) + ", not " + Quoted(value);
    return false;
  }
  options->jobs = jobs;
  return true;
}

bool ApplyTags(const std::string& value, DumpOptions* options, std::string* problem) {
  if (ParseTagList(value, &options->tags, problem)) return true;
  *problem = "--tags: " + PrintableText(*problem);
  return false;
}

bool ApplyQuery(const std::string& value, DumpOptions* options, std::string*) {
  options->query = value;
  options->has_query = true;
  return true;
}

bool ApplyPft(const std::string& value, DumpOptions* options, std::string*) {
  options->has_pft = true;
  options->pft = value;
  return true;
}

bool ApplyHtml(const std::string& value, DumpOptions* options, std::string* problem) {
  if (value != "raw" && value != "text") {
    *problem = "--html " + Quoted(value) + ": raw or text";
    return false;
  }
  options->html_text = value == "text";
  options->html_given = true;
  return true;
}

bool ApplyLanguage(const std::string& value, DumpOptions* options, std::string*) {
  options->language = value;
  return true;
}

bool ApplyLeader(const std::string& value, DumpOptions* options, std::string* problem) {
  options->leader_given = true;
  if (ParseMarcLeaderSetting(value, &options->leader, problem)) return true;
  *problem = "--leader " + Quoted(value) + ": " + *problem;
  return false;
}

// An option without a value that sets one member.
template <bool DumpOptions::*kMember>
bool Set(const std::string&, DumpOptions* options, std::string*) {
  options->*kMember = true;
  return true;
}

// An option whose value is kept as it is given (a file's name).
template <std::string DumpOptions::*kMember>
bool SetText(const std::string& value, DumpOptions* options, std::string*) {
  options->*kMember = value;
  return true;
}

// --fst, or --fst=FILE: the dictionary rebuilt from the base's own select table, or FILE.
bool ApplyFst(const std::string& value, DumpOptions* options, std::string*) {
  options->rebuild = true;
  options->fst_file = value;
  return true;
}

template <DumpAction kAction>
bool Answer(const std::string&, DumpOptions* options, std::string*) {
  options->action = kAction;
  return true;
}

struct DumpOptionRow {
  CommandOption option;
  ApplyOption apply;
};

// Every option: a row here, a member of DumpOptions, and its lines in DumpUsageText; a check
// against other options, if it has one, in CheckCombinations. The rows' order is getopt's
// table order; it decides nothing else.
constexpr DumpOptionRow kDumpOptionRows[] = {
    {{"format", 'f', true}, ApplyFormat},
    {{"encoding", 'e', true}, ApplyEncoding},
    {{"active-only", 'a', false}, Set<&DumpOptions::active_only>},
    {{"jobs", 'j', true}, ApplyJobs},
    {{"help", 'h', false}, Answer<DumpAction::kHelp>},
    {{"version", 'V', false}, Answer<DumpAction::kVersion>},
    {{"iso-lines", 0, false}, Set<&DumpOptions::iso_lines>},
    {{"terms", 0, false}, Set<&DumpOptions::terms>},
    {{"postings", 0, false}, Set<&DumpOptions::postings>},
    {{"query", 'q', true}, ApplyQuery},
    {{"subfields", 0, false}, Set<&DumpOptions::subfields>},
    {{"tags", 't', true}, ApplyTags},
    {{"force", 0, false}, Set<&DumpOptions::force>},
    {{"verbose", 'v', false}, Set<&DumpOptions::verbose>},
    {{"leader", 'l', true}, ApplyLeader},
    {{"keep-going", 'k', false}, Set<&DumpOptions::keep_going>},
    {{"pft", 0, true}, ApplyPft},
    {{"html", 0, true}, ApplyHtml},
    {{"names", 0, false}, Set<&DumpOptions::names>},
    {{"lang", 0, true}, ApplyLanguage},
    {{"fst", 0, false, true}, ApplyFst},
    {{"check-index", 0, false}, Set<&DumpOptions::check_index>},
    {{"stw", 0, true}, SetText<&DumpOptions::stw_file>},
    {{"alphabet", 0, true}, SetText<&DumpOptions::alphabet_file>},
    {{"uctab", 0, true}, SetText<&DumpOptions::uctab_file>},
};

constexpr auto kDumpOptions = [] {
  std::array<CommandOption, std::size(kDumpOptionRows)> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = kDumpOptionRows[i].option;
  return table;
}();

// What one option says about another, once all are read; empty when they agree.
std::string CheckCombinations(DumpOptions* options) {
  // The line form implies the format it is a form of, and no other.
  if (options->iso_lines) {
    if (options->format_given && options->format != DumpFormat::kIso2709) return "--iso-lines is a form of iso2709 only";
    options->format = DumpFormat::kIso2709;
  }
  // --pft is a format of its own.
  if (options->has_pft) {
    if (options->format_given) return "--pft is a format of its own: give it without -f";
    options->format = DumpFormat::kPft;
  }
  if (options->html_given && !options->has_pft) return "--html goes with --pft";
  if (options->names && options->format != DumpFormat::kJsonLines) return "--names goes with jsonl";
  if (options->subfields && options->format != DumpFormat::kJsonLines) return "--subfields is a form of jsonl only";
  const bool marc = options->format == DumpFormat::kMarc21 || options->format == DumpFormat::kMarcXml ||
                    options->format == DumpFormat::kMij;
  if (options->leader_given && !marc) return "--leader goes with marc21, marcxml or mij";
  if (options->format == DumpFormat::kMarcXml && options->encoding.encoding == DumpEncoding::kRaw) {
    return "marcxml is UTF-8: name the code page with -e instead of raw";
  }
  if (options->postings && !options->terms) return "--postings goes with --terms";
  if (options->terms && options->has_query) return "--terms and --query go apart";
  if (options->check_index && (options->terms || options->has_query)) {
    return "--check-index goes apart from --terms and --query";
  }
  if (options->rebuild && !options->terms && !options->has_query && !options->check_index) {
    return "--fst goes with --terms, --query or --check-index";
  }
  return {};
}

// DATABASE and then, for the dictionary, a prefix; else a range of MFNs.
std::string TakeOperands(const std::vector<std::string>& positional, DumpOptions* options) {
  if (positional.empty()) return "no database named";
  if (positional.size() > (options->check_index ? 1 : options->terms ? 2 : 3)) return "too many arguments";
  options->database = positional[0];
  if (options->terms || options->check_index) {
    if (options->database.size() > kShortTextCapacity) return "the database name is longer than 255 bytes";
    if (positional.size() > 1) options->terms_prefix = positional[1];
    return {};
  }
  if (positional.size() > 1 && !ParseMfn(positional[1], &options->from)) {
    return "FROM is not a number: " + Quoted(positional[1]);
  }
  if (positional.size() > 2) {
    if (!ParseMfn(positional[2], &options->to)) return "TO is not a number: " + Quoted(positional[2]);
    options->has_to = true;
  }
  return {};
}

}  // namespace

const char* DumpFormatName(DumpFormat format) {
  switch (format) {
    case DumpFormat::kListing: return "listing";
    case DumpFormat::kJsonLines: return "jsonl";
    case DumpFormat::kIso2709: return "iso2709";
    case DumpFormat::kMarc21: return "marc21";
    case DumpFormat::kMarcXml: return "marcxml";
    case DumpFormat::kMij: return "mij";
    case DumpFormat::kPft: return "pft";
  }
  return "";
}

const char* DumpUsageText() {
  return "Usage: zempo-dump [OPTION]... DATABASE [FROM [TO]]\n"
         "       zempo-dump --terms [--postings] DATABASE [PREFIX]\n"
         "Writes the records of a CDS/ISIS database, MFN FROM (default 1) to TO (default the\n"
         "last), to the standard output. DATABASE is named as for zempo: path and base name\n"
         "of the .MST and .XRF files, matched without regard to case.\n"
         "\n"
         "  -f, --format=FORMAT    listing: the browser's record lines (the default);\n"
         "                         jsonl: one JSON object a record, fields whole;\n"
         "                         iso2709: the exchange format, the texts' ^x marks kept,\n"
         "                         for another CDS/ISIS installation;\n"
         "                         marc21: ISO 2709 as MARC 21, for a library system\n"
         "                         (indicators, subfields, the leader from tags 3000+n);\n"
         "                         marcxml: the same as MARCXML; mij: as MARC-in-JSON\n"
         "      --iso-lines        ISO 2709 in lines of 80 bytes ended by CR LF, as CDS/ISIS\n"
         "                         installations exchange it (implies -f iso2709)\n"
         "  -e, --encoding=NAME    the code page of the field texts: cp437 (the default),\n"
         "                         cp850, cp860, cp1252, latin1, utf8, any single-byte code\n"
         "                         page iconv knows (ISO-8859-2, WINDOWS-1252, CP852, ...),\n"
         "                         in any case, auto (the browser's guess, named on stderr),\n"
         "                         or raw (the bytes unchanged; in jsonl, bytes\n"
         "                         from 80h up as \\u0080-\\u00ff). Controls that could steer\n"
         "                         a terminal are U+FFFD in the listing, \\u escapes in jsonl\n"
         "      --subfields        jsonl: each field as [tag, leading text, [[code, text], ...]],\n"
         "                         split at its ^x marks\n"
         "      --pft=NAME|@FILE|FORMAT  each record as a display format lays it out: one\n"
         "                         of the base's own (NAME.pft beside the master file, or in\n"
         "                         the web layout's pfts/LANG/ and pfts/), the format in FILE,\n"
         "                         or else the text itself as a format; padrao: each field\n"
         "                         named from the base's field table\n"
         "      --html=text|raw    --pft: a format's HTML as text (the default) or as it is\n"
         "      --names            jsonl: \"names\":{\"TAG\":\"NAME\",...} from the base's field table\n"
         "      --lang=LANG        the language of the base's formats and field table (else\n"
         "                         the locale's, then pt, en, es)\n"
         "  -t, --tags=LIST        keep only these fields, in every format: tags and ranges,\n"
         "                         as in 245,260,700-799\n"
         "      --force            write raw bytes (-e raw, -f iso2709) to a terminal too\n"
         "  -a, --active-only      leave out deleted and absent records\n"
         "  -l, --leader=POS=VALUE marc21, marcxml, mij: set leader positions 5-9 and 17-19\n"
         "                         in every record (repeatable; # is a blank), as 6=am\n"
         "  -k, --keep-going       a record that cannot be read is named on stderr and the\n"
         "                         rest written; the exit status is then 65\n"
         "  -v, --verbose          a line on stderr for each record that leaves out a field\n"
         "                         the format cannot hold (else one line a tag and cause)\n"
         "  -j, --jobs=N           read with N threads (default: one a processor, at most 16);\n"
         "                         the output is the same\n"
         "  -q, --query=EXPR       only the records the search EXPR names, over the\n"
         "                         database's inverted file: terms (as in its dictionary,\n"
         "                         a-z folded to A-Z; in \"...\" when they hold * + ^ ( ) \"\n"
         "                         or end in $, with \"\" for \" and $$ at the end for $),\n"
         "                         TERM$ every term with that prefix, * and, + or,\n"
         "                         ^ and not, parentheses; ^ binds tightest, then *, then +\n"
         "      --terms            the dictionary instead of records, from PREFIX on, as\n"
         "                         JSON Lines: {\"term\":\"...\",\"tree\":1,\"postings\":12}\n"
         "      --postings         with --terms: each term's places too, as\n"
         "                         \"places\":[[mfn,tag,occurrence,word],...]\n"
         "      --fst[=FILE]       with --terms or --query: the dictionary rebuilt from the\n"
         "                         select table FILE (default the base's own NAME.fst; none:\n"
         "                         every word of every field) instead of the stored one\n"
         "      --check-index      the stored inverted file against the rebuild (with\n"
         "                         --fst=FILE, from that select table): one summary line,\n"
         "                         and with --verbose a JSON line a term that differs\n"
         "      --stw=FILE         the rebuild's stop words (default: none)\n"
         "      --alphabet=FILE    the rebuild's alphabet table (default isisac.tab beside\n"
         "                         the master file or up to three folders above it)\n"
         "      --uctab=FILE       the upper-case table of the rebuild and of typed terms\n"
         "                         (default isisuc.tab, found as isisac.tab is)\n"
         "  -h, --help             this text\n"
         "  -V, --version          the version\n"
         "\n"
         "Short options may be bundled and take their values attached (-aj4, -fjsonl), long\n"
         "ones may be shortened while they stay unambiguous, and \"--\" ends the options.\n"
         "FROM and TO may be negative (\"-3\"); a DATABASE named with a leading \"-\" follows \"--\".\n"
         "\n"
         "Exit status: 0 when done (also when the reader of the output went away), 1 for a\n"
         "wrong command line, otherwise the run-time error's number (2 file missing,\n"
         "3 directory missing, 5 access refused, 100 a damaged file, 101 a failed write);\n"
         "65 with --keep-going when records that could not be read are missing;\n"
         "130 or 143 when Ctrl-C or SIGTERM stopped it, after a whole record.\n"
         "With --terms or --query: 2 when the database has no inverted file, 100 when it is\n"
         "damaged, 1 for a malformed query or select table; with --check-index: 10 when the\n"
         "stored index and the rebuild differ.\n";
}

DumpOptions ParseDumpOptions(const std::vector<std::string>& args) {
  DumpOptions options;
  const CommandLine line = ParseCommandLine("zempo-dump", kDumpOptions, args);
  if (!line.problem.empty()) {
    options.action = DumpAction::kUsageError;
    options.problem = line.problem;
    return options;
  }
  // --help and --version are obeyed as soon as they come, the options before them checked.
  for (const CommandLine::Given& given : line.options) {
    std::string problem;
    if (!kDumpOptionRows[given.option].apply(given.value, &options, &problem)) return Problem(options, problem);
    if (options.action != DumpAction::kDump) return options;
  }
  std::string problem = CheckCombinations(&options);
  if (problem.empty()) problem = TakeOperands(line.operands, &options);
  return problem.empty() ? options : Problem(options, problem);
}
