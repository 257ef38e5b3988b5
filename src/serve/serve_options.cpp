#include "serve/serve_options.h"

#include <getopt.h>

#include <climits>
#include <cstdlib>

#include "serve/record_render.h"

namespace {

bool TakeCount(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < low || n > high) return false;
  *value = static_cast<int>(n);
  return true;
}

std::string Xml(const std::string& text) {
  std::string out;
  AppendXmlText(text, &out);
  return out;
}

}  // namespace

const char* ServeUsageText() {
  return "Usage: zempo-serve [OPTION]... NAME=PATH...\n"
         "Serves CDS/ISIS bases read-only over Z39.50 and SRU, and a web page that searches them.\n"
         "\n"
         "  NAME=PATH            serve the database PATH (as zempo takes it) under the name NAME\n"
         "  -b, --bases FILE     more bases, a NAME=PATH [SETTING]... line each\n"
         "  -l, --listen ADDR    where to listen, in YAZ's form (default tcp:127.0.0.1:2100,\n"
         "                       the loopback only; tcp:0.0.0.0:2100 puts it on the network)\n"
         "      --web DIR        the web page's folder (default: the one installed with the program)\n"
         "      --cql FILE       the CQL-to-Bib-1 properties (default: the one installed)\n"
         "      --max-records N  records in one present or SRU response (default 100, at most 1000)\n"
         "      --max-sets N     result sets of one session (default 16, at most 256)\n"
         "      --idle MINUTES   a session idle this long is closed (default 10)\n"
         "      --max-message KIB  the largest request or response (default 1024)\n"
         "      --log FILE       the server's log (default: the standard error)\n"
         "      --log-level LIST YAZ's log levels (default fatal,warn; add request for one line each)\n"
         "  -h, --help           this text\n"
         "  -V, --version        the version\n"
         "\n"
         "The web page is at http://ADDRESS/web/index.html; SRU at http://ADDRESS/NAME.\n"
         "See zempo-serve(1) for the settings of a base and the limits.\n";
}

ServeOptions ParseServeOptions(const std::vector<std::string>& args) {
  ServeOptions options;
  enum { kWeb = 1000, kCql, kMaxRecords, kMaxSets, kIdle, kMaxMessage, kLog, kLogLevel };
  static const option kLong[] = {
      {"bases", required_argument, nullptr, 'b'},   {"listen", required_argument, nullptr, 'l'},
      {"web", required_argument, nullptr, kWeb},    {"cql", required_argument, nullptr, kCql},
      {"max-records", required_argument, nullptr, kMaxRecords}, {"max-sets", required_argument, nullptr, kMaxSets},
      {"idle", required_argument, nullptr, kIdle},  {"max-message", required_argument, nullptr, kMaxMessage},
      {"log", required_argument, nullptr, kLog},    {"log-level", required_argument, nullptr, kLogLevel},
      {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  std::vector<std::string> storage = args;
  storage.insert(storage.begin(), "zempo-serve");
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  optind = 0;
  opterr = 0;
  auto fail = [&](std::string problem) {
    options.action = ServeAction::kUsageError;
    options.problem = "zempo-serve: " + problem;
    return options;
  };
  for (;;) {
    const int c = getopt_long(static_cast<int>(storage.size()), argv.data(), "b:l:hV", kLong, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'b': options.bases_file = optarg; break;
      case 'l': options.listen = optarg; break;
      case kWeb: options.web_dir = optarg; break;
      case kCql: options.cql_file = optarg; break;
      case kMaxRecords:
        if (!TakeCount(optarg, 1, 1000, &options.limits.records_a_present)) return fail("--max-records takes 1 to 1000");
        break;
      case kMaxSets:
        if (!TakeCount(optarg, 1, 256, &options.limits.result_sets)) return fail("--max-sets takes 1 to 256");
        break;
      case kIdle:
        if (!TakeCount(optarg, 1, 24 * 60, &options.idle_minutes)) return fail("--idle takes 1 to 1440 minutes");
        break;
      case kMaxMessage:
        if (!TakeCount(optarg, 16, 65536, &options.max_message_kib)) return fail("--max-message takes 16 to 65536 KiB");
        break;
      case kLog: options.log_file = optarg; break;
      case kLogLevel: options.log_level = optarg; break;
      case 'h': options.action = ServeAction::kHelp; return options;
      case 'V': options.action = ServeAction::kVersion; return options;
      default: {
        const std::string bad = optind > 0 && optind <= static_cast<int>(storage.size()) ? argv[static_cast<size_t>(optind - 1)] : "?";
        return fail(optopt != 0 ? std::string("option needs a value or is unknown: ") + bad
                                : "unknown option: " + bad);
      }
    }
  }
  if (options.listen.empty() || options.listen.size() > 200) return fail("--listen: an address such as tcp:127.0.0.1:2100");
  // getopt_long has moved the operands behind the options in argv (not in `storage`).
  for (int i = optind; i < static_cast<int>(storage.size()); ++i) {
    BaseSpec spec;
    std::string problem;
    if (!ParseBaseSpec(argv[static_cast<size_t>(i)], &spec, &problem)) return fail(problem);
    options.bases.push_back(std::move(spec));
  }
  return options;
}

std::string GfsConfig(const std::string& listen, const std::string& web_parent, const std::string& web_name,
                      const std::string& cql_file) {
  std::string config = "<yazgfs>\n  <listen id=\"main\">" + Xml(listen) + "</listen>\n  <server id=\"zempo\" listenref=\"main\">\n";
  if (!web_parent.empty()) {
    // YAZ serves every path that starts with the docpath: with the slash, a folder beside the
    // page's whose name starts with the same letters ("web-old/") is not one of them.
    config += "    <directory>" + Xml(web_parent) + "</directory>\n    <docpath>" + Xml(web_name) + "/</docpath>\n";
  }
  config += "    <cql2rpn>" + Xml(cql_file) + "</cql2rpn>\n  </server>\n</yazgfs>\n";
  return config;
}
