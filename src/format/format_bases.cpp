#include "format/format_bases.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "format/format_files.h"
#include "inverted/dictionary.h"
#include "inverted/inverted_file.h"
#include "inverted/postings.h"
#include "isis/database.h"
#include "isis/whole_record.h"
#include "platform/little_endian.h"
#include "platform/halt.h"
#include "text/short_text.h"

struct FormatBase {
  std::string name;    // as the format named it; empty for the base itself
  std::string folder;  // the master file's folder
  std::string stem;    // folder + "/" + base name
  bool inverted_tried = false;
  bool inverted_open = false;
  std::string inverted_message;
  std::unique_ptr<InvertedFile> inverted;
  std::vector<Posting> postings;
  // The master file, opened at the first ref.
  bool master_tried = false;
  std::unique_ptr<DatabaseHandle> master;
  std::unique_ptr<RecordWindows> windows;
  WholeRecord record;
  std::string master_message;
  // A record read for ref at each depth, copied out of the handle so that a ref inside it
  // may read the base again.
  std::vector<FormatField> fields[kMaxFormatRefDepth];
  std::string bytes[kMaxFormatRefDepth];
};

FormatBases::FormatBases() = default;
FormatBases::~FormatBases() {
  for (auto& base : open) {
    if (base->inverted_open) CloseInvertedFile(*base->inverted);
    if (base->master && base->master->IsOpen) CloseDatabase(*base->master);
  }
}
FormatBases::FormatBases(FormatBases&&) noexcept = default;
FormatBases& FormatBases::operator=(FormatBases&&) noexcept = default;

namespace {

// The base's place, or false with a message.
FormatBase* FindBase(FormatBases& bases, const FormatProgram& program, std::string_view name, std::string* message) {
  for (auto& base : bases.open) {
    if (base->name == name) return base.get();
  }
  if (program.base_folder.empty()) {
    *message = "the format runs on no base";
    return nullptr;
  }
  auto base = std::make_unique<FormatBase>();
  base->name = std::string(name);
  if (name.empty()) {
    base->folder = program.base_folder;
    base->stem = program.base_folder + "/" + program.base_name;
  } else {
    if (!PlainBaseName(name)) {
      *message = "a base's name may hold only letters, digits, '_' and '-'";
      return nullptr;
    }
    if (program.tree_folder.empty()) {
      *message = "no other base is reachable from a base outside the web layout: " + std::string(name);
      return nullptr;
    }
    // bases/NAME/data/NAME beside this base's own bases/THIS/.
    std::string bases_folder = program.tree_folder.substr(0, program.tree_folder.rfind('/'));
    base->folder = bases_folder + "/" + std::string(name) + "/data";
    base->stem = base->folder + "/" + std::string(name);
    if (access((base->stem + ".mst").c_str(), F_OK) != 0) {
      *message = "no base named " + std::string(name) + " in this base's tree";
      return nullptr;
    }
  }
  if (bases.open.size() >= static_cast<size_t>(kMaxFormatOpenBases)) {
    *message = "more than " + std::to_string(kMaxFormatOpenBases) + " bases named";
    return nullptr;
  }
  bases.open.push_back(std::move(base));
  return bases.open.back().get();
}

// The master file's last MFN, from its control record.
bool LastMfnOf(const std::string& stem, int32_t* last, std::string* message) {
  int fd = open((stem + ".mst").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *message = "no master file " + stem + ".mst";
    return false;
  }
  uint8_t control[8];
  ssize_t n = pread(fd, control, sizeof control, 0);
  close(fd);
  if (n != static_cast<ssize_t>(sizeof control)) {
    *message = "the master file " + stem + ".mst is too short";
    return false;
  }
  const int32_t next = Int32At(control + 4);
  *last = next > 0 ? next - 1 : 0;
  return true;
}

bool OpenInverted(FormatBase& base, std::string* message) {
  if (!base.inverted_tried) {
    base.inverted_tried = true;
    int32_t last = 0;
    if (!LastMfnOf(base.stem, &last, &base.inverted_message)) return (*message = base.inverted_message), false;
    base.inverted = std::make_unique<InvertedFile>();
    InvertedOpening opening = OpenInvertedFile(base.stem, last, *base.inverted);
    if (opening == InvertedOpening::kOpened) {
      base.inverted_open = true;
    } else if (opening == InvertedOpening::kAbsent) {
      base.inverted_message = "the base has no inverted file: " + base.stem;
    } else {
      base.inverted_message = std::string("the inverted file cannot be read: ") + base.inverted->Error;
    }
  }
  if (!base.inverted_open) *message = base.inverted_message;
  return base.inverted_open;
}

}  // namespace

