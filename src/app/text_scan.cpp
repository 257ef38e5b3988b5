#include "app/text_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// How common a folded byte is in catalogue text, higher for rarer: the letters of Portuguese,
// Spanish and English text from the commonest on, then digits and signs, then the rest
// (accented letters and signs from 80h up are rarer than any).
int Rarity(uint8_t folded) {
  static constexpr char kCommonest[] = " eaosrnidltcumpbgvfhqyzjxkw";
  for (int i = 0; kCommonest[i] != '\0'; ++i) {
    if (static_cast<uint8_t>(kCommonest[i]) == folded) return i;
  }
  if (folded >= '0' && folded <= '9') return 8;  // dates, numbers: about as common as "i"
  return folded >= 0x80 ? 40 : 30;
}

// The bytes that fold to `folded`, the first two of them, and how many there are.
int FormsOf(uint8_t folded, const FoldTable& fold, uint8_t (&forms)[2]) {
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    if (fold.to[b] != folded) continue;
    if (count < 2) forms[count] = static_cast<uint8_t>(b);
    ++count;
  }
  if (count == 1) forms[1] = forms[0];
  return count;
}

bool WholeAt(const uint8_t* at, const SearchNeedle& needle, const FoldTable& fold) {
  for (int32_t k = 0; k < needle.length; ++k) {
    if (fold.to[at[k]] != needle.folded[k]) return false;
  }
  return true;
}

}  // namespace

ScanProbe ChooseProbe(const SearchNeedle& needle, const FoldTable& fold) {
  ScanProbe probe{};
  int best = -1, second = -1;  // places, the rarest first
  for (int32_t k = 0; k < needle.length; ++k) {
    uint8_t forms[2];
    if (FormsOf(needle.folded[k], fold, forms) > 2) continue;
    const int rarity = Rarity(needle.folded[k]);
    if (best < 0 || rarity > Rarity(needle.folded[best])) {
      second = best;
      best = k;
    } else if (second < 0 || rarity > Rarity(needle.folded[second])) {
      second = k;
    }
  }
  if (best < 0) return probe;
  if (second < 0) second = best;
  probe.first_at = best;
  probe.second_at = second;
  FormsOf(needle.folded[best], fold, probe.first);
  FormsOf(needle.folded[second], fold, probe.second);
  probe.usable = true;
  return probe;
}

int32_t FindEveryPlace(const uint8_t* bytes, int64_t count, const SearchNeedle& needle, const FoldTable& fold,
                       const ScanProbe& probe, int32_t* places, int32_t room) {
  const int64_t last = count - needle.length;  // the last place the needle can start
  int32_t found = 0;
  for (int64_t p = 0; p <= last; p += 16) {
    uint32_t mask;
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p + probe.first_at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p + probe.second_at));
    const __m128i at_a = _mm_or_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(probe.first[0]))),
                                      _mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(probe.first[1]))));
    const __m128i at_b = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(probe.second[0]))),
                                      _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(probe.second[1]))));
    mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(at_a, at_b)));
#else
    mask = 0;
    for (int k = 0; k < 16; ++k) {
      const uint8_t x = bytes[p + k + probe.first_at], y = bytes[p + k + probe.second_at];
      const bool hit = (x == probe.first[0] || x == probe.first[1]) && (y == probe.second[0] || y == probe.second[1]);
      mask |= static_cast<uint32_t>(hit) << k;
    }
#endif
    if (last - p < 15) mask &= (1u << (last - p + 1)) - 1;  // no place past the last
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      if (!WholeAt(bytes + p + k, needle, fold)) continue;
      if (found == room) return room + 1;
      places[found++] = static_cast<int32_t>(p + k);
    }
  }
  return found;
}
