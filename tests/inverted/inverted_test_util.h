// Helpers of the inverted-file tests: an inverted file opened beside a real database, the
// whole dictionary walked, and a damaged copy of a real index in a temporary folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted/dictionary.h"
#include "inverted/inverted_file.h"
#include "inverted/postings.h"
#include "support/temp_dir.h"

// The handle holds buffers of a few KiB; it lives on the heap and closes its files at the end.
struct InvertedBox {
  std::unique_ptr<InvertedFile> inv = std::make_unique<InvertedFile>();
  InvertedBox() = default;
  InvertedBox(const InvertedBox&) = delete;
  InvertedBox& operator=(const InvertedBox&) = delete;
  ~InvertedBox() { CloseInvertedFile(*inv); }
  InvertedFile& operator*() { return *inv; }
  InvertedFile* operator->() { return inv.get(); }
};

inline std::string KeyText(const DictionaryTerm& term) {
  return std::string(reinterpret_cast<const char*>(term.Key), term.Length);
}

// Every term in key order; stops at damage (the test then reads inv.Error).
inline std::vector<DictionaryTerm> WholeDictionary(InvertedFile& inv, const std::string& prefix = "") {
  std::vector<DictionaryTerm> terms;
  DictionaryCursor cursor;
  uint8_t key[kMaxKeyLength];
  const int length = FoldTerm(prefix, key);
  if (!SeekDictionary(inv, key, length, &cursor)) return terms;
  DictionaryTerm term;
  while (NextTerm(inv, cursor, &term) == DictionaryStep::kTerm) terms.push_back(term);
  return terms;
}

inline bool Lookup(InvertedFile& inv, const std::string& text, DictionaryTerm* term) {
  uint8_t key[kMaxKeyLength];
  const int length = FoldTerm(text, key);
  bool found = false;
  return FindTerm(inv, key, length, &found, term) && found;
}

// The six index files and the master file of a real database copied into a folder, for
// damaging; `Patch` overwrites bytes of one of them.
class IndexCopy {
 public:
  explicit IndexCopy(const std::string& stem) {
    for (const char* extension : {".mst", ".xrf", ".cnt", ".n01", ".l01", ".n02", ".l02", ".ifp"}) {
      bytes_.push_back(ReadFileBytes(TestDataPath(stem) + extension));
      names_.push_back(std::string("db") + extension);
    }
    WriteAll();
  }
  std::string Stem() const { return dir_.File("db"); }
  std::string& Bytes(const std::string& extension) {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == "db" + extension) return bytes_[i];
    }
    ADD_FAILURE() << "no file " << extension;
    return bytes_[0];
  }
  void PutInt32(const std::string& extension, size_t at, int32_t value) {
    std::string& bytes = Bytes(extension);
    for (int k = 0; k < 4; ++k) bytes[at + static_cast<size_t>(k)] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xff);
    WriteAll();
  }
  void PutInt16(const std::string& extension, size_t at, int16_t value) {
    std::string& bytes = Bytes(extension);
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
    WriteAll();
  }
  void Cut(const std::string& extension, size_t size) {
    Bytes(extension).resize(size);
    WriteAll();
  }
  void WriteAll() {
    for (size_t i = 0; i < names_.size(); ++i) dir_.Write(names_[i], bytes_[i]);
  }

 private:
  TempDir dir_;
  std::vector<std::string> bytes_;
  std::vector<std::string> names_;
};
