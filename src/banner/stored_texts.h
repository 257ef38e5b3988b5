// The texts of the banner and the credits screen as the program stores them: scrambled, each
// with the key byte it is stored under, turned into plain text only where it is shown. Three
// texts of the credits screen are kept plain. Internal to the banner module and its tests.
#pragma once

#include <cstdint>

#include "text/short_text.h"

struct StoredText {
  const uint8_t* bytes;
  uint8_t length;
  uint8_t key;
};

// The plain text: the stored bytes through Descramble.
ShortText PlainText(const StoredText& stored);

extern const StoredText kBannerText1;   // 10 characters
extern const StoredText kBannerText2;   // 14
extern const StoredText kBannerText3;   // 13
extern const StoredText kBannerText4;   // 24; ends the credits screen too
extern const StoredText kBannerText5;   // 10

extern const StoredText kCreditsText1;   // 8
extern const StoredText kCreditsText2;   // 40
extern const StoredText kCreditsText6;   // 11
extern const StoredText kCreditsText7;   // 13
extern const StoredText kCreditsText8;   // 25
extern const StoredText kCreditsText9;   // 23
extern const StoredText kCreditsText10;  // 36
extern const StoredText kCreditsText11;  // 35
extern const StoredText kCreditsText12;  // 6

extern const StoredText kCreditsCodeWord;  // 3

// Kept plain.
extern const char kCreditsText3[];  // 25 characters
extern const char kCreditsText4[];  // 26
extern const char kCreditsText5[];  // 32
