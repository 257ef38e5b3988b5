// Fuzz entry: a select table with its tables and a few records, rebuilt into a dictionary in
// memory. The input: four 16-bit lengths (the select table, the upper-case table, the alphabet
// table, the stop words; each taken modulo what is left plus one), those texts, then up to four
// records: a byte of fields (at most 8), each a 16-bit tag, a length byte and its bytes. A table
// that does not parse leaves the default in its place. What must hold: no crash or hang; a
// refused select table or format says why; every key made is 1 to 60 bytes, without a blank at
// either end and without a line end or "%"; the dictionary rises strictly, each term in the tree
// its length says, its postings ascending and from the records given; every term is found by
// lookup, and a query of it, quoted, finds its records (unless the key ends in "$", which the
// query language takes for the prefix mark); and the records' keys in parts of one record each,
// merged, make the same dictionary as in one part.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "inverted/dictionary.h"
#include "inverted/postings.h"
#include "inverted/query.h"
#include "rebuild/rebuild.h"

namespace fuzz {

constexpr int kSelectRecords = 4;
constexpr int kSelectFields = 8;
constexpr size_t kSelectLinesRun = 8;

inline std::string PackSelectInput(const std::string& fst, const std::string& upper, const std::string& alphabet,
                                   const std::string& stop, const std::string& records) {
  std::string packed;
  for (const std::string* text : {&fst, &upper, &alphabet, &stop}) {
    packed.push_back(static_cast<char>(text->size() & 0xFF));
    packed.push_back(static_cast<char>((text->size() >> 8) & 0xFF));
  }
  return packed + fst + upper + alphabet + stop + records;
}

inline std::string SelectRecord(const std::vector<std::pair<uint16_t, std::string>>& fields) {
  std::string bytes(1, static_cast<char>(fields.size()));
  for (const auto& [tag, text] : fields) {
    bytes.push_back(static_cast<char>(tag & 0xFF));
    bytes.push_back(static_cast<char>(tag >> 8));
    bytes.push_back(static_cast<char>(std::min<size_t>(text.size(), 255)));
    bytes += text.substr(0, 255);
  }
  return bytes;
}

inline std::string QuotedTerm(const DictionaryTerm& term) {
  std::string text = "\"";
  for (int i = 0; i < term.Length; ++i) {
    text += static_cast<char>(term.Key[i]);
    if (term.Key[i] == '"') text += '"';
  }
  return text + "\"";
}

inline std::string FuzzSelectTable(const uint8_t* data, size_t size) {
  if (size < 8) return "";
  std::string_view rest(reinterpret_cast<const char*>(data) + 8, size - 8);
  std::string_view texts[4];
  for (int i = 0; i < 4; ++i) {
    const size_t n = (data[2 * i] | (data[2 * i + 1] << 8)) % (rest.size() + 1);
    texts[i] = rest.substr(0, n);
    rest.remove_prefix(n);
  }
  IndexTables tables;
  DefaultIndexTables(&tables);
  std::string error;
  uint8_t upper[256];
  if (ParseUpperTable(texts[1], upper, &error)) {
    std::copy(upper, upper + 256, tables.Upper);
  } else if (error.empty()) {
    return "a refused upper-case table says nothing";
  }
  bool alphabet[256];
  if (ParseAlphabetTable(texts[2], alphabet, &error)) std::copy(alphabet, alphabet + 256, tables.Alphabet);
  std::vector<std::string> stop;
  if (ParseStopWords(texts[3], tables.Upper, &stop, &error)) tables.StopWords = stop;

  SelectTable table;
  table.From = "fuzz.fst";
  error.clear();
  if (!ParseSelectTable(texts[0], &table, &error)) return error.empty() ? "a refused select table says nothing" : "";
  if (table.Lines.size() > kSelectLinesRun) table.Lines.resize(kSelectLinesRun);
  PreparedSelect select;
  if (!PrepareSelectTable(table, FuzzFolder() + "/", "nobase", tables, &select, &error)) {
    return error.empty() ? "a refused format says nothing" : "";
  }

  // The records, each field pointing into the input.
  IndexPart part;
  std::vector<IndexPart> own_parts;
  FormatRun run;
  std::string scratch;
  KeyBatch batch;
  int32_t mfn = 0;
  while (!rest.empty() && mfn < kSelectRecords) {
    const int count = static_cast<uint8_t>(rest[0]) % (kSelectFields + 1);
    rest.remove_prefix(1);
    std::vector<FormatField> fields;
    for (int f = 0; f < count && rest.size() >= 3; ++f) {
      const auto* at = reinterpret_cast<const uint8_t*>(rest.data());
      const int32_t tag = at[0] | (at[1] << 8);
      const size_t length = std::min<size_t>(at[2], rest.size() - 3);
      fields.push_back({tag, at + 3, static_cast<int32_t>(length)});
      rest.remove_prefix(3 + length);
    }
    ++mfn;
    const FormatRecord record{mfn, true, fields.data(), static_cast<int32_t>(fields.size())};
    batch.Clear();
    FormatError fault;
    if (!IndexOneRecord(select, tables, record, &run, &scratch, &batch, &fault) && fault.message.empty()) {
      return "a failed format says nothing";
    }
    for (const MadeKey& key : batch.Keys) {
      const std::string_view text(batch.Bytes.data() + key.Offset, key.Length);
      if (text.empty() || text.size() > static_cast<size_t>(kSelectKeyLength)) return "a key of a wrong length";
      if (text.front() == ' ' || text.back() == ' ') return "a key with a blank at an end";
      if (text.find_first_of("\r\n%") != std::string_view::npos) return "a key holds a line end or %";
      if (PostingMfn(key.Posting) != mfn) return "a key posted to another record";
    }
    AddKeys(batch, &part);
    // The same keys again in a part of the record's own, as a rebuild's threads cut a base.
    IndexPart own;
    AddKeys(batch, &own);
    FinishPart(&own);
    own_parts.push_back(std::move(own));
  }

  FinishPart(&part);
  std::vector<IndexPart> parts;
  parts.push_back(std::move(part));
  BuiltIndex index;
  MergeParts(&parts, 16, 2, &index);
  // Merged from one part a record, the dictionary is the same, term for term and posting for
  // posting.
  BuiltIndex merged;
  MergeParts(&own_parts, 16, 3, &merged);
  if (merged.Keys != index.Keys || merged.Postings != index.Postings || merged.Terms.size() != index.Terms.size()) {
    return "the parts merged make another dictionary than one part";
  }
  for (size_t t = 0; t < index.Terms.size(); ++t) {
    const BuiltTerm& a = index.Terms[t];
    const BuiltTerm& b = merged.Terms[t];
    if (a.KeyOffset != b.KeyOffset || a.FirstPosting != b.FirstPosting || a.Count != b.Count || a.Length != b.Length ||
        a.Tree != b.Tree) {
      return "the parts merged make another dictionary than one part";
    }
  }
  static InvertedFile inv;
  OpenBuiltIndex(index, mfn, inv);
  DictionaryCursor cursor;
  SeekDictionary(inv, nullptr, 0, &cursor);
  DictionaryTerm term, previous{};
  bool first = true;
  std::vector<Posting> postings;
  std::vector<int32_t> mfns;
  int queried = 0;
  std::string failure;
  while (failure.empty() && NextTerm(inv, cursor, &term) == DictionaryStep::kTerm) {
    if (!first && CompareKeys(previous.Key, previous.Length, term.Key, term.Length) >= 0) failure = "the terms do not rise";
    if (term.Tree != (term.Length <= 16 ? 1 : 2)) failure = "a term in the wrong tree";
    if (!ReadPostings(inv, term.Place, &postings) || postings.empty()) failure = "a term without postings";
    for (size_t i = 0; failure.empty() && i < postings.size(); ++i) {
      if (postings[i].Mfn < 1 || postings[i].Mfn > mfn) failure = "a posting out of the records";
      const auto packed = [&](size_t k) {
        return PackPosting(postings[k].Mfn, postings[k].Tag, postings[k].Occurrence, postings[k].Word);
      };
      if (i > 0 && packed(i - 1) > packed(i)) failure = "postings out of order";
    }
    DictionaryTerm found;
    bool is_there = false;
    if (failure.empty() && (!FindTerm(inv, term.Key, term.Length, &is_there, &found) || !is_there)) {
      failure = "a term the lookup does not find";
    }
    // A final "$" inside quotation marks is read as the prefix mark ("AU_APEL, KARL$" is a
    // prefix search), so a key that ends in "$" is not one a quoted query names exactly.
    const bool ends_in_dollar = term.Length > 0 && term.Key[term.Length - 1] == '$';
    if (failure.empty() && !ends_in_dollar && queried++ < 16) {
      std::string query_error;
      if (!RunQuery(inv, QuotedTerm(term), &mfns, &query_error)) {
        // Blanks at a term's ends are trimmed by the query; the dictionary never has them.
        failure = "a term the query cannot reach: " + query_error;
      } else {
        for (const Posting& p : postings) {
          if (!std::binary_search(mfns.begin(), mfns.end(), p.Mfn)) failure = "a query of a term misses its records";
        }
      }
    }
    previous = term;
    first = false;
  }
  CloseInvertedFile(inv);
  return failure;
}

}  // namespace fuzz
