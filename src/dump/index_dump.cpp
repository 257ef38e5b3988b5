#include "dump/index_dump.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <thread>

#include "dump/record_range.h"
#include "dump/stop_signal.h"

#include "rebuild/index_check.h"
#include "rebuild/rebuild.h"
#include "isis/database_name.h"
#include "inverted/dictionary.h"
#include "inverted/postings.h"
#include "inverted/query.h"
#include "platform/halt.h"
#include "platform/release_pages.h"

namespace {

// The bytes of one UTF-8 sequence that starts with `lead`, or 0 when it starts none.
size_t SequenceLength(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string ToDatabaseText(const TextEncoder& encoder, const std::string& text) {
  if (encoder.encoding == DumpEncoding::kRaw || encoder.encoding == DumpEncoding::kUtf8) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = SequenceLength(lead);
    if (lead < 0x80 || length == 0 || i + length > text.size()) {
      out += text[i++];
      continue;
    }
    int found = -1;
    for (int b = 0x80; b < 0x100 && found < 0; ++b) {
      if (encoder.listing_length[b] == length && text.compare(i, length, encoder.listing[b], length) == 0) found = b;
    }
    if (found >= 0) {
      out += static_cast<char>(found);
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

int OpenIndexForDump(const std::string& stem, int32_t last_mfn, InvertedFile& inv, std::ostream& err) {
  switch (OpenInvertedFile(stem, last_mfn, inv)) {
    case InvertedOpening::kOpened:
      return 0;
    case InvertedOpening::kAbsent:
      err << "zempo-dump: " << PrintableText(stem) << " has no inverted file (no .CNT beside the .MST)\n";
      return kNoIndexExit;
    case InvertedOpening::kDamaged:
      break;
  }
  err << "zempo-dump: the inverted file is damaged: " << inv.Error << "\n";
  return kDamagedIndexExit;
}

int DumpTerms(const DumpOptions& options, InvertedFile& inv, const TextEncoder& encoder, OutputBuffer& out,
              std::ostream& err) {
  uint8_t prefix[kMaxKeyLength];
  const int length = FoldTerm(ToDatabaseText(encoder, options.terms_prefix), prefix, inv.UpperTable);
  DictionaryCursor cursor;
  std::vector<Posting> postings;
  // Any failed read, of the dictionary or of a list, is damage: the run says so and ends with
  // its code, whatever it wrote before.
  bool damaged = !SeekDictionary(inv, prefix, length, &cursor);
  while (!damaged && !out.closed) {
    DictionaryTerm term;
    const DictionaryStep step = NextTerm(inv, cursor, &term);
    if (step == DictionaryStep::kEnd) break;
    int32_t count = 0;
    damaged = step == DictionaryStep::kDamaged || !ReadPostingsCount(inv, term.Place, &count) ||
              (options.postings && !ReadPostings(inv, term.Place, &postings));
    if (damaged) break;
    PutText(out, "{\"term\":");
    PutJsonString(encoder, term.Key, term.Length, out);
    PutText(out, ",\"tree\":");
    PutNumber(out, term.Tree);
    PutText(out, ",\"postings\":");
    PutNumber(out, count);
    if (options.postings) {
      PutText(out, ",\"places\":[");
      for (size_t i = 0; i < postings.size(); ++i) {
        const Posting& p = postings[i];
        PutText(out, i == 0 ? "[" : ",[");
        PutNumber(out, p.Mfn);
        PutChar(out, ',');
        PutNumber(out, p.Tag);
        PutChar(out, ',');
        PutNumber(out, p.Occurrence);
        PutChar(out, ',');
        PutNumber(out, p.Word);
        PutChar(out, ']');
      }
      PutChar(out, ']');
    }
    PutText(out, "}\n");
  }
  if (out.closed || !damaged) return 0;
  err << "zempo-dump: the inverted file is damaged: " << inv.Error << "\n";
  return kDamagedIndexExit;
}

int QueryMfns(const DumpOptions& options, InvertedFile& inv, const TextEncoder& encoder, std::vector<int32_t>* mfns,
              std::ostream& err) {
  std::string error;
  bool damaged = false, stopped = false;
  const QueryStopCheck stop_asked = [] { return StopSignal() != 0; };
  if (RunQuery(inv, ToDatabaseText(encoder, options.query), mfns, &error, &damaged, nullptr, stop_asked, &stopped)) {
    return 0;
  }
  // The run's end says that a signal stopped it, with the signal's code.
  if (stopped) return 128 + StopSignal();
  if (damaged) {
    err << "zempo-dump: " << error << "\n";
    return kDamagedIndexExit;
  }
  err << "zempo-dump: --query: " << error << "\n";
  return 1;
}

namespace {

void PutPlaces(const std::vector<std::array<int32_t, 4>>& places, OutputBuffer& out) {
  PutChar(out, '[');
  for (size_t i = 0; i < places.size(); ++i) {
    PutText(out, i == 0 ? "[" : ",[");
    for (int k = 0; k < 4; ++k) {
      if (k > 0) PutChar(out, ',');
      PutNumber(out, places[i][static_cast<size_t>(k)]);
    }
    PutChar(out, ']');
  }
  PutChar(out, ']');
}

// "MFN 2", "MFNs 2, 5, 9" or "MFNs 2, 5, 9 and 12 more".
std::string MfnList(const std::vector<int32_t>& mfns) {
  std::string text = mfns.size() == 1 ? "MFN " : "MFNs ";
  for (size_t i = 0; i < mfns.size() && i < 10; ++i) text += (i > 0 ? ", " : "") + std::to_string(mfns[i]);
  if (mfns.size() > 10) text += " and " + std::to_string(mfns.size() - 10) + " more";
  return text;
}

std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int CheckIndex(const DumpOptions& options, DatabaseHandle& db, InvertedFile& stored, InvertedFile& rebuilt,
               const TextEncoder& encoder, OutputBuffer& out, std::ostream& err) {
  IndexCheck check;
  std::string error;
  if (!CompareIndexes(stored, rebuilt, options.verbose ? SIZE_MAX : 0, &check, &error)) {
    err << "zempo-dump: " << error << "\n";
    return kDamagedIndexExit;
  }
  check.ChangedSince = RecordsChangedSinceInversion(db);
  for (const IndexDifference& d : check.Details) {
    static const char* const kWhat[] = {"only stored", "only rebuilt", "postings differ"};
    PutText(out, "{\"difference\":\"");
    PutText(out, kWhat[d.What]);
    PutText(out, "\",\"term\":");
    PutJsonString(encoder, reinterpret_cast<const uint8_t*>(d.Key.data()), d.Key.size(), out);
    if (!d.OnlyStored.empty()) {
      PutText(out, ",\"stored\":");
      PutPlaces(d.OnlyStored, out);
    }
    if (!d.OnlyRebuilt.empty()) {
      PutText(out, ",\"rebuilt\":");
      PutPlaces(d.OnlyRebuilt, out);
    }
    PutText(out, "}\n");
  }
  const bool differs = check.OnlyStored + check.OnlyRebuilt + check.OtherPostings > 0;
  std::string line = "index check: ";
  if (differs) {
    line += "the stored index differs from the rebuild: " + Count(check.OnlyStored, "term", "terms") +
            " only stored, " + std::to_string(check.OnlyRebuilt) + " only rebuilt, " +
            std::to_string(check.OtherPostings) + " with other postings, in " +
            Count(static_cast<int64_t>(check.Records.size()), "record", "records") + " (" + MfnList(check.Records) + ")";
  } else {
    line += "the stored index equals the rebuild (" + Count(check.StoredTerms, "term", "terms") + ")";
  }
  if (!check.ChangedSince.empty()) {
    line += "; " + Count(static_cast<int64_t>(check.ChangedSince.size()), "record", "records") +
            " changed since the inversion (" + MfnList(check.ChangedSince) + ")";
  }
  PutText(out, line);
  PutChar(out, '\n');
  return differs ? kIndexDiffersExit : 0;
}

int RebuildForDump(const DumpOptions& options, DatabaseHandle& db, const std::string& stem, int tree_one_length,
                   IndexTables* tables, BuiltIndex* index, std::ostream& err) {
  IndexTableFiles named{options.uctab_file, options.alphabet_file, options.stw_file};
  std::string error;
  if (!LoadIndexTables(stem, named, tables, &error)) {
    err << "zempo-dump: " << error << "\n";
    return kNoIndexExit;
  }
  PreparedSelect select;
  const std::string fst = options.fst_file.empty() ? BesideMaster(stem, ".fst") : options.fst_file;
  if (fst.empty()) {
    PrepareEveryWord(&select);
  } else {
    std::string text;
    SelectTable table;
    table.From = fst;
    if (!ReadSmallFile(fst, kMaxSelectTableBytes, &text, &error)) {
      err << "zempo-dump: " << PrintableText(fst) << ": " << error << "\n";
      return kNoIndexExit;
    }
    if (!ParseSelectTable(text, &table, &error) ||
        !PrepareSelectTable(table, ToString(db.Directory), ToString(db.BaseName), *tables, &select, &error)) {
      err << "zempo-dump: " << PrintableText(fst) << ": " << PrintableText(error) << "\n";
      return 1;
    }
  }
  RebuildSettings settings;
  settings.Threads = options.jobs;
  settings.TreeOneKeyLength = tree_one_length;
  settings.Progress = [](int64_t, int64_t) { return StopSignal() == 0; };
  RebuildNotes notes;
  if (!RebuildIndex(db, select, *tables, settings, index, &notes, &error)) {
    if (notes.Stopped) return 128 + StopSignal();
    err << "zempo-dump: " << error << "\n";
    return 1;
  }
  if (notes.FormatErrors > 0) {
    err << "zempo-dump: the select table's formats failed on " << notes.FormatErrors
        << (notes.FormatErrors == 1 ? " record" : " records") << ", first " << PrintableText(notes.FirstFormatError)
        << "\n";
  }
  return 0;
}

namespace {

// A rebuilt index's arrays given back to the system on several threads once the run is done
// with them, just before they are freed (platform/release_pages.h): freed on one thread, the
// benchmark's index took the last 100 ms and more of a rebuild.
struct ReleasedAtEnd {
  const BuiltIndex& index;
  int jobs;
  ~ReleasedAtEnd() {
    const int threads = std::min(jobs > 0 ? jobs : static_cast<int>(std::thread::hardware_concurrency()), 8);
    const PageBlock blocks[] = {{index.Keys.data(), index.Keys.size()},
                                {index.Terms.data(), index.Terms.size() * sizeof(BuiltTerm)},
                                {index.Postings.data(), index.Postings.size() * sizeof(uint64_t)}};
    ReleasePagesInParallel(blocks, std::size(blocks), threads);
  }
};

}  // namespace

int DumpByIndex(const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows, const TextEncoder& encoder,
                OutputBuffer& out, std::ostream& err) {
  const int64_t last = LastMfn(db);
  const auto last_mfn = static_cast<int32_t>(std::clamp<int64_t>(last, 0, INT32_MAX));
  auto inv = std::make_unique<InvertedFile>();
  // The index files sit beside the master file, named as it was: directory and base name.
  ShortText directory, base;
  SplitDatabaseArgument(MakeText(options.database), &directory, &base);
  const std::string stem = ToString(directory) + ToString(base);
  auto tables = std::make_unique<IndexTables>();
  auto built = std::make_unique<BuiltIndex>();
  const ReleasedAtEnd release{*built, options.jobs};
  int code = 0;
  if (options.check_index) {
    code = OpenIndexForDump(stem, last_mfn, *inv, err);
    if (code == 0) code = RebuildForDump(options, db, stem, inv->Layout.KeyLength[0], tables.get(), built.get(), err);
    if (code == 0) {
      auto rebuilt = std::make_unique<InvertedFile>();
      OpenBuiltIndex(*built, last_mfn, *rebuilt);
      code = CheckIndex(options, db, *inv, *rebuilt, encoder, out, err);
    }
    CloseInvertedFile(*inv);
    return code;
  }
  if (options.rebuild) {
    code = RebuildForDump(options, db, stem, 16, tables.get(), built.get(), err);
    if (code == 0) OpenBuiltIndex(*built, last_mfn, *inv);
  } else {
    code = OpenIndexForDump(stem, last_mfn, *inv, err);
    std::string error;
    // Typed terms fold as the base's keys were made: through its own upper-case table.
    if (code == 0 && LoadIndexTables(stem, {options.uctab_file, {}, {}}, tables.get(), &error) &&
        tables->UpperFrom != "built-in") {
      inv->UpperTable = tables->Upper;
    }
  }
  if (code == 0 && options.rebuild) inv->UpperTable = tables->Upper;
  if (code == 0 && options.terms) code = DumpTerms(options, *inv, encoder, out, err);
  std::vector<int32_t> mfns;
  if (code == 0 && !options.terms) code = QueryMfns(options, *inv, encoder, &mfns, err);
  CloseInvertedFile(*inv);
  if (code != 0 || options.terms) return code;
  const int64_t from = std::max<int64_t>(options.from, 1);
  const int64_t to = options.has_to ? std::min<int64_t>(options.to, last) : last;
  // Runs of consecutive MFNs go to the reader as ranges.
  WholeRecord record;
  for (size_t i = 0; i < mfns.size() && !out.closed;) {
    size_t j = i + 1;
    while (j < mfns.size() && mfns[j] == mfns[j - 1] + 1) ++j;
    const int64_t run_from = std::max<int64_t>(mfns[i], from);
    const int64_t run_to = std::min<int64_t>(mfns[j - 1], to);
    if (run_from <= run_to) DumpRecords(run_from, run_to, options, db, windows, encoder, record, out);
    i = j;
  }
  return 0;
}
