#include "rebuild/rebuild.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "isis/record_reader.h"
#include "isis/whole_record.h"

namespace {

constexpr int kMaxThreads = 16;

// A run of records, made into a part of the index of its own. The records are cut into
// several runs a thread, taken by the threads as each is free, so that a thread slowed by the
// rest of the machine holds up no others; the runs' parts merge in MFN order.
struct Run {
  int32_t From = 0, To = 0;  // MFNs, inclusive
  IndexPart Part;
  int64_t Records = 0, Left = 0, FormatErrors = 0;
  std::string FirstFormatError;
};

// The progress a worker reports itself when it runs on the calling thread (a base of one run),
// where no other thread is there to report it.
struct InlineReport {
  const RebuildSettings* settings;
  int64_t last;
  std::atomic<bool>* stop;
};

void RunWorker(const DatabaseHandle& db, const PreparedSelect& select, const IndexTables& tables,
               std::atomic<int64_t>* done, const std::atomic<bool>* stop, std::atomic<size_t>* next,
               std::vector<Run>* runs, const InlineReport* report) {
  auto mine = std::make_unique<DatabaseHandle>();
  ResetDatabaseHandle(*mine);
  OpenDatabase(db.Directory, db.BaseName, *mine);
  auto windows = std::make_unique<RecordWindows>();
  OpenRecordWindows(*mine, windows.get());
  WholeRecord record;
  std::vector<FormatField> fields;
  FormatRun run;
  std::string scratch;
  KeyBatch batch;
  int since = 0;
  for (size_t r = next->fetch_add(1); r < runs->size() && !stop->load(std::memory_order_relaxed);
       r = next->fetch_add(1)) {
    Run& worker = (*runs)[r];
    for (int32_t mfn = worker.From; mfn <= worker.To; ++mfn) {
      if (++since == 64) {
        done->fetch_add(since, std::memory_order_relaxed);
        since = 0;
        if (report != nullptr && report->settings->Progress && !report->settings->Progress(done->load(), report->last)) {
          report->stop->store(true);
        }
        if (stop->load(std::memory_order_relaxed)) break;
      }
      ReadWholeRecord(mfn, false, *mine, *windows, &record);
      if (record.status != 0) {
        ++worker.Left;
        continue;
      }
      // Sized once, then written in place (a push a field had cost three times the copy).
      fields.resize(record.fields.size());
      FormatField* to = fields.data();
      for (const WholeField& field : record.fields) *to++ = {field.tag, field.bytes, field.length};
      const FormatRecord view{mfn, true, fields.data(), static_cast<int32_t>(fields.size())};
      batch.Clear();
      FormatError error;
      if (!IndexOneRecord(select, tables, view, &run, &scratch, &batch, &error)) {
        if (worker.FormatErrors++ == 0) worker.FirstFormatError = DescribeFormatError(error);
      }
      AddKeys(batch, &worker.Part);
      ++worker.Records;
    }
    // Once every run is taken, this thread's part is its last.
    if (!stop->load()) FinishPart(&worker.Part, next->load() >= runs->size());
  }
  done->fetch_add(since, std::memory_order_relaxed);
  CloseDatabase(*mine);
}

// Every word of every field: the field's occurrences joined by "%" and taken word by word,
// subfield marks as blanks.
void IndexEveryWord(const IndexTables& tables, const FormatRecord& record, std::string* scratch, KeyBatch* batch) {
  std::vector<int32_t> tags;
  for (int32_t i = 0; i < record.count; ++i) tags.push_back(record.fields[i].tag);
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  for (const int32_t tag : tags) {
    scratch->clear();
    for (int32_t i = 0; i < record.count; ++i) {
      const FormatField& field = record.fields[i];
      if (field.tag != tag) continue;
      for (int32_t k = 0; k < field.length; ++k) {
        const char c = static_cast<char>(field.bytes[k]);
        if (c == '^' && k + 1 < field.length) {
          *scratch += "  ";
          ++k;
        } else {
          *scratch += c == '%' ? ' ' : c;
        }
      }
      *scratch += '%';
    }
    MakeKeys(*scratch, 4, static_cast<uint16_t>(tag), record.mfn, tables, batch);
  }
}

}  // namespace

bool PrepareSelectTable(const SelectTable& table, const std::string& directory, const std::string& base,
                        const IndexTables& tables, PreparedSelect* prepared, std::string* error) {
  prepared->Table = table;
  prepared->Formats.clear();
  prepared->EveryWord = false;
  FormatPlace place;
  place.source_name = table.From;
  place.base_folder = directory.empty() ? std::string("./") : directory;
  place.base_name = base;
  place.upper_case_table.assign(reinterpret_cast<const char*>(tables.Upper), 256);
  // The lines compiled as one set: each record's index of its fields by tag is made once for
  // all of them, not once a line.
  std::vector<std::string_view> formats;
  for (const SelectLine& line : table.Lines) formats.push_back(line.Format);
  size_t failed = 0;
  FormatError fault;
  if (!CompileFormatSet(formats, place, &prepared->Formats, &failed, &fault)) {
    *error = table.From + " line " + std::to_string(table.Lines[failed].LineNumber) + ": " + fault.message +
             (fault.column > 0 ? " (column " + std::to_string(fault.column) + " of the format)" : "");
    return false;
  }
  return true;
}

