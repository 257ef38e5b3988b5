// The plain text of a stored text: every byte lowered by the key twice and the whole turned
// left by one place, the first byte going to the end. The steps are kept as they are, so
// that the stored forms made by the scrambler stay valid.
#include "banner/descramble.h"

ShortText Descramble(const ShortText& stored, uint8_t key) {
  ShortText text = stored;
  const int n = text.length;
  if (n == 0) return text;
  const auto lower = [key](uint8_t byte) { return static_cast<uint8_t>(byte - key); };
  for (int i = 0; i < n; ++i) text.bytes[i] = lower(text.bytes[i]);
  const uint8_t first = text.bytes[0];
  for (int i = 1; i < n; ++i) text.bytes[i - 1] = lower(text.bytes[i]);
  text.bytes[n - 1] = lower(first);
  return text;
}
