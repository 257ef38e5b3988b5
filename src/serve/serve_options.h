// zempo-serve's command line, read with getopt_long as the other programs read theirs.
#pragma once

#include <string>
#include <vector>

#include "serve/backend.h"
#include "serve/base_table.h"

enum class ServeAction { kServe, kHelp, kVersion, kUsageError };

struct ServeOptions {
  ServeAction action = ServeAction::kServe;
  std::string problem;
  std::string listen = "tcp:127.0.0.1:2100";
  std::vector<BaseSpec> bases;
  std::string bases_file;
  std::string web_dir;     // empty: found beside the program
  std::string cql_file;    // likewise
  ServeLimits limits;
  int idle_minutes = 10;
  int max_message_kib = 1024;
  std::string log_file;
  std::string log_level = "fatal,warn";
};

ServeOptions ParseServeOptions(const std::vector<std::string>& args);
const char* ServeUsageText();

// The configuration YAZ's frontend server reads (-f): the listener, the static files of the
// web page, the CQL properties file. Paths are written as given.
std::string GfsConfig(const std::string& listen, const std::string& web_parent, const std::string& web_name,
                      const std::string& cql_file);
