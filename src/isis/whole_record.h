// A record with every field whole, for any program that needs more of a record than the
// browser's field table holds (200 fields, 8000 bytes, 255 bytes a field handed out): the
// export, the formatting language, the server. The browser's reader decides everything about
// a record (its place, status, layout, and which blocks its reading loads); this reads the
// fields from that place on, where they run on without a gap, one after the other in
// directory order. Bytes past the end of the master file read as zeros, at most 8000 of them a
// record (as many as the browser's table holds); a field that would need more is cut there.
//
// Use: open the database (OpenDatabase), open a RecordWindows on it once (one a thread, over a
// copy of the handle), then ReadWholeRecord for each MFN. The record's fields point into the
// windows and stay valid until the next read through them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "isis/database.h"
#include "isis/read_window.h"
#include "text/short_text.h"

struct WholeField {
  WholeField() = default;
  // In the order every caller has always given them.
  constexpr WholeField(int16_t field_tag, const uint8_t* field_bytes, int32_t field_length, int field_listed = 0,
                       bool field_listed_cut = false)
      : bytes(field_bytes), length(field_length), tag(field_tag), listed(static_cast<uint8_t>(field_listed)),
        listed_cut(field_listed_cut) {}
  // Sixteen bytes, the pointer first: a record's fields take two-thirds of the cache lines
  // they took in 24 bytes.
  const uint8_t* bytes;  // into the read window: valid until the window reads again
  int32_t length;        // 0 for a directory length of 0 or below
  int16_t tag;
  // Read in place for a listing: what the browser's field table holds of it (at most 255
  // bytes), and whether the table cut it there. Set only by a listing's reading (`listing`
  // below); any other reading leaves them unset.
  uint8_t listed;
  bool listed_cut;
};
static_assert(sizeof(WholeField) == 16);
static_assert(kShortTextCapacity <= 255, "a field's listed bytes are held in one byte");

