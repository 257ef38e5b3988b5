#include "serve/base_table.h"

#include <algorithm>

namespace {

bool NameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

bool KnownKey(std::string_view key) {
  if (key == "encoding" || key == "brief") return true;
  if (key.substr(0, 4) != "use." || key.size() == 4 || key.size() > 9) return false;
  return std::all_of(key.begin() + 4, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool ValidBaseName(std::string_view name) {
  if (name.empty() || name.size() > kMaxBaseNameLength || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), NameByte);
}

bool ParseBaseSpec(std::string_view text, BaseSpec* spec, std::string* problem) {
  *spec = BaseSpec{};
  text = Trim(text);
  // The first word is NAME=PATH; a path with blanks goes in a base file's line as the last
  // thing only when it has no settings, so the split is on the first blank after "=".
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    *problem = "a base is NAME=PATH: '" + std::string(text.substr(0, 80)) + "' has no '='";
    return false;
  }
  const std::string_view name = text.substr(0, equals);
  if (!ValidBaseName(name)) {
    *problem = "a base name is 1 to 64 letters, digits, '_', '-' or '.': '" + std::string(name.substr(0, 80)) + "'";
    return false;
  }
  std::string_view rest = text.substr(equals + 1);
  size_t blank = rest.find_first_of(" \t");
  const std::string_view path = rest.substr(0, blank);
  if (path.empty()) {
    *problem = "base '" + std::string(name) + "' has no path";
    return false;
  }
  spec->name = std::string(name);
  spec->path = std::string(path);
  rest = blank == std::string_view::npos ? std::string_view{} : Trim(rest.substr(blank));
  while (!rest.empty()) {
    blank = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view{} : Trim(rest.substr(blank));
    const size_t at = word.find('=');
    const std::string_view key = word.substr(0, at);
    if (at == std::string_view::npos || !KnownKey(key)) {
      *problem = "base '" + spec->name + "': unknown setting '" + std::string(word.substr(0, 80)) +
                 "' (encoding=, use.N=, brief=)";
      return false;
    }
    spec->settings.push_back({std::string(key), std::string(word.substr(at + 1))});
  }
  return true;
}

bool ParseBaseFile(std::string_view text, std::vector<BaseSpec>* specs, std::string* problem) {
  if (text.size() > kMaxBaseFileBytes) {
    *problem = "the base file is larger than 1 MiB";
    return false;
  }
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    BaseSpec spec;
    if (!ParseBaseSpec(line, &spec, problem)) {
      *problem = "line " + std::to_string(line_number) + ": " + *problem;
      return false;
    }
    specs->push_back(std::move(spec));
  }
  return true;
}

bool CheckBaseTable(const std::vector<BaseSpec>& specs, std::string* problem) {
  if (specs.empty()) {
    *problem = "no base named: give NAME=PATH or --bases FILE";
    return false;
  }
  if (specs.size() > kMaxBases) {
    *problem = "more than " + std::to_string(kMaxBases) + " bases";
    return false;
  }
  for (size_t i = 0; i < specs.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (specs[i].name == specs[j].name) {
        *problem = "base '" + specs[i].name + "' is named twice";
        return false;
      }
    }
  }
  return true;
}

const std::string* FindSetting(const BaseSpec& spec, std::string_view key) {
  for (const BaseSetting& setting : spec.settings) {
    if (setting.key == key) return &setting.value;
  }
  return nullptr;
}
