// Where a base keeps its own display formats and field table. Two layouts:
//   - the desktop program's: everything beside the master file (NAME.pft, NAME.fdt, any *.pft);
//   - the web system's: the master file in bases/NAME/data/, the formats in bases/NAME/pfts/LANG/
//     (and some, such as the export formats, in bases/NAME/pfts/ itself), the field table in
//     bases/NAME/def/LANG/NAME.fdt.
// LANG is the one asked for (--lang), else the locale's (LC_ALL, LC_MESSAGES, LANG: "pt_BR.UTF-8"
// gives "pt"), then pt, en and es. Names are matched without regard to case, as the bases come
// from systems whose file names have none. Only regular files inside the base's own folders
// are found: a symbolic link is not followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct BasePlace {
  std::string folder;  // the master file's folder, "" for the current one
  std::string base;    // the base's name, as given
  bool web_layout = false;  // the folder is the data/ of bases/NAME/
  std::string tree;    // the web layout's bases/NAME/ (the folder itself otherwise)
};

// The place of the base whose master file is `master_path` (any case of NAME.mst).
BasePlace PlaceOfBase(const std::string& master_path);

// The languages in the order they are tried: `asked` if given, else the locale's, then pt, en,
// es, each once. Only names of letters (up to 8) are taken.
std::vector<std::string> LanguageOrder(std::string_view asked);

struct FoundFile {
  std::string name;  // the file's name without its folder and ".pft" ("marc", "export_BibTex")
  std::string path;
};

// The folders the formats are looked for in, in order: the master file's folder, then (web
// layout) pfts/LANG/ for each language, then pfts/.
std::vector<std::string> FormatFolders(const BasePlace& place, const std::vector<std::string>& languages);

// Every format of the base, each name once (the first folder's), the base's own (NAME.pft)
// first, the rest by name.
std::vector<FoundFile> FindFormats(const BasePlace& place, const std::vector<std::string>& languages);

// The format called `name` (with or without ".pft", in any case) in the first folder holding
// one; false when none does. A name with a "/" is no name of the base's.
bool FindFormat(const BasePlace& place, const std::vector<std::string>& languages, std::string_view name,
                FoundFile* found);

// The base's field table: NAME.fdt beside the master file, else (web layout) def/LANG/NAME.fdt;
// false when there is none.
bool FindFieldTable(const BasePlace& place, const std::vector<std::string>& languages, std::string* path);
