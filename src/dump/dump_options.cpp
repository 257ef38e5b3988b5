#include "dump/dump_options.h"

#include <iterator>

#include "cli/command_line.h"

#include "platform/halt.h"
#include "text/number_conversion.h"

namespace {

// The options, one row each; the enum names the rows in order.
enum DumpOption : size_t {
  kFormat, kEncoding, kActiveOnly, kJobs, kHelp, kVersion, kIsoLines, kTerms, kPostings, kQuery, kSubfields, kTags, kForce,
  kVerbose, kLeader, kKeepGoing
};

constexpr CommandOption kDumpOptions[] = {
    {"format", 'f', true}, {"encoding", 'e', true}, {"active-only", 'a', false},
    {"jobs", 'j', true},   {"help", 'h', false},    {"version", 'V', false},
    {"iso-lines", 0, false}, {"terms", 0, false},   {"postings", 0, false},  {"query", 'q', true},
    {"subfields", 0, false}, {"tags", 't', true},    {"force", 0, false},
    {"verbose", 'v', false}, {"leader", 'l', true}, {"keep-going", 'k', false},
};
static_assert(std::size(kDumpOptions) == kKeepGoing + 1, "one row an option, in the enum's order");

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
std::string Quoted(const std::string& arg) { return "'" + PrintableExcerpt(arg) + "'"; }

DumpOptions Problem(DumpOptions options, const std::string& what) {
  options.action = DumpAction::kUsageError;
  options.problem = "zempo-dump: " + what;
  return options;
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
         "                         a-z folded to A-Z; in \"...\" when they hold * + ^ ( )),\n"
         "                         TERM$ every term with that prefix, * and, + or,\n"
         "                         ^ and not, parentheses; ^ binds tightest, then *, then +\n"
         "      --terms            the dictionary instead of records, from PREFIX on, as\n"
         "                         JSON Lines: {\"term\":\"...\",\"tree\":1,\"postings\":12}\n"
         "      --postings         with --terms: each term's places too, as\n"
         "                         \"places\":[[mfn,tag,occurrence,word],...]\n"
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
         "damaged, 1 for a malformed query.\n";
}

DumpOptions ParseDumpOptions(const std::vector<std::string>& args) {
  DumpOptions options;
  bool format_given = false;
  bool leader_given = false;
  const CommandLine line = ParseCommandLine("zempo-dump", kDumpOptions, args);
  if (!line.problem.empty()) {
    options.action = DumpAction::kUsageError;
    options.problem = line.problem;
    return options;
  }
  // --help and --version are obeyed as soon as they come, the options before them checked.
  for (const CommandLine::Given& given : line.options) {
    const std::string& value = given.value;
    switch (given.option) {
      case kHelp:
        options.action = DumpAction::kHelp;
        return options;
      case kVersion:
        options.action = DumpAction::kVersion;
        return options;
      case kActiveOnly:
        options.active_only = true;
        break;
      case kFormat:
        format_given = true;
        if (value == "listing") {
          options.format = DumpFormat::kListing;
        } else if (value == "jsonl") {
          options.format = DumpFormat::kJsonLines;
        } else if (value == "iso2709") {
          options.format = DumpFormat::kIso2709;
        } else if (value == "marc21") {
          options.format = DumpFormat::kMarc21;
        } else if (value == "marcxml") {
          options.format = DumpFormat::kMarcXml;
        } else if (value == "mij") {
          options.format = DumpFormat::kMij;
        } else {
          return Problem(options, "unknown format " + Quoted(value) + " (listing, jsonl, iso2709, marc21, marcxml or mij)");
        }
        break;
      case kJobs: {
        int32_t jobs = 0;
        if (!ParseMfn(value, &jobs) || jobs < 1 || jobs > kMaxJobs) {
          return Problem(options, "--jobs needs a number from 1 to " + std::to_string(kMaxJobs) + ", not " +
                                      Quoted(value));
        }
        options.jobs = jobs;
        break;
      }
      case kEncoding:
      {
        std::string problem;
        if (!ParseEncodingName(value, &options.encoding, &problem)) {
          return Problem(options, "encoding " + Quoted(value) + ": " + problem +
                                      " (cp437, cp850, cp860, cp1252, latin1, utf8, raw, auto, or a single-byte"
                                      " code page iconv knows, as ISO-8859-2 or CP852)");
        }
      }
        break;
      case kIsoLines:
        options.iso_lines = true;
        break;
      case kTerms:
        options.terms = true;
        break;
      case kPostings:
        options.postings = true;
        break;
      case kQuery:
        options.query = value;
        options.has_query = true;
        break;
      case kSubfields:
        options.subfields = true;
        break;
      case kForce:
        options.force = true;
        break;
      case kVerbose:
        options.verbose = true;
        break;
      case kKeepGoing:
        options.keep_going = true;
        break;
      case kLeader: {
        std::string problem;
        if (!ParseMarcLeaderSetting(value, &options.leader, &problem)) {
          return Problem(options, "--leader " + Quoted(value) + ": " + problem);
        }
        leader_given = true;
        break;
      }
      case kTags: {
        std::string problem;
        if (!ParseTagList(value, &options.tags, &problem)) return Problem(options, "--tags: " + PrintableText(problem));
        break;
      }
      default:
        break;
    }
  }
  // The line form implies the format it is a form of, and no other.
  if (options.iso_lines) {
    if (format_given && options.format != DumpFormat::kIso2709) {
      return Problem(options, "--iso-lines is a form of iso2709 only");
    }
    options.format = DumpFormat::kIso2709;
  }
  if (options.subfields && options.format != DumpFormat::kJsonLines) {
    return Problem(options, "--subfields is a form of jsonl only");
  }
  const bool marc = options.format == DumpFormat::kMarc21 || options.format == DumpFormat::kMarcXml ||
                    options.format == DumpFormat::kMij;
  if (leader_given && !marc) return Problem(options, "--leader goes with marc21, marcxml or mij");
  if (options.format == DumpFormat::kMarcXml && options.encoding.encoding == DumpEncoding::kRaw) {
    return Problem(options, "marcxml is UTF-8: name the code page with -e instead of raw");
  }
  const std::vector<std::string>& positional = line.operands;
  if (options.postings && !options.terms) return Problem(options, "--postings goes with --terms");
  if (options.terms && options.has_query) return Problem(options, "--terms and --query go apart");
  if (options.terms) {
    // The dictionary: DATABASE and a prefix, no range.
    if (positional.empty()) return Problem(options, "no database named");
    if (positional.size() > 2) return Problem(options, "too many arguments");
    options.database = positional[0];
    if (options.database.size() > kShortTextCapacity) {
      return Problem(options, "the database name is longer than 255 bytes");
    }
    if (positional.size() > 1) options.terms_prefix = positional[1];
    return options;
  }
  if (positional.empty()) return Problem(options, "no database named");
  if (positional.size() > 3) return Problem(options, "too many arguments");
  options.database = positional[0];
  if (positional.size() > 1 && !ParseMfn(positional[1], &options.from)) {
    return Problem(options, "FROM is not a number: " + Quoted(positional[1]));
  }
  if (positional.size() > 2) {
    if (!ParseMfn(positional[2], &options.to)) {
      return Problem(options, "TO is not a number: " + Quoted(positional[2]));
    }
    options.has_to = true;
  }
  return options;
}
