// Fuzz entry: the six files of an inverted file from the input (28 bytes: the master file's
// last MFN, then the sizes of .CNT, .N01, .L01, .N02 and .L02, each taken modulo what is left
// plus one; the .IFP is the rest), opened; the whole dictionary walked, every list read, a few
// terms looked up and searched. What must hold: no crash, no hang, every failure a text in
// the handle; a walk that ends cleanly rises strictly; a list read cleanly holds its count of
// postings in order with MFNs from 1 to the last; a search's MFNs ascend within that range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "inverted/dictionary.h"
#include "inverted/inverted_file.h"
#include "inverted/postings.h"
#include "inverted/query.h"

namespace fuzz {

constexpr const char* kIndexExtensions[] = {".CNT", ".N01", ".L01", ".N02", ".L02", ".IFP"};
// Terms walked at most: a large made-up index stays quick.
constexpr int kIndexTermsWalked = 20000;

inline std::string PackIndexInput(int32_t last_mfn, const std::vector<std::string>& files) {
  std::string packed(28, '\0');
  const auto put = [&](size_t at, uint32_t n) {
    for (int k = 0; k < 4; ++k) packed[at + static_cast<size_t>(k)] = static_cast<char>((n >> (8 * k)) & 0xFF);
  };
  put(0, static_cast<uint32_t>(last_mfn));
  for (size_t i = 0; i < 5; ++i) put(4 + 4 * i, static_cast<uint32_t>(files[i].size()));
  for (const std::string& file : files) packed += file;
  return packed;
}

inline std::string CheckPostings(const InvertedFile& inv, const std::vector<Posting>& postings, int32_t count) {
  if (static_cast<int32_t>(postings.size()) != count) return "a list read cleanly does not hold its count";
  for (size_t i = 0; i < postings.size(); ++i) {
    if (postings[i].Mfn < 1 || postings[i].Mfn > inv.LastMfn) return "a list read cleanly names an MFN out of range";
    if (i > 0 && postings[i].Mfn < postings[i - 1].Mfn) return "a list read cleanly is out of order";
  }
  return "";
}

inline std::string CheckQuery(InvertedFile& inv, std::string_view text) {
  std::vector<int32_t> mfns;
  std::string error;
  if (!RunQuery(inv, text, &mfns, &error)) return error.empty() ? "a failed search says nothing" : "";
  for (size_t i = 0; i < mfns.size(); ++i) {
    if (mfns[i] < 1 || mfns[i] > inv.LastMfn) return "a search names an MFN out of range";
    if (i > 0 && mfns[i] <= mfns[i - 1]) return "a search's MFNs do not ascend";
  }
  return "";
}

inline std::string FuzzIndex(const uint8_t* data, size_t size) {
  static InvertedFile inv;
  if (size < 28) return "";
  const auto last_mfn = static_cast<int32_t>(Le32(data) & 0x00FFFFFF);
  const std::string dir = FuzzFolder() + "/";
  std::string_view rest(reinterpret_cast<const char*>(data) + 28, size - 28);
  for (size_t i = 0; i < 6; ++i) {
    size_t n = rest.size();
    if (i < 5) n = Le32(data + 4 + 4 * i) % (rest.size() + 1);
    WriteWhole(dir + "I" + kIndexExtensions[i], rest.substr(0, n));
    rest.remove_prefix(n);
  }
  const InvertedOpening opening = OpenInvertedFile(dir + "I", last_mfn, inv);
  if (opening != InvertedOpening::kOpened) {
    CloseInvertedFile(inv);
    return inv.Error[0] == '\0' ? "a failed opening says nothing" : "";
  }
  std::string failure;
  DictionaryCursor cursor;
  std::vector<Posting> postings;
  std::vector<DictionaryTerm> sample;
  if (SeekDictionary(inv, nullptr, 0, &cursor)) {
    DictionaryTerm term, previous{};
    bool first = true;
    for (int n = 0; n < kIndexTermsWalked && failure.empty(); ++n) {
      const DictionaryStep step = NextTerm(inv, cursor, &term);
      if (step == DictionaryStep::kEnd) break;
      if (step == DictionaryStep::kDamaged) {
        if (inv.Error[0] == '\0') failure = "a damaged walk says nothing";
        break;
      }
      if (!first && term.Tree == previous.Tree &&
          CompareKeys(previous.Key, previous.Length, term.Key, term.Length) >= 0) {
        failure = "a walk does not rise";
      }
      first = false;
      previous = term;
      if (sample.size() < 8) sample.push_back(term);
      int32_t count = 0;
      if (ReadPostingsCount(inv, term.Place, &count) && ReadPostings(inv, term.Place, &postings)) {
        if (failure.empty()) failure = CheckPostings(inv, postings, count);
      } else if (inv.Error[0] == '\0') {
        failure = "a failed list says nothing";
      }
    }
  } else if (inv.Error[0] == '\0') {
    failure = "a failed start of the walk says nothing";
  }
  for (const DictionaryTerm& term : sample) {
    if (!failure.empty()) break;
    const std::string key(reinterpret_cast<const char*>(term.Key), term.Length);
    bool found = false;
    DictionaryTerm again;
    if (!FindTerm(inv, term.Key, term.Length, &found, &again) && inv.Error[0] == '\0') failure = "a failed lookup says nothing";
    bool before = false;
    if (failure.empty() && !TermBefore(inv, term.Key, term.Length, &before, &again) && inv.Error[0] == '\0') {
      failure = "a failed step back says nothing";
    }
    if (failure.empty() && key.find('"') == std::string::npos) failure = CheckQuery(inv, "\"" + key + "\"$ + (A * B ^ C)");
  }
  if (failure.empty()) failure = CheckQuery(inv, "$");
  CloseInvertedFile(inv);
  return failure;
}

}  // namespace fuzz
