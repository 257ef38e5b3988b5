#include "catalogue/base_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr size_t kMostFormats = 4096;  // a folder holding more lists its first ones

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool EndsNoCase(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() && SameNoCase(name.substr(name.size() - suffix.size()), suffix);
}

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

// A regular file itself, not a link to one.
bool RegularFile(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Folder(const std::string& path) {
  struct stat st{};
  return ::lstat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each entry of `folder` (its name only), regular files only.
template <class Each>
void ForEachFile(const std::string& folder, Each each) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  size_t seen = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || ++seen > kMostFormats) continue;
    if (!RegularFile(Join(folder, name))) continue;
    each(name);
  }
  ::closedir(dir);
}

// The file called `wanted` in any case in `folder`; the exact case first.
bool FindNoCase(const std::string& folder, std::string_view wanted, std::string* path) {
  const std::string exact = Join(folder, wanted);
  if (RegularFile(exact)) {
    *path = exact;
    return true;
  }
  bool found = false;
  ForEachFile(folder, [&](std::string_view name) {
    if (!found && SameNoCase(name, wanted)) {
      *path = Join(folder, name);
      found = true;
    }
  });
  return found;
}

// The folder's entry called `wanted` in any case, when it is a folder.
bool SubfolderNoCase(const std::string& folder, std::string_view wanted, std::string* path) {
  const std::string exact = Join(folder, wanted);
  if (Folder(exact)) {
    *path = exact;
    return true;
  }
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (SameNoCase(entry->d_name, wanted) && Folder(Join(folder, entry->d_name))) {
      *path = Join(folder, entry->d_name);
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::string LocaleLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string language;
    for (const char* c = value; *c >= 'a' && *c <= 'z' && language.size() < 8; ++c) language.push_back(*c);
    return language == "c" ? std::string() : language;
  }
  return std::string();
}

bool LanguageName(std::string_view s) {
  if (s.empty() || s.size() > 8) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

BasePlace PlaceOfBase(const std::string& master_path) {
  BasePlace place;
  const size_t slash = master_path.find_last_of('/');
  place.folder = slash == std::string::npos ? std::string() : master_path.substr(0, slash);
  // A folder named relative to the current one ("marc" typed inside bases/marc/data/) is taken
  // whole, so that the layout around it can be told.
  if (place.folder.empty() || place.folder[0] != '/') {
    char real[PATH_MAX];
    if (::realpath(place.folder.empty() ? "." : place.folder.c_str(), real) != nullptr) place.folder = real;
  }
  std::string file = slash == std::string::npos ? master_path : master_path.substr(slash + 1);
  if (EndsNoCase(file, ".mst")) file.resize(file.size() - 4);
  place.base = file;
  place.tree = place.folder;
  // bases/NAME/data/NAME.mst: the folder is "data" and the tree above it holds pfts/ or def/.
  std::string_view folder = place.folder;
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const size_t up = folder.find_last_of('/');
  const std::string_view last = up == std::string_view::npos ? folder : folder.substr(up + 1);
  if (SameNoCase(last, "data")) {
    const std::string tree = up == std::string_view::npos ? std::string() : std::string(folder.substr(0, up));
    std::string sub;
    if (SubfolderNoCase(tree, "pfts", &sub) || SubfolderNoCase(tree, "def", &sub)) {
      place.web_layout = true;
      place.tree = tree;
    }
  }
  return place;
}

std::vector<std::string> LanguageOrder(std::string_view asked) {
  std::vector<std::string> order;
  const auto add = [&](std::string language) {
    for (char& c : language) c = Lower(c);
    if (LanguageName(language) && std::find(order.begin(), order.end(), language) == order.end()) {
      order.push_back(language);
    }
  };
  if (!asked.empty()) {
    add(std::string(asked));
  } else {
    add(LocaleLanguage());
  }
  for (const char* language : {"pt", "en", "es"}) add(language);
  return order;
}

std::vector<std::string> FormatFolders(const BasePlace& place, const std::vector<std::string>& languages) {
  std::vector<std::string> folders{place.folder};
  if (!place.web_layout) return folders;
  std::string pfts;
  if (!SubfolderNoCase(place.tree, "pfts", &pfts)) return folders;
  for (const std::string& language : languages) {
    std::string folder;
    if (SubfolderNoCase(pfts, language, &folder)) folders.push_back(folder);
  }
  folders.push_back(pfts);
  return folders;
}

std::vector<FoundFile> FindFormats(const BasePlace& place, const std::vector<std::string>& languages) {
  std::vector<FoundFile> found;
  for (const std::string& folder : FormatFolders(place, languages)) {
    std::vector<FoundFile> here;
    ForEachFile(folder, [&](std::string_view name) {
      if (!EndsNoCase(name, ".pft")) return;
      const std::string_view stem = name.substr(0, name.size() - 4);
      const bool known = std::any_of(found.begin(), found.end(), [&](const FoundFile& f) { return SameNoCase(f.name, stem); });
      if (!known && found.size() + here.size() < kMostFormats) here.push_back(FoundFile{std::string(stem), Join(folder, name)});
    });
    found.insert(found.end(), here.begin(), here.end());
  }
  // Names are unique (each once): a plain sort is the same order every time. (No stable_sort:
  // its buffer comes from the nothrow new, which allocation-counting test programs do not see.)
  std::sort(found.begin(), found.end(), [&](const FoundFile& a, const FoundFile& b) {
    const bool a_own = SameNoCase(a.name, place.base);
    const bool b_own = SameNoCase(b.name, place.base);
    if (a_own != b_own) return a_own;
    return a.name < b.name;
  });
  return found;
}

bool FindFormat(const BasePlace& place, const std::vector<std::string>& languages, std::string_view name,
                FoundFile* found) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return false;
  std::string file(name);
  if (!EndsNoCase(file, ".pft")) file += ".pft";
  for (const std::string& folder : FormatFolders(place, languages)) {
    std::string path;
    if (FindNoCase(folder, file, &path)) {
      // The name as the file has it.
      const std::string actual = path.substr(path.find_last_of('/') + 1);
      *found = FoundFile{actual.substr(0, actual.size() - 4), path};
      return true;
    }
  }
  return false;
}

bool FindFieldTable(const BasePlace& place, const std::vector<std::string>& languages, std::string* path) {
  const std::string file = place.base + ".fdt";
  if (FindNoCase(place.folder, file, path)) return true;
  if (!place.web_layout) return false;
  std::string def;
  if (!SubfolderNoCase(place.tree, "def", &def)) return false;
  for (const std::string& language : languages) {
    std::string folder;
    if (SubfolderNoCase(def, language, &folder) && FindNoCase(folder, file, path)) return true;
  }
  return false;
}
