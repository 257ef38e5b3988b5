// Turns a plain text into the stored form that the banner module descrambles: every byte
// raised by twice the key byte (modulo 256) and the whole turned right by one place, the
// last byte first. Prints the stored bytes as a C++ array initialiser, with the length.
//
//   banner_scramble KEY TEXT      KEY in decimal or 0x hex; "\xNN" in TEXT stands for byte NN
//                                 (code page 437 letters such as \x88 for "ê").
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<uint8_t> Unescape(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      bytes.push_back(static_cast<uint8_t>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
      i += 3;
    } else {
      bytes.push_back(static_cast<uint8_t>(text[i]));
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: banner_scramble KEY TEXT\n");
    return 2;
  }
  const unsigned long key_value = std::strtoul(argv[1], nullptr, 0);
  if (key_value > 255) {
    std::fprintf(stderr, "banner_scramble: the key is one byte, 0 to 255\n");
    return 2;
  }
  const auto key = static_cast<uint8_t>(key_value);
  const std::vector<uint8_t> plain = Unescape(argv[2]);
  if (plain.empty() || plain.size() > 255) {
    std::fprintf(stderr, "banner_scramble: the text has 1 to 255 bytes\n");
    return 2;
  }
  const size_t n = plain.size();
  std::vector<uint8_t> stored(n);
  const auto raise = [key](uint8_t byte) { return static_cast<uint8_t>(byte + 2 * key); };
  stored[0] = raise(plain[n - 1]);
  for (size_t i = 1; i < n; ++i) stored[i] = raise(plain[i - 1]);

  std::printf("// %zu characters, key 0x%02X\n{", n, key);
  for (size_t i = 0; i < n; ++i) {
    std::printf("%s0x%02X", i == 0 ? "" : (i % 12 == 0 ? ",\n " : ", "), stored[i]);
  }
  std::printf("}\n");
  return 0;
}
