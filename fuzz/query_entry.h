// Fuzz entry: a query over a real inverted file of the repository's test data. The first byte
// chooses the index (abcd/marc, abcd/biblo, the Linux-made abcd/marc, or abcd/marc's files
// with an empty .IFP, whose every list is damage); the rest is the query's text. What must
// hold: no crash, no hang (a stop check ends any query after kQueryQuestions questions), every
// failure a text; an intact index is never said to be damaged; a malformed text's column lies
// within it; the MFNs ascend within the master file; and a query that ran joined to itself by
// "^" finds nothing (a term met again is taken from what the query remembers: a list changed
// there shows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "inverted/inverted_file.h"
#include "inverted/query.h"
#include "platform/dos_file.h"

namespace fuzz {

struct QueryIndex {
  const char* stem;
  int32_t last_mfn;
  bool lists_damaged;
};

inline constexpr QueryIndex kQueryIndexes[] = {
    {"abcd/marc/marc", 298, false},
    {"abcd/biblo/biblo", 224, false},
    {"abcd-linux/marc/marc", 298, false},
    {"abcd/marc/marc", 298, true},
};
constexpr size_t kQueryIndexCount = sizeof kQueryIndexes / sizeof kQueryIndexes[0];

// Questions of the stop check a query may use (each stands for 32 steps of the evaluation).
// Enough for queries of many terms and operators; at 512 a prefix over a large dictionary made
// an average run cost 7 ms (135 runs a second), with no coverage more to show for it.
constexpr int kQueryQuestions = 64;

inline int g_query_questions = 0;
inline bool QueryQuestionsUsed() { return ++g_query_questions > kQueryQuestions; }

// The index chosen, opened once for the process; nullptr when the test data lacks it.
inline InvertedFile* OpenedQueryIndex(size_t which) {
  static InvertedFile files[kQueryIndexCount];
  static bool tried[kQueryIndexCount] = {};
  static bool opened[kQueryIndexCount] = {};
  if (!tried[which]) {
    tried[which] = true;
    const QueryIndex& index = kQueryIndexes[which];
    std::string stem = std::string(ZEMPORAL_TESTDATA_DIR) + "/" + index.stem;
    if (index.lists_damaged) {
      // The same files in the fuzz folder, the postings file emptied.
      const std::string copy = FuzzFolder() + "/Q" + std::to_string(which);
      for (const char* extension : {".CNT", ".N01", ".L01", ".N02", ".L02", ".IFP"}) {
        bool exists = false;
        const std::string path = ResolveDosName(stem + extension, &exists);
        std::string bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb"); f != nullptr && std::string_view(extension) != ".IFP") {
          char buffer[65536];
          size_t got;
          while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
          std::fclose(f);
        } else if (f != nullptr) {
          std::fclose(f);
        }
        WriteWhole(copy + extension, bytes);
      }
      stem = copy;
    }
    opened[which] = OpenInvertedFile(stem, index.last_mfn, files[which]) == InvertedOpening::kOpened;
  }
  return opened[which] ? &files[which] : nullptr;
}

struct QueryAnswer {
  bool ran = false;
  std::vector<int32_t> mfns;
  std::string error;
  bool damaged = false, stopped = false;
  int column = 0;
};

inline QueryAnswer AskQuery(InvertedFile& inv, std::string_view text) {
  QueryAnswer answer;
  g_query_questions = 0;
  answer.ran = RunQuery(inv, text, &answer.mfns, &answer.error, &answer.damaged, &answer.column, QueryQuestionsUsed,
                        &answer.stopped);
  return answer;
}

inline std::string FuzzQuery(const uint8_t* data, size_t size) {
  if (size < 1) return "";
  const size_t which = data[0] % kQueryIndexCount;
  InvertedFile* inv = OpenedQueryIndex(which);
  if (inv == nullptr) return std::string("the test data's index does not open: ") + kQueryIndexes[which].stem;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const QueryAnswer answer = AskQuery(*inv, text);
  if (!answer.ran) {
    if (answer.error.empty()) return "a failed query says nothing";
    if (answer.damaged && !kQueryIndexes[which].lists_damaged) return "an intact index is damaged: " + answer.error;
    if (!answer.damaged && !answer.stopped && (answer.column < 1 || answer.column > static_cast<int>(text.size()) + 1)) {
      return "a malformed query's column lies outside it: " + answer.error;
    }
    return "";
  }
  for (size_t i = 0; i < answer.mfns.size(); ++i) {
    if (answer.mfns[i] < 1 || answer.mfns[i] > inv->LastMfn) return "a query names an MFN out of range";
    if (i > 0 && answer.mfns[i] <= answer.mfns[i - 1]) return "a query's MFNs do not ascend";
  }
  // "(Q) ^ (Q)": the second Q from what the query remembers of the first's terms.
  const std::string inside = "(" + std::string(text) + ")";
  const QueryAnswer twice = AskQuery(*inv, inside + " ^ " + inside);
  // One more level of parentheses may be one too many; a stop is no answer.
  if (!twice.ran && (twice.stopped || twice.error.rfind("parentheses nest too deep", 0) == 0)) return "";
  if (!twice.ran) return "a query that ran fails joined to itself: " + twice.error;
  if (!twice.mfns.empty()) return "a query joined to itself by ^ finds records";
  return "";
}

}  // namespace fuzz