// A record's fields, sized first and then written whole by the directory's reading, once a
// record: resize() is a comparison and a store while the list has room, and leaves new fields
// as they are (a vector's resize was a call and a loop, 1-2 % of a plain export's instructions).
class WholeFieldList {
 public:
  WholeFieldList() = default;
  WholeFieldList(WholeFieldList&&) noexcept = default;
  WholeFieldList& operator=(WholeFieldList&&) noexcept = default;
  // Never copied: its fields point into the read windows of the one reading.
  WholeFieldList(const WholeFieldList&) = delete;
  WholeFieldList& operator=(const WholeFieldList&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  WholeField* data() { return items_.get(); }
  const WholeField* data() const { return items_.get(); }
  WholeField* begin() { return items_.get(); }
  WholeField* end() { return items_.get() + size_; }
  const WholeField* begin() const { return items_.get(); }
  const WholeField* end() const { return items_.get() + size_; }
  WholeField& operator[](size_t i) { return items_[i]; }
  const WholeField& operator[](size_t i) const { return items_[i]; }
  WholeField& back() { return items_[size_ - 1]; }
  const WholeField& back() const { return items_[size_ - 1]; }

  void clear() { size_ = 0; }
  void resize(size_t count) {
    if (count > capacity_) Grow(count);
    size_ = count;
  }
  void push_back(const WholeField& field) {
    if (size_ == capacity_) Grow(size_ + 1);
    items_[size_++] = field;
  }
  template <class Iterator>
  void assign(Iterator first, Iterator last) {
    resize(static_cast<size_t>(std::distance(first, last)));
    std::copy(first, last, begin());
  }
  // The fields from `first` to `last` taken out, the rest moved up; returns where they were.
  WholeField* erase(WholeField* first, WholeField* last) {
    WholeField* const kept_end = std::copy(last, end(), first);
    size_ = static_cast<size_t>(kept_end - begin());
    return first;
  }

 private:
  void Grow(size_t at_least) {
    const size_t capacity = std::max({at_least, 2 * capacity_, size_t{64}});
    std::unique_ptr<WholeField[]> grown(new WholeField[capacity]);
    std::copy(begin(), end(), grown.get());
    items_ = std::move(grown);
    capacity_ = capacity;
  }
  std::unique_ptr<WholeField[]> items_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The field text one record may bring into memory: a damaged directory can claim 32,767
// fields of 32,767 bytes that run on into the records after it, a gigabyte; its fields are cut
// where this runs out (`cut`), so that a reading holds no more whatever a record claims. Real
// records hold far less (at most 32 KiB in the classic layouts, some MiB at the most in FFI).
constexpr int64_t kMostWholeRecordBytes = int64_t{8} << 20;
// Records read in place hold at most this much (a thread's window stays small): larger ones
// go to the reader's way, which holds the rest.
constexpr int64_t kMostInPlaceRecordBytes = int64_t{1} << 20;

struct WholeRecord {
  RecordStatus status = 3;
  int32_t leader_mfn = 0;  // the MFN the leader holds; the MFN itself for status 2 and 3
  int16_t entry_count = 0;
  // Read in place for a listing: how many of the first fields the browser's table lists (the
  // low 8 bits of the entry count, at most 200), fewer once --tags has left some out.
  int listed_count = 0;
  // What those fields take of the table's 8000 bytes: at least the bytes they list.
  int32_t listed_bytes = 0;
  // True when read in place from the window; false when the record reader read it into the
  // handle (its field table then holds what the listing shows).
  bool in_place = false;
  // The fields were cut at kMostWholeRecordBytes; `claimed_bytes` is what the directory claims.
  bool cut = false;
  int64_t claimed_bytes = 0;
  // The bytes of the fields as read: the sum of their lengths (before anything leaves some out).
  int64_t field_bytes = 0;
  WholeFieldList fields;
};

// Fills `record` for the handle's current record (call right after ReadRecord): no fields
// for status 2 and 3 or an entry count of 0 or below. A record whose bytes reach a block the
// master file holds only in part ends the program with run-time error 100, as the reader's
// window would.
void GatherWholeFields(const DatabaseHandle& db, ReadWindow& mst, WholeRecord* record);

// The windows one thread reads a database through: the master file, and the cross-reference
// file in smaller reads (a chunk of 2048 MFNs takes 16 of its blocks).
struct RecordWindows {
  ReadWindow mst;
  ReadWindow xrf;
};
void OpenRecordWindows(const DatabaseHandle& db, RecordWindows* windows);

// Reads the record of `mfn` in place when it can: a record of the classic or padded layout
// whose cross-reference block and whose every block the reader would load lie wholly in the
// files.
// Its place and status come from the reader's own cross-reference steps, its fields straight
// from the window: the same the reader finds, without copying its blocks, and without a call
// to the file layer. Returns false, having read nothing, for every other record. With
// `listing`, each field's `listed` and `listed_cut` say what the field table would hold.
bool ReadInPlace(int32_t mfn, bool listing, DatabaseHandle& db, RecordWindows& windows, WholeRecord* record);

// In place, or else through the reader itself (ReadRecord, with the field table when
// `listing`, else with GatherWholeFields), so that the reader's handling of ends, partial
// blocks and damage holds unchanged.
void ReadWholeRecord(int32_t mfn, bool listing, DatabaseHandle& db, RecordWindows& windows, WholeRecord* record);

// The fields' lengths summed.
inline int64_t SumOfFieldLengths(const WholeRecord& record) {
  int64_t bytes = 0;
  for (const WholeField& f : record.fields) bytes += f.length;
  return bytes;
}

// At least the bytes of the record's fields, for a writer's room: what the reading counted
// (leaving fields out after it only lowers what that bounds), or, for a record put together by
// hand that does not say it (0), their sum.
inline int64_t FieldBytesBound(const WholeRecord& record) {
  return record.field_bytes > 0 ? record.field_bytes : SumOfFieldLengths(record);
}

// How many of the fields the listing shows: listed_count.
inline int ListedFieldCount(const WholeRecord& record) { return record.listed_count; }