bool LookupBaseTerm(FormatBases& bases, const FormatProgram& program, std::string_view name, std::string_view key,
                    bool count, double* result, std::string* message) {
  *result = 0;
  FormatBase* base = FindBase(bases, program, name, message);
  if (base == nullptr || !OpenInverted(*base, message)) return false;
  uint8_t folded[kMaxKeyLength];
  int length = FoldTerm(key, folded);
  if (length == 0) return true;
  bool found = false;
  DictionaryTerm term;
  InvertedFile& inv = *base->inverted;
  if (!FindTerm(inv, folded, length, &found, &term)) {
    *message = inv.Error;
    return false;
  }
  if (!found) return true;
  if (count) {
    int32_t total = 0;
    if (!ReadPostingsCount(inv, term.Place, &total)) {
      *message = inv.Error;
      return false;
    }
    *result = total;
    return true;
  }
  if (!ReadPostings(inv, term.Place, &base->postings)) {
    *message = inv.Error;
    return false;
  }
  if (!base->postings.empty()) *result = base->postings.front().Mfn;
  return true;
}

int ReadBaseRecord(FormatBases& bases, const FormatProgram& program, std::string_view name, int32_t mfn, int depth,
                   FormatRecord* out, std::string* message) {
  FormatBase* base = FindBase(bases, program, name, message);
  if (base == nullptr) return -1;
  if (depth < 0 || depth >= kMaxFormatRefDepth) {
    *message = "ref inside ref deeper than the limit of " + std::to_string(kMaxFormatRefDepth);
    return -1;
  }
  if (!base->master_tried) {
    base->master_tried = true;
    std::string folder = base->folder + "/";
    std::string stem = base->stem.substr(base->stem.rfind('/') + 1);
    if (folder.size() > 250 || stem.size() > 250) {
      base->master_message = "the base's path is longer than the reader takes: " + base->stem;
    } else {
      auto db = std::make_unique<DatabaseHandle>();
      ResetDatabaseHandle(*db);
      try {
        OpenDatabase(MakeText(folder), MakeText(stem), *db);
        auto windows = std::make_unique<RecordWindows>();
        OpenRecordWindows(*db, windows.get());
        base->master = std::move(db);
        base->windows = std::move(windows);
      } catch (const RunTimeError& failure) {
        base->master_message = "the base " + base->stem + " cannot be read (run-time error " +
                               std::to_string(failure.code) + (failure.detail.empty() ? "" : ": " + failure.detail) + ")";
      }
    }
  }
  if (!base->master) {
    *message = base->master_message;
    return -1;
  }
  DatabaseHandle& db = *base->master;
  if (mfn < 1 || mfn >= NextMfn(db)) return 0;
  WholeRecord& record = base->record;
  try {
    ReadWholeRecord(mfn, false, db, *base->windows, &record);
  } catch (const RunTimeError& failure) {
    *message = "record " + std::to_string(mfn) + " of " + base->stem + " cannot be read (run-time error " +
               std::to_string(failure.code) + ")";
    return -1;
  }
  if (record.status != 0) return 0;
  // Every field whole, copied out of the windows for this depth.
  std::vector<FormatField>& fields = base->fields[depth];
  std::string& bytes = base->bytes[depth];
  fields.clear();
  bytes.clear();
  for (const WholeField& f : record.fields) {
    int32_t length = f.length > 0 ? f.length : 0;
    fields.push_back(FormatField{f.tag, nullptr, length});
    if (length > 0) bytes.append(reinterpret_cast<const char*>(f.bytes), static_cast<size_t>(length));
  }
  size_t at = 0;
  for (FormatField& f : fields) {
    f.bytes = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    at += static_cast<size_t>(f.length);
  }
  out->mfn = mfn;
  out->active = true;
  out->fields = fields.data();
  out->count = static_cast<int32_t>(fields.size());
  return 1;
}