void PrepareEveryWord(PreparedSelect* prepared) {
  prepared->Table = SelectTable{{}, "every word of every field"};
  prepared->Formats.clear();
  prepared->EveryWord = true;
}

bool IndexOneRecord(const PreparedSelect& select, const IndexTables& tables, const FormatRecord& record,
                    FormatRun* run, std::string* scratch, KeyBatch* batch, FormatError* error) {
  if (select.EveryWord) {
    IndexEveryWord(tables, record, scratch, batch);
    return true;
  }
  bool ok = true;
  for (size_t i = 0; i < select.Formats.size(); ++i) {
    scratch->clear();
    FormatError fault;
    run->same_record = i > 0;
    if (!RunFormat(select.Formats[i], record, run, scratch, &fault)) {
      if (ok) *error = fault;
      ok = false;
      continue;
    }
    const SelectLine& line = select.Table.Lines[i];
    MakeKeys(*scratch, line.Technique, line.Id, record.mfn, tables, batch);
  }
  run->same_record = false;
  return ok;
}

bool RebuildIndex(const DatabaseHandle& db, const PreparedSelect& select, const IndexTables& tables,
                  const RebuildSettings& settings, BuiltIndex* index, RebuildNotes* notes, std::string* error) {
  *notes = RebuildNotes{};
  const int64_t last = std::min<int64_t>(LastMfn(db), 0xFFFFFF);
  if (LastMfn(db) > 0xFFFFFF) {
    *error = "the base has MFNs past 16777215, more than a posting can name";
    return false;
  }
  int threads = settings.Threads;
  if (threads <= 0) threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
  if (last < 1) threads = 1;
  threads = static_cast<int>(std::min<int64_t>(threads, std::max<int64_t>(last / 256, 1)));
  constexpr int64_t kRunsAThread = 4;
  const auto run_count =
      static_cast<size_t>(std::min<int64_t>(threads * kRunsAThread, std::max<int64_t>(last / 256, 1)));
  // The runs grow smaller towards the end (the first half of them twice the size of the next
  // quarter, four times that of the last), so that the threads taking the last ones finish
  // close together: with runs of one size, threads sat idle for most of a run's time at the end.
  const auto weight = [&](size_t r) -> int64_t { return r * 2 < run_count ? 4 : r * 4 < run_count * 3 ? 2 : 1; };
  int64_t total = 0;
  for (size_t r = 0; r < run_count; ++r) total += weight(r);
  std::vector<Run> runs(run_count);
  int64_t before = 0;
  for (size_t r = 0; r < run_count; ++r) {
    runs[r].From = static_cast<int32_t>(last * before / total + 1);
    before += weight(r);
    runs[r].To = static_cast<int32_t>(last * before / total);
  }
  std::atomic<int64_t> done{0};
  std::atomic<bool> stop{false};
  std::atomic<size_t> next{0};
  if (run_count == 1) {
    // A small base (fewer than 512 records) is one run, taken on the calling thread: starting a
    // worker and a joiner cost more than indexing such a base.
    const InlineReport report{&settings, std::max<int64_t>(last, 0), &stop};
    RunWorker(db, select, tables, &done, &stop, &next, &runs, &report);
  } else {
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back(RunWorker, std::cref(db), std::cref(select), std::cref(tables), &done, &stop, &next, &runs,
                           nullptr);
    }
    // The calling thread reports progress every 20 ms until every worker is through, and goes on
    // the moment they are, not at the next report.
    std::mutex finish_mutex;
    std::condition_variable finish_signal;
    bool finished = false;
    std::thread joiner([&] {
      for (std::thread& thread : running) thread.join();
      const std::lock_guard<std::mutex> hold(finish_mutex);
      finished = true;
      finish_signal.notify_one();
    });
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(finish_mutex);
        if (finish_signal.wait_for(hold, std::chrono::milliseconds(20), [&] { return finished; })) break;
      }
      if (settings.Progress && !stop.load() && !settings.Progress(done.load(), std::max<int64_t>(last, 0))) {
        stop.store(true);
      }
    }
    joiner.join();
  }
  if (stop.load()) {
    notes->Stopped = true;
    *error = "stopped";
    return false;
  }
  std::vector<IndexPart> parts;
  for (Run& worker : runs) {
    notes->Records += worker.Records;
    notes->Left += worker.Left;
    notes->FormatErrors += worker.FormatErrors;
    if (notes->FirstFormatError.empty()) notes->FirstFormatError = worker.FirstFormatError;
    parts.push_back(std::move(worker.Part));
  }
  MergeParts(&parts, settings.TreeOneKeyLength, threads, index);
  return true;
}
