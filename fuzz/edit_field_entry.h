// Fuzz entry: the input field with every parameter and the key stream from the input.
// Layout of the input: row (1 byte); column, word limit and width (2 bytes each, little-
// endian, signed); colour, fill character and stop key (1 byte each); the length of the
// starting text (1 byte) and the text; the rest are keys (see KeysFromBytes), the first
// kEditFieldKeys of them. Running out of keys and Ctrl-Break end the program, which is a
// clean end here. Whatever the parameters: the result is one of the seven codes, Esc leaves
// the text as it was, F2 empties it, no other ending hands back more than the field's width,
// nothing above the field's first row or before its first cell on that row is written, and
// the cursor stays on the screen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "editor/input_field.h"
#include "fuzz_support.h"
#include "platform/halt.h"

namespace fuzz {

constexpr size_t kEditFieldHeader = 11;
// The keys an input may hold; those after them are left out. Every key redraws the whole
// field, up to 255 cells, and the starting text can fill the field at once: the keys are
// there to edit it, not to type it.
constexpr size_t kEditFieldKeys = 128;

struct EditFieldInput {
  uint8_t row = 21;
  int16_t column = 30;
  int16_t word_limit = 12;
  int16_t width = 12;
  uint8_t colour = 11;
  uint8_t fill = '_';
  uint8_t stop_key = 1;
  std::string text;
  std::vector<KeyEvent> keys;
};

inline int16_t Int16From(const uint8_t* at) { return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8)); }

inline EditFieldInput ParseEditFieldInput(const uint8_t* data, size_t size) {
  EditFieldInput in;
  if (size < kEditFieldHeader) {
    in.keys = KeysFromBytes(data, size);
    return in;
  }
  in.row = data[0];
  in.column = Int16From(data + 1);
  in.word_limit = Int16From(data + 3);
  in.width = Int16From(data + 5);
  in.colour = data[7];
  in.fill = data[8];
  in.stop_key = data[9];
  const size_t length = std::min<size_t>(data[10], size - kEditFieldHeader);
  in.text.assign(reinterpret_cast<const char*>(data + kEditFieldHeader), length);
  in.keys = KeysFromBytes(data + kEditFieldHeader + length, size - kEditFieldHeader - length);
  if (in.keys.size() > kEditFieldKeys) in.keys.resize(kEditFieldKeys);
  return in;
}

inline std::string PackEditFieldInput(const EditFieldInput& in) {
  std::string bytes;
  bytes.push_back(static_cast<char>(in.row));
  for (int16_t v : {in.column, in.word_limit, in.width}) {
    bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
    bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
  }
  bytes.push_back(static_cast<char>(in.colour));
  bytes.push_back(static_cast<char>(in.fill));
  bytes.push_back(static_cast<char>(in.stop_key));
  bytes.push_back(static_cast<char>(in.text.size()));
  bytes += in.text;
  return bytes + BytesFromKeys(in.keys);
}

inline std::string FuzzEditField(const uint8_t* data, size_t size) {
  const EditFieldInput in = ParseEditFieldInput(data, size);
  ScriptedHost host = ScriptedHost::Quick(in.keys);
  StartModules(host);
  uint8_t before[kScreenImageBytes];
  std::memcpy(before, VideoBuffer->cells, sizeof before);
  const ShortText original = MakeText(in.text);
  ShortText text = original;
  int result = -1;
  bool broken = false;  // Ctrl-Break writes "^C" at the console's cursor, wherever it is
  try {
    result = EditField(in.row, in.column, in.word_limit, in.width, in.colour, in.fill, in.stop_key, text);
  } catch (const ProgramExit& exit) {
    if (exit.code != exit_code::kOutOfKeys && exit.code != 255) return "the edit ended the program with code " + std::to_string(exit.code);
    broken = exit.code == 255;
  } catch (const RunTimeError& error) {
    return "the edit ended with run-time error " + std::to_string(error.code);
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
  // Nothing before the field's first cell: all rows above it, and its row up to its column.
  size_t untouched = 0;
  if (in.row > kScreenRows) {
    untouched = kScreenImageBytes;
  } else if (in.row >= 1) {
    untouched = static_cast<size_t>(in.row - 1) * 160;
    if (in.column >= 1 && in.column <= kScreenColumns) untouched += static_cast<size_t>(in.column - 1) * 2;
  }
  if (!broken && std::memcmp(before, VideoBuffer->cells, untouched) != 0) return "the field wrote before its first cell";
  if (std::string machine = CheckMachine(); !machine.empty()) return machine;
  if (result < 0) return "";
  if (result > 6) return "result " + std::to_string(result);
  if (result == 3 && !(text == original)) return "Esc changed the text";
  if (result == 2 && text.length != 0) return "F2 left a text";
  const int width = std::clamp<int>(in.width, 0, kShortTextCapacity);
  if (result != 3 && text.length > width) {
    return "the edit handed back " + std::to_string(text.length) + " characters from a field of " + std::to_string(width);
  }
  return "";
}

}  // namespace fuzz
