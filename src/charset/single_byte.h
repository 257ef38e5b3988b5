// Single-byte code pages as iconv knows them: the code point of each byte from 80h up, asked of
// iconv once when the table is built, so that no text is ever converted by calling iconv again.
// The bytes below 80h are ASCII in every code page accepted here.
#pragma once

#include <cstdint>
#include <string_view>

struct SingleByteTable {
  // The code point of byte 80h + i, or 0 where the code page leaves the byte undefined (as
  // Windows-1252 does 81h).
  char32_t high[128];
};

// Why a name gives no table.
enum class CodePageError : uint8_t {
  kNone,
  kUnknown,         // iconv does not know the name (or the C library lacks the conversion)
  kNotSingleByte,   // a multi-byte or stateful character set (UTF-8, UTF-16, Shift_JIS, ...)
  kNotAsciiBased,   // single-byte, but its bytes below 80h are not ASCII (EBCDIC, ...)
};

// The table of the code page iconv knows by `name`, in any case; "latin1" and "cp437" are
// taken as ISO-8859-1 and CP437 whatever the C library calls them.
CodePageError BuildSingleByteTable(std::string_view name, SingleByteTable* table);

// Whether `name` can name a character set: one rule for every name, that of the names iconv
// lists (letters, digits and - _ . : ( ), 1 to 40 of them), so that an empty or blank name
// (which iconv would take for the locale's set) and iconv's suffixes (//IGNORE, //TRANSLIT)
// are refused alike.
bool IsCharacterSetName(std::string_view name);

// The iconv name of a name the user gave: the aliases resolved, otherwise the name itself.
// `out` has room for `room` bytes; false when it does not fit or is no character set's name.
bool IconvNameOf(std::string_view name, char* out, size_t room);

// Whether `name` means UTF-8 ("utf-8", "utf8", in any case).
bool IsUtf8Name(std::string_view name);
// Whether two code-page names are the same, ASCII letters matched without regard to case.
bool SameName(std::string_view a, const char* b);

// A short text for the user saying why `name` was refused.
const char* CodePageErrorText(CodePageError error);
