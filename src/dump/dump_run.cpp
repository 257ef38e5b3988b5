#include "dump/dump_run.h"

#include "dump/catalogue_output.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "isis/database_guess.h"
#include "dump/dump_options.h"
#include "dump/index_dump.h"
#include "isis/whole_record.h"
#include "dump/parallel_dump.h"
#include "dump/stop_signal.h"
#include "dump/record_range.h"
#include "isis/database_name.h"
#include "isis/record_reader.h"
#include "platform/halt.h"

namespace {

int DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(std::min(processors, 16u));
}

void DumpRange(const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows, const TextEncoder& encoder,
               OutputBuffer& out) {
  // The valid MFNs run from 1 to NextMfn - 1; the range asked for is cut to them, so that
  // MFNs below 1 and past the end give nothing rather than made-up absent records.
  const int64_t last = LastMfn(db);
  const int64_t from = std::max<int64_t>(options.from, 1);
  const int64_t to = options.has_to ? std::min<int64_t>(options.to, last) : last;
  const int jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
  if (jobs > 1 && to - from >= kChunkMfns) {
    DumpRecordsInParallel(from, to, jobs, ChunkMfns(db, TextWidening(options)), options, db, windows, encoder, out);
  } else {
    WholeRecord record;
    DumpRecords(from, to, options, db, windows, encoder, record, out);
  }
}

// What was written before the failure still goes out; a second failure there is not reported.
void FlushQuietly(OutputBuffer& out) {
  try {
    FlushOutput(out);
  } catch (const RunTimeError&) {
  }
}

void ReportError(const RunTimeError& error, std::ostream& err) {
  err << RunTimeErrorReport(error);
  if (!error.detail.empty()) err << "zempo-dump: " << error.detail << "\n";
}

// The help and the version: a text that did not reach the output is a failure like any other
// failed write (a reader that went away is none).
int PutWhole(std::string_view text, OutputBuffer& out, std::ostream& err) {
  try {
    PutText(out, text);
    FlushOutput(out);
  } catch (const RunTimeError& error) {
    ReportError(error, err);
    return error.code;
  }
  return 0;
}

// What needs no database: a wrong command line, --help and --version. Returns false for a run.
bool AnswerWithoutDatabase(const DumpOptions& options, OutputBuffer& out, std::ostream& err, int* code) {
  switch (options.action) {
    case DumpAction::kUsageError:
      err << options.problem << "\n"
          << "Try 'zempo-dump --help' for more information.\n";
      *code = 1;
      return true;
    case DumpAction::kHelp:
      *code = PutWhole(DumpUsageText(), out, err);
      return true;
    case DumpAction::kVersion:
      *code = PutWhole("zempo-dump (ZEMPORAL) " ZEMPORAL_VERSION "\n", out, err);
      return true;
    case DumpAction::kDump:
      break;
  }
  return false;
}

// Like compressors that keep binary off a terminal: raw field bytes (and ISO 2709, which
// carries them with its own control bytes) could set the title, fill the clipboard or clear
// the screen of whoever reads them there.
bool RefusesTerminal(const DumpOptions& options, const OutputBuffer& out, std::ostream& err) {
  const bool iso = options.format == DumpFormat::kIso2709 || options.format == DumpFormat::kMarc21;
  const bool raw_bytes = options.encoding.encoding == DumpEncoding::kRaw || iso;
  if (!raw_bytes || options.force || out.fd < 0 || isatty(out.fd) != 1) return false;
  err << "zempo-dump: the standard output is a terminal, and " << (iso ? "ISO 2709" : "raw field bytes")
      << " could drive it with escape sequences; write to a file or a pipe, or give --force\n";
  return true;
}

// Opens the database named; a layout that cannot be told ends the run before anything is
// written: read as the classic layout, its records would be nonsense written as if sound.
void OpenDumpDatabase(const std::string& name, DatabaseHandle& db, ShortText* directory, ShortText* base) {
  TakeDatabaseArgument(name, directory, base);
  OpenDatabase(*directory, *base, db);
  if (!db.LayoutTold) {
    RunError(dos_error::kDiskRead, error_place::kUnknownLayout,
             std::string(db.MstFile.path) + ": the layout of its records cannot be told (MasterType " +
                 std::to_string(db.Control.MasterType) + "); nothing is written");
  }
}

// --encoding auto: the browser's guess over the first records' texts; said, since the output
// depends on it.
void SettleAutoEncoding(const ShortText& directory, const ShortText& base, TextEncoder* encoder, std::ostream& err) {
  const char* guess = GuessDatabaseCodePage(directory, base);
  EncodingChoice settled;
  std::string problem;
  if (!ParseEncodingName(guess, &settled, &problem) || OpenTextEncoder(settled, encoder) != 0) {
    settled = EncodingChoice{};
    OpenTextEncoder(settled, encoder);
    guess = "cp437";
  }
  err << "zempo-dump: --encoding auto: " << guess << "\n";
}

