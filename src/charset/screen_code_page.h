// The code page the screen shows field texts in, chosen once at start (`--codepage`). With
// code page 437, the default, nothing on the screen's path looks at it: the video memory's
// bytes are drawn as the PC drew them. Any other choice turns on the character layer (see
// cell_text.h), through which the texts of the catalogue, and only they, are shown in their
// own letters.
#pragma once

#include <cstdint>
#include <string_view>

#include "charset/single_byte.h"

enum class CodePageKind : uint8_t { kCp437, kSingleByte, kUtf8 };

struct ScreenCodePage {
  CodePageKind kind = CodePageKind::kCp437;
  // What the user named ("latin1", "utf-8", ...), or "cp437"; for the help window.
  char name[48] = "cp437";
  // Single-byte: what byte 80h + i of a field shows, 0 to keep its CP437 glyph (where the code
  // page leaves it undefined, or where its character is a control no terminal should get).
  char32_t high[128] = {};
  // Whether `auto` was asked for, to be settled once the database is open; and whether the
  // page in use was so guessed.
  bool pending_auto = false;
  bool guessed = false;
};

// Chooses the screen's code page by name, in any case: "cp437", "utf-8"/"utf8", "auto", or any
// single-byte code page iconv knows. Returns nullptr, or why the name was refused.
const char* ChooseScreenCodePage(std::string_view name);
// Back to code page 437 (every run of the program starts from here).
void ResetScreenCodePage();
// Settles `auto` with the guess's answer (a name ChooseScreenCodePage takes).
void SettleAutoCodePage(std::string_view guessed);

const ScreenCodePage& ScreenCodePageInUse();

// True when the character layer is in use: any code page but 437.
extern bool g_character_layer_on;
inline bool CharacterLayerOn() { return g_character_layer_on; }

// The byte a typed character gives in the code page in use: the code page's own byte for its
// letters from 80h up, otherwise the CP437 byte as the PC keyboard gives it; -1 for none.
int TypedByteFromUnicode(char32_t code_point);
