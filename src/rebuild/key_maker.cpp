#include "rebuild/key_maker.h"

#include "inverted/built_index.h"

namespace {

struct KeyMaking {
  const IndexTables& tables;
  std::string_view prefix;
  bool words;  // a word technique: stop words are left out
  uint16_t id;
  int32_t mfn;
  KeyBatch* batch;
  uint32_t occurrence = 1;
  uint32_t word = 0;

  void Emit(std::string_view unit) {
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    while (!unit.empty() && unit.back() == ' ') unit.remove_suffix(1);
    if (unit.empty()) return;
    uint8_t key[2 * kSelectKeyLength];
    int length = 0;
    for (std::string_view part : {prefix, unit}) {
      for (size_t i = 0; i < part.size() && length < kSelectKeyLength; ++i) {
        key[length++] = tables.Upper[static_cast<uint8_t>(part[i])];
      }
    }
    int begin = 0;
    while (begin < length && key[begin] == ' ') ++begin;
    while (length > begin && key[length - 1] == ' ') --length;
    if (length == begin) return;
    if (words && IsStopWord(tables, key + begin, length - begin)) return;
    ++word;
    batch->Keys.push_back({static_cast<uint32_t>(batch->Bytes.size()), static_cast<uint16_t>(length - begin),
                           PackPosting(mfn, id, occurrence, word)});
    batch->Bytes.append(reinterpret_cast<const char*>(key + begin), static_cast<size_t>(length - begin));
  }

  // One line of one occurrence, by the technique without its prefix.
  void Line(std::string_view line, int technique) {
    switch (technique) {
      case 0:
        Emit(line);
        break;
      case 1: {
        size_t start = 0;
        for (size_t i = 0; i < line.size(); ++i) {
          if (line[i] != '^') continue;
          Emit(line.substr(start, i - start));
          start = i + 2 <= line.size() ? i + 2 : line.size();
          i = start - 1;
        }
        if (start < line.size()) Emit(line.substr(start));
        break;
      }
      case 2:
      case 3: {
        const char open = technique == 2 ? '<' : '/';
        const char close = technique == 2 ? '>' : '/';
        size_t at = 0;
        while (at < line.size()) {
          const size_t begin = line.find(open, at);
          if (begin == std::string_view::npos) break;
          const size_t end = line.find(close, begin + 1);
          if (end == std::string_view::npos) break;
          Emit(line.substr(begin + 1, end - begin - 1));
          at = end + 1;
        }
        break;
      }
      default: {
        size_t i = 0;
        while (i < line.size()) {
          while (i < line.size() && !tables.Alphabet[static_cast<uint8_t>(line[i])]) ++i;
          const size_t begin = i;
          while (i < line.size() && tables.Alphabet[static_cast<uint8_t>(line[i])]) ++i;
          if (i > begin) Emit(line.substr(begin, i - begin));
        }
        break;
      }
    }
  }
};

}  // namespace

void MakeKeys(std::string_view output, int technique, uint16_t id, int32_t mfn, const IndexTables& tables,
              KeyBatch* batch) {
  std::string_view prefix;
  if (technique >= 5 && !output.empty()) {
    // The prefix lies within the first line of the first occurrence: a delimiter closed only
    // past a line end or "%" closes nothing.
    const auto ends_line = [](char c) { return c == '\r' || c == '\n' || c == '%'; };
    size_t close = 1;
    while (close < output.size() && output[close] != output[0] && !ends_line(output[close])) ++close;
    if (close < output.size() && output[close] == output[0] && !ends_line(output[close])) {
      prefix = output.substr(1, close - 1);
      output.remove_prefix(close + 1);
    }
  }
  const int plain = technique >= 5 ? technique - 4 : technique;
  KeyMaking making{tables, prefix, plain == 4, id, mfn, batch};
  size_t start = 0;
  for (size_t i = 0; i <= output.size(); ++i) {
    const char c = i < output.size() ? output[i] : '\n';
    if (c != '%' && c != '\n' && c != '\r') continue;
    making.Line(output.substr(start, i - start), plain);
    start = i + 1;
    if (c == '%') {
      ++making.occurrence;
      making.word = 0;
    }
  }
}
