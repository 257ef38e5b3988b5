#include "charset/code_page_guess.h"

#include <array>
#include <iterator>

#include "charset/char_width.h"
#include "charset/single_byte.h"
#include "charset/utf8.h"

namespace {

bool IsAsciiLetter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// The letters beyond ASCII of Portuguese, Spanish, French, English loans and Croatian, small
// and capital.
constexpr char32_t kLetters[] = {
    U'á', U'à', U'â', U'ã', U'ä', U'é', U'è', U'ê', U'ë', U'í', U'ì', U'î', U'ï', U'ó', U'ò', U'ô',
    U'õ', U'ö', U'ú', U'ù', U'û', U'ü', U'ç', U'ñ', U'ÿ', U'œ', U'æ', U'č', U'ć', U'đ', U'š', U'ž',
    U'Á', U'À', U'Â', U'Ã', U'Ä', U'É', U'È', U'Ê', U'Ë', U'Í', U'Î', U'Ï', U'Ó', U'Ô', U'Õ', U'Ö',
    U'Ú', U'Ù', U'Û', U'Ü', U'Ç', U'Ñ', U'Œ', U'Æ', U'Č', U'Ć', U'Đ', U'Š', U'Ž',
};

// Signs these catalogues also write: ordinal marks, degrees, quotes, the section sign.
constexpr char32_t kSigns[] = {U'º', U'ª', U'°', U'«', U'»', U'§', U'¿', U'¡', U'–', U'—', U'’', U'‘', U'“', U'”', U'·', U'´'};

template <size_t N>
bool In(const char32_t (&set)[N], char32_t cp) {
  for (char32_t c : set) {
    if (c == cp) return true;
  }
  return false;
}

enum class Place { kAfterSmall, kInWord, kAlone };

// How plausible one occurrence of `cp` is at such a place, in tenths.
int Plausibility(char32_t cp, Place place) {
  const bool in_word = place != Place::kAlone;
  if (cp == 0) return -30;  // a byte the code page does not define
  if (In(kLetters, cp)) {
    if (place == Place::kAfterSmall && SmallLetter(cp) != cp) return 2;  // "emprÚstimo"
    return in_word ? 20 : 10;
  }
  if (In(kSigns, cp)) return in_word ? 0 : 5;
  // Other letters are possible in names; anything else (line drawing, mathematics, symbols)
  // is unlikely in a word and not likely anywhere.
  if (IsLetter(cp) && cp < 0x250) return in_word ? 3 : 1;
  return in_word ? -20 : -5;
}

struct Candidate {
  const char* name;
  const char* iconv_name;
};

// In the order that wins ties: the screen's own page first.
constexpr Candidate kCandidates[] = {
    {"cp437", "CP437"}, {"cp850", "CP850"}, {"windows-1252", "WINDOWS-1252"}, {"cp852", "CP852"}};

// Each candidate's plausibility of every byte at every place, worked out once a process: the
// tables come from iconv and do not change.
struct CandidateWeights {
  bool usable = false;
  int weight[3][128] = {};
};

const CandidateWeights* Weights() {
  static const auto weights = [] {
    std::array<CandidateWeights, std::size(kCandidates)> made{};
    for (size_t c = 0; c < std::size(kCandidates); ++c) {
      SingleByteTable table;
      if (BuildSingleByteTable(kCandidates[c].iconv_name, &table) != CodePageError::kNone) continue;
      made[c].usable = true;
      for (int i = 0; i < 128; ++i) {
        for (Place place : {Place::kAfterSmall, Place::kInWord, Place::kAlone}) {
          made[c].weight[static_cast<int>(place)][i] = Plausibility(table.high[i], place);
        }
      }
    }
    return made;
  }();
  return weights.data();
}

}  // namespace

void AddToSample(CodePageSample& sample, const uint8_t* bytes, size_t count) {
  sample.bytes += count;
  for (size_t i = 0; i < count;) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8(bytes + i, count - i);
    if (c.well_formed) {
      ++sample.utf8_multibyte;
    } else {
      ++sample.utf8_ill_formed;
    }
    i += c.length;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (b < 0x80) continue;
    const bool before = i > 0 && (IsAsciiLetter(bytes[i - 1]) || bytes[i - 1] >= 0x80);
    const bool after = i + 1 < count && (IsAsciiLetter(bytes[i + 1]) || bytes[i + 1] >= 0x80);
    if (i > 0 && bytes[i - 1] >= 'a' && bytes[i - 1] <= 'z') {
      ++sample.after_small[b - 0x80];
    } else if (before || after) {
      ++sample.in_word[b - 0x80];
    } else {
      ++sample.alone[b - 0x80];
    }
  }
}

const char* GuessCodePage(const CodePageSample& sample) {
  if (sample.utf8_multibyte + sample.utf8_ill_formed == 0) return "cp437";
  // Well-formed with few exceptions: a catalogue in UTF-8 may hold a few broken pieces (fields
  // cut by old tools), text in a single-byte code page is ill-formed at almost every letter.
  if (sample.utf8_multibyte > 0 && sample.utf8_ill_formed * 20 <= sample.utf8_multibyte) return "utf-8";
  const char* best = "cp437";
  long best_score = 0;
  bool first = true;
  const CandidateWeights* weights = Weights();
  for (size_t c = 0; c < std::size(kCandidates); ++c) {
    const CandidateWeights& w = weights[c];
    if (!w.usable) continue;
    long score = 0;
    for (int i = 0; i < 128; ++i) {
      score += static_cast<long>(sample.after_small[i]) * w.weight[static_cast<int>(Place::kAfterSmall)][i];
      score += static_cast<long>(sample.in_word[i]) * w.weight[static_cast<int>(Place::kInWord)][i];
      score += static_cast<long>(sample.alone[i]) * w.weight[static_cast<int>(Place::kAlone)][i];
    }
    if (first || score > best_score) {
      best = kCandidates[c].name;
      best_score = score;
      first = false;
    }
  }
  return best;
}