// The records (or the dictionary) asked for; MARCXML's collection is closed also after a
// failure, before the failure goes on.
int DumpRecordsAsked(const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows,
                     const TextEncoder& encoder, OutputBuffer& out, std::ostream& err) {
  const bool xml = options.format == DumpFormat::kMarcXml && !options.terms;
  if (xml) PutMarcXmlCollectionStart(out);
  int code = 0;
  try {
    if (options.terms || options.has_query || options.check_index) {
      code = DumpByIndex(options, db, windows, encoder, out, err);
    } else {
      DumpRange(options, db, windows, encoder, out);
    }
  } catch (const RunTimeError&) {
    if (xml) {
      try {
        PutMarcXmlCollectionEnd(out);
      } catch (const RunTimeError&) {
      }
    }
    throw;
  }
  if (xml) PutMarcXmlCollectionEnd(out);
  return code;
}

// The run on the open database, from the first record to the notes; the exit status.
int DumpOpened(const DumpOptions& asked, DatabaseHandle& db, const TextEncoder& encoder, OutputBuffer& out,
               std::ostream& err) {
  // --pft and --names: the base's definitions, looked at once before any record.
  DumpOptions options = asked;
  CatalogueOutput catalogue;
  if (options.has_pft || options.names) {
    std::string problem;
    if (!PrepareCatalogueOutput(db, encoder, options.language, options.has_pft, options.pft, options.html_text,
                                &catalogue, &problem)) {
      err << "zempo-dump: --pft " << PrintableText(options.pft) << ": " << PrintableText(problem) << "\n";
      CloseDatabase(db);
      return 1;
    }
    if (options.names && !catalogue.catalogue.has_table) {
      err << "zempo-dump: --names: the base has no field table\n";
    }
    options.catalogue = &catalogue;
  }
  RecordWindows windows;
  OpenRecordWindows(db, &windows);
  int code = DumpRecordsAsked(options, db, windows, encoder, out, err);
  FlushOutput(out);
  const bool missing = options.notes->records_unread > 0;
  PrintNotes(*options.notes, err);
  CloseDatabase(db);
  if (missing && code == 0) code = kRecordsMissingExit;
  if (const int signal = StopSignal(); signal != 0) {
    err << "zempo-dump: stopped by " << (signal == SIGINT ? "SIGINT" : "SIGTERM")
        << (out.cut ? "; the output's reader took nothing for " + std::to_string(kStopWriteWaitMs / 1000) +
                          " seconds: it ends where the reader stopped"
                    : std::string("; the output ends after a whole record"))
        << "\n";
    code = 128 + signal;
  }
  return code;
}

}  // namespace

int RunDump(const std::vector<std::string>& args, OutputBuffer& out, std::ostream& err) {
  DumpOptions options = ParseDumpOptions(args);
  DumpNotes notes;
  notes.err = &err;
  notes.verbose = options.verbose;
  notes.format = DumpFormatName(options.format);
  options.notes = &notes;
  if (int code = 0; AnswerWithoutDatabase(options, out, err, &code)) return code;
  if (RefusesTerminal(options, out, err)) return 1;
  TextEncoder encoder;
  // `auto` is settled once the database is known.
  if (options.encoding.encoding != DumpEncoding::kAuto) {
    if (const int error = OpenTextEncoder(options.encoding, &encoder); error != 0) {
      err << "zempo-dump: the C library cannot convert this code page: " << std::strerror(error) << "\n";
      return 1;
    }
  }
  // The handle is large (two paths of 4 KiB, the field table); it lives on the heap.
  auto db = std::make_unique<DatabaseHandle>();
  try {
    ShortText directory, base;
    OpenDumpDatabase(options.database, *db, &directory, &base);
    if (options.encoding.encoding == DumpEncoding::kAuto) SettleAutoEncoding(directory, base, &encoder, err);
    return DumpOpened(options, *db, encoder, out, err);
  } catch (const RunTimeError& error) {
    FlushQuietly(out);
    // The output failed somewhere in what was gathered for it: which records reached it is
    // not known, so its notes are not given, only that there were some.
    const bool output_failed = error.code == run_error::kDiskWrite;
    const bool noted = !notes.counts.empty() || notes.records_too_long > 0 || notes.records_cut > 0 || !notes.lines.empty();
    if (!output_failed) PrintNotes(notes, err);
    ReportError(error, err);
    if (output_failed && noted) err << "zempo-dump: the notes of this run are not given: which records reached the output is not known\n";
    // A file may still be open, also when the other one never opened.
    DosClose(&db->MstFile);
    DosClose(&db->XrfFile);
    return error.code;
  }
}
