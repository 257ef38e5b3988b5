#include "rebuild/index_tables.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "platform/dos_file.h"
#include "platform/halt.h"

namespace {

constexpr size_t kTableFileLimit = 64 << 10;
constexpr size_t kStopWordFileLimit = 1 << 20;
constexpr size_t kMaxStopWords = 65536;
constexpr size_t kMaxStopWordLength = 60;
constexpr int kLevelsAbove = 3;

// The numbers of a table's text, each 0 to 255, separated by blanks, tabs or line ends.
bool ParseNumbers(std::string_view text, std::vector<int>* numbers, std::string* error) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '\x1a') {
      ++i;
      continue;
    }
    if (c < '0' || c > '9') {
      *error = "byte " + std::to_string(i + 1) + " is not part of a number";
      return false;
    }
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      if (value > 255) {
        *error = "a number past 255 at byte " + std::to_string(i + 1);
        return false;
      }
      ++i;
    }
    if (numbers->size() >= 1024) {
      *error = "more than 1024 numbers";
      return false;
    }
    numbers->push_back(value);
  }
  return true;
}

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder part of `directory_and_base`, with its final slash ("" for the current folder).
std::string FolderOf(const std::string& directory_and_base) {
  const size_t slash = directory_and_base.find_last_of('/');
  return slash == std::string::npos ? std::string() : directory_and_base.substr(0, slash + 1);
}

// `name` in `folder` or in up to kLevelsAbove folders above it: the first found.
std::string FindUpwards(const std::string& folder, const char* name) {
  std::string at = folder;
  for (int level = 0; level <= kLevelsAbove; ++level) {
    bool exists = false;
    const std::string path = ResolveDosName(at + name, &exists);
    if (exists && IsFile(path)) return path;
    at += "../";
  }
  return std::string();
}

bool LoadOne(const std::string& path, size_t limit, std::string* bytes, std::string* error) {
  std::string why;
  if (ReadSmallFile(path, limit, bytes, &why)) return true;
  *error = PrintableText(path) + ": " + why;
  return false;
}

}  // namespace

void DefaultIndexTables(IndexTables* tables) {
  for (int b = 0; b < 256; ++b) {
    tables->Upper[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
    tables->Alphabet[b] = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b >= 0x80;
  }
  tables->StopWords.clear();
  tables->UpperFrom = "built-in";
  tables->AlphabetFrom = "built-in";
  tables->StopWordsFrom = "none";
}

bool ParseUpperTable(std::string_view text, uint8_t (&upper)[256], std::string* error) {
  std::vector<int> numbers;
  if (!ParseNumbers(text, &numbers, error)) return false;
  if (numbers.size() != 256) {
    *error = "an upper-case table holds 256 numbers, this one " + std::to_string(numbers.size());
    return false;
  }
  for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(numbers[static_cast<size_t>(b)]);
  return true;
}

bool ParseAlphabetTable(std::string_view text, bool (&alphabet)[256], std::string* error) {
  std::vector<int> numbers;
  if (!ParseNumbers(text, &numbers, error)) return false;
  if (numbers.empty()) {
    *error = "the alphabet table names no character";
    return false;
  }
  std::fill(std::begin(alphabet), std::end(alphabet), false);
  for (const int b : numbers) alphabet[b] = true;
  return true;
}

bool ParseStopWords(std::string_view text, const uint8_t (&upper)[256], std::vector<std::string>* words,
                    std::string* error) {
  words->clear();
  size_t start = 0;
  int line = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++line;
    std::string_view word = text.substr(start, end - start);
    start = end + 1;
    while (!word.empty() && (word.back() == '\r' || word.back() == ' ' || word.back() == '\t' || word.back() == '\x1a')) {
      word.remove_suffix(1);
    }
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
    if (word.empty()) continue;
    if (word.size() > kMaxStopWordLength) {
      *error = "line " + std::to_string(line) + ": a stop word longer than 60 bytes";
      return false;
    }
    if (words->size() >= kMaxStopWords) {
      *error = "more than 65536 stop words";
      return false;
    }
    std::string folded(word);
    for (char& c : folded) c = static_cast<char>(upper[static_cast<uint8_t>(c)]);
    words->push_back(std::move(folded));
  }
  std::sort(words->begin(), words->end());
  words->erase(std::unique(words->begin(), words->end()), words->end());
  return true;
}

bool IsStopWord(const IndexTables& tables, const uint8_t* key, int length) {
  if (tables.StopWords.empty()) return false;
  const std::string_view word(reinterpret_cast<const char*>(key), static_cast<size_t>(length));
  return std::binary_search(tables.StopWords.begin(), tables.StopWords.end(), word,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string* bytes, std::string* error) {
  if (!IsFile(path)) {
    *error = "not found";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot be opened";
    return false;
  }
  bytes->clear();
  char buffer[8192];
  size_t got = 0;
  bool ok = true;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (bytes->size() + got > limit) {
      *error = "larger than " + std::to_string(limit) + " bytes";
      ok = false;
      break;
    }
    bytes->append(buffer, got);
  }
  if (ok && std::ferror(file)) {
    *error = "cannot be read";
    ok = false;
  }
  std::fclose(file);
  return ok;
}

std::string BesideMaster(const std::string& directory_and_base, const char* extension) {
  bool exists = false;
  const std::string path = ResolveDosName(directory_and_base + extension, &exists);
  return exists && IsFile(path) ? path : std::string();
}

bool LoadIndexTables(const std::string& directory_and_base, const IndexTableFiles& named, IndexTables* tables,
                     std::string* error) {
  DefaultIndexTables(tables);
  const std::string folder = FolderOf(directory_and_base);
  std::string bytes, why;
  const std::string upper = named.Upper.empty() ? FindUpwards(folder, "isisuc.tab") : named.Upper;
  if (!upper.empty()) {
    if (!LoadOne(upper, kTableFileLimit, &bytes, error)) return false;
    if (!ParseUpperTable(bytes, tables->Upper, &why)) {
      *error = PrintableText(upper) + ": " + why;
      return false;
    }
    tables->UpperFrom = upper;
  }
  const std::string alphabet = named.Alphabet.empty() ? FindUpwards(folder, "isisac.tab") : named.Alphabet;
  if (!alphabet.empty()) {
    if (!LoadOne(alphabet, kTableFileLimit, &bytes, error)) return false;
    if (!ParseAlphabetTable(bytes, tables->Alphabet, &why)) {
      *error = PrintableText(alphabet) + ": " + why;
      return false;
    }
    tables->AlphabetFrom = alphabet;
  }
  // The base's own NAME.stw is not applied unless named: every stored index measured keeps its
  // stop words as keys (biblo.stw holds DE, and DE is a key of biblo's word lines).
  const std::string& stop = named.StopWords;
  if (!stop.empty()) {
    if (!LoadOne(stop, kStopWordFileLimit, &bytes, error)) return false;
    if (!ParseStopWords(bytes, tables->Upper, &tables->StopWords, &why)) {
      *error = PrintableText(stop) + ": " + why;
      return false;
    }
    tables->StopWordsFrom = stop;
  }
  return true;
}
