// zempo-serve: CDS/ISIS bases on the library network, read-only: Z39.50 and SRU on YAZ's
// generic frontend server, and a web page served by the same listener.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <yaz/backend.h>

#include "platform/halt.h"
#include "serve/backend.h"
#include "serve/base_catalogue.h"
#include "serve/serve_options.h"

namespace {

std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

// The web page and the properties file: installed beside the program (PREFIX/share/zemporal),
// or else in the source tree the program was built from.
std::string Installed(const std::string& name) {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    const std::string installed = Absolute(dir + "/../share/zemporal/" + name);
    if (!installed.empty()) return installed;
  }
  return Absolute(std::string(ZEMPORAL_SOURCE_DIR) + "/" + name);
}

bool ReadSmallFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(kMaxBaseFileBytes + 1, '\0');
  in.read(text->data(), static_cast<std::streamsize>(text->size()));
  text->resize(static_cast<size_t>(in.gcount()));
  return true;
}

ServeState g_state;

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  ServeOptions options = ParseServeOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.action) {
    case ServeAction::kHelp:
      std::cout << ServeUsageText();
      return std::cout.flush() ? 0 : 101;
    case ServeAction::kVersion:
      std::cout << "zempo-serve (ZEMPORAL) " ZEMPORAL_VERSION "\n";
      return std::cout.flush() ? 0 : 101;
    case ServeAction::kUsageError:
      std::cerr << options.problem << "\nTry 'zempo-serve --help' for more information.\n";
      return 1;
    case ServeAction::kServe:
      break;
  }
  std::string problem;
  if (!options.bases_file.empty()) {
    std::string text;
    if (!ReadSmallFile(options.bases_file, &text)) {
      std::cerr << "zempo-serve: cannot read " << PrintableText(options.bases_file) << "\n";
      return 2;
    }
    std::vector<BaseSpec> more;
    if (!ParseBaseFile(text, &more, &problem)) {
      std::cerr << "zempo-serve: " << PrintableText(options.bases_file) << ": " << PrintableText(problem) << "\n";
      return 1;
    }
    options.bases.insert(options.bases.end(), more.begin(), more.end());
  }
  if (!CheckBaseTable(options.bases, &problem)) {
    std::cerr << "zempo-serve: " << PrintableText(problem) << "\nTry 'zempo-serve --help' for more information.\n";
    return 1;
  }
  const std::string web = options.web_dir.empty() ? Installed("web") : Absolute(options.web_dir);
  const std::string cql = options.cql_file.empty() ? Installed("etc/cql.properties") : Absolute(options.cql_file);
  if (cql.empty()) {
    std::cerr << "zempo-serve: the CQL properties file is missing" << (options.cql_file.empty() ? "" : ": " + PrintableText(options.cql_file)) << "\n";
    return 2;
  }
  if (web.empty() && !options.web_dir.empty()) {
    std::cerr << "zempo-serve: no folder " << PrintableText(options.web_dir) << "\n";
    return 2;
  }
  g_state.limits = options.limits;
  g_state.listen = options.listen;
  for (const BaseSpec& spec : options.bases) {
    auto base = std::make_unique<ServedBase>();
    if (!OpenServedBase(spec, base.get(), &problem)) {
      std::cerr << "zempo-serve: base " << spec.name << ": " << PrintableText(problem) << "\n";
      return 2;
    }
    std::cerr << "zempo-serve: " << spec.name << " = " << PrintableText(spec.path) << ": " << base->last_mfn
              << " MFNs, searched through "
              << (base->source == TermSource::kInvertedFile ? "its inverted file"
                  : base->source == TermSource::kWordIndex ? "a word index of its fields"
                                                           : "nothing (no inverted file, too large for a word index)")
              << ", " << base->uses.size() << " use attributes"
              << (HasDisplayFormat(*base->catalogue) ? ", SUTRS through " + PrintableText(DisplayFormatPath(*base->catalogue)) : std::string())
              << (HasFieldTable(*base->catalogue) ? ", field names from its field table" : "") << "\n";
    if (!base->note.empty()) std::cerr << "zempo-serve: " << spec.name << ": " << PrintableText(base->note) << "\n";
    g_state.bases.push_back(std::move(base));
  }
  SetServeState(&g_state);

  // The frontend server reads its configuration from a file: one in memory, never on disk.
  const std::string log_file = options.log_file.empty() ? std::string() : options.log_file;
  std::string web_parent, web_name;
  if (!web.empty()) {
    web_parent = web.substr(0, web.rfind('/'));
    web_name = web.substr(web.rfind('/') + 1);
    if (web_parent.empty()) web_parent = "/";
  }
  const std::string config = GfsConfig(options.listen, web_parent, web_name, cql);
  const int fd = memfd_create("zempo-serve.xml", 0);
  if (fd < 0 || write(fd, config.data(), config.size()) != static_cast<ssize_t>(config.size())) {
    std::cerr << "zempo-serve: cannot make the server's configuration\n";
    return 2;
  }
  const std::string config_path = "/proc/self/fd/" + std::to_string(fd);
  std::vector<std::string> gfs = {"zempo-serve", "-T", "-f", config_path, "-t", std::to_string(options.idle_minutes),
                                  "-k", std::to_string(options.max_message_kib), "-v", options.log_level};
  if (!log_file.empty()) {
    gfs.push_back("-l");
    gfs.push_back(log_file);
  }
  std::vector<char*> gfs_argv;
  for (std::string& s : gfs) gfs_argv.push_back(s.data());
  gfs_argv.push_back(nullptr);
  return statserv_main(static_cast<int>(gfs.size()), gfs_argv.data(), ServeInit, ServeClose);
}
