#include "rebuild/key_maker.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "inverted/built_index.h"

namespace {

bool EndsLine(char c) { return c == '%' || c == '\n' || c == '\r'; }

#if defined(__SSE2__)
// A bit for each of the 16 bytes at `at` that is a "%", a line feed or a carriage return.
uint32_t LineEndsAt(const char* at) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i hits =
      _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('%')),
                   _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r'))));
  return static_cast<uint32_t>(_mm_movemask_epi8(hits));
}
#endif

// The place of the first "%", line feed or carriage return in [from, size), or size: sixteen
// bytes a step where the processor compares them at once (a format's output runs to hundreds
// of bytes a record). The last step reads the output's last 16 bytes, those before `from`
// masked off, so that no byte past the output is read.
size_t NextLineEnd(const char* bytes, size_t from, size_t size) {
  size_t i = from;
#if defined(__SSE2__)
  if (size >= 16) {
    for (; i + 16 <= size; i += 16) {
      const uint32_t mask = LineEndsAt(bytes + i);
      if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    if (i == size) return size;
    const uint32_t mask = LineEndsAt(bytes + size - 16) >> (i - (size - 16));
    return mask != 0 ? i + static_cast<size_t>(__builtin_ctz(mask)) : size;
  }
#endif
  while (i < size && !EndsLine(bytes[i])) ++i;
  return i;
}

struct KeyMaking {
  const IndexTables& tables;
  // The prefix upper-cased once for every key of the output, cut at the longest key.
  const uint8_t* prefix;
  size_t prefix_length;
  bool words;  // a word technique: stop words are left out
  uint16_t id;
  int32_t mfn;
  KeyBatch* batch;
  uint32_t occurrence = 1;
  uint32_t word = 0;

  // The key of one piece of a line: made in place at the end of the batch's bytes, then cut
  // to what it keeps (or taken back when it makes no key). Inline in each technique's loop:
  // called for every piece, most of them words of a few letters, the call itself had cost
  // about as much as copying the word.
  [[gnu::always_inline]] void Emit(std::string_view unit) {
    const char* from = unit.data();
    const char* to = from + unit.size();
    while (from != to && *from == ' ') ++from;
    while (to != from && to[-1] == ' ') --to;
    if (from == to) return;
    auto& bytes = batch->Bytes;
    const size_t at = bytes.size();
    bytes.resize(at + kSelectKeyLength);
    auto* key = reinterpret_cast<uint8_t*>(bytes.data() + at);
    const uint8_t* upper = tables.Upper;
    const size_t from_prefix = prefix_length;
    const size_t from_unit = std::min(static_cast<size_t>(to - from), kSelectKeyLength - from_prefix);
    if (from_prefix > 0) std::memcpy(key, prefix, from_prefix);
    uint8_t* unit_to = key + from_prefix;
    size_t i = 0;
    for (; i + 4 <= from_unit; i += 4) {  // four at a time: most keys are words of several letters
      unit_to[i] = upper[static_cast<uint8_t>(from[i])];
      unit_to[i + 1] = upper[static_cast<uint8_t>(from[i + 1])];
      unit_to[i + 2] = upper[static_cast<uint8_t>(from[i + 2])];
      unit_to[i + 3] = upper[static_cast<uint8_t>(from[i + 3])];
    }
    for (; i < from_unit; ++i) unit_to[i] = upper[static_cast<uint8_t>(from[i])];
    size_t begin = 0, length = from_prefix + from_unit;
    while (begin < length && key[begin] == ' ') ++begin;
    while (length > begin && key[length - 1] == ' ') --length;
    if (length == begin ||
        (words && !tables.StopWords.empty() && IsStopWord(tables, key + begin, static_cast<int>(length - begin)))) {
      bytes.resize(at);
      return;
    }
    if (begin > 0) std::memmove(key, key + begin, length - begin);
    bytes.resize(at + length - begin);
    ++word;
    batch->Keys.push_back(
        {static_cast<uint32_t>(at), static_cast<uint16_t>(length - begin), PackPosting(mfn, id, occurrence, word)});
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
    size_t close = 1;
    while (close < output.size() && output[close] != output[0] && !EndsLine(output[close])) ++close;
    if (close < output.size() && output[close] == output[0] && !EndsLine(output[close])) {
      prefix = output.substr(1, close - 1);
      output.remove_prefix(close + 1);
    }
  }
  const int plain = technique >= 5 ? technique - 4 : technique;
  uint8_t prefix_upper[kSelectKeyLength];
  const size_t prefix_length = std::min(prefix.size(), static_cast<size_t>(kSelectKeyLength));
  for (size_t i = 0; i < prefix_length; ++i) prefix_upper[i] = tables.Upper[static_cast<uint8_t>(prefix[i])];
  KeyMaking making{tables, prefix_upper, prefix_length, plain == 4, id, mfn, batch};
  for (size_t start = 0;;) {
    const size_t end = NextLineEnd(output.data(), start, output.size());
    making.Line(output.substr(start, end - start), plain);
    if (end == output.size()) break;
    if (output[end] == '%') {
      ++making.occurrence;
      making.word = 0;
    }
    start = end + 1;
  }
}
