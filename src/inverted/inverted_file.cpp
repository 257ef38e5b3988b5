#include "inverted/inverted_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "inverted/built_index.h"
#include "platform/halt.h"
#include "platform/little_endian.h"

namespace {

// Reads `count` bytes at byte `offset`; false when the file holds fewer.
bool ReadAt(DosFile& file, int64_t offset, uint8_t* buffer, size_t count) {
  file.position = offset;
  size_t got = 0;
  return DosReadBytes(&file, buffer, count, &got) == 0 && got == count;
}

// The later key lengths the samples use, the manual's, and the FFI layout's long keys of tree
// 2; tried in this order (0 ends a list).
constexpr int kKeyLengths[kInvertedTrees][4] = {{16, 10, 0, 0}, {60, 30, 256, 0}};

// The key length of a tree that holds nothing (it only decides which tree a term is looked
// for in): the one that goes with the other tree's.
int EmptyTreeKeyLength(int tree, int other_length) {
  if (tree == 0) return other_length == 30 ? 10 : 16;
  return other_length == 10 ? 30 : 60;
}

int NodeSize(int order, int key_length) { return 8 + 2 * order * (key_length + 4); }
int LeafSize(int order, int key_length) { return 12 + 2 * order * (key_length + 8); }

const char* FileName(int tree, bool leaf) {
  static const char* const names[2][2] = {{".N01", ".L01"}, {".N02", ".L02"}};
  return names[tree][leaf ? 1 : 0];
}

void ParseControl(const uint8_t* at, TreeControl* control) {
  control->IdType = Int16At(at);
  control->NodeOrder = Int16At(at + 2);
  control->LeafOrder = Int16At(at + 4);
  control->Buffers = Int16At(at + 6);
  control->FirstLevelBuffers = Int16At(at + 8);
  control->Levels = Int16At(at + 10);
  control->Root = Int32At(at + 12);
  control->NodeCount = Int32At(at + 16);
  control->LeafCount = Int32At(at + 20);
  control->Abnormal = Int16At(at + 24);
}

bool OpenOne(InvertedFile& inv, const std::string& stem, const char* extension, DosFile* file, int64_t* size) {
  const std::string name = stem + extension;
  const int code = DosOpen(name, file);
  if (code != 0) {
    return InvertedFail(inv, "%s: %s", PrintableText(file->path).c_str(), DosErrorText(code));
  }
  if (DosFileSize(*file, size) != 0) return InvertedFail(inv, "%s: the size cannot be read", PrintableText(file->path).c_str());
  return true;
}

// The key length of one tree: the one whose record sizes divide both files and give at least
// the records the control record counts (the files may hold unused records at the end).
bool DecideTreeLayout(InvertedFile& inv, int tree, int64_t node_bytes, int64_t leaf_bytes) {
  const TreeControl& control = inv.Control[tree];
  InvertedLayout& layout = inv.Layout;
  if (layout.EmptyTree[tree]) {
    // A tree without terms: its level count is -1 and its files are empty. Records in them
    // would be a tree the control record does not know.
    if (node_bytes != 0 || leaf_bytes != 0) {
      return InvertedFail(inv, "tree %d counts no level, yet %s holds %lld bytes and %s %lld", tree + 1,
                          FileName(tree, false), static_cast<long long>(node_bytes), FileName(tree, true),
                          static_cast<long long>(leaf_bytes));
    }
    return true;
  }
  for (const int key_length : kKeyLengths[tree]) {
    if (key_length == 0) break;
    const int node_size = NodeSize(control.NodeOrder, key_length);
    const int leaf_size = LeafSize(control.LeafOrder, key_length);
    if (node_bytes % node_size != 0 || leaf_bytes % leaf_size != 0) continue;
    if (node_bytes / node_size < control.NodeCount || leaf_bytes / leaf_size < control.LeafCount) continue;
    layout.KeyLength[tree] = key_length;
    layout.NodeRecordSize[tree] = node_size;
    layout.LeafRecordSize[tree] = leaf_size;
    layout.NodeRecords[tree] = node_bytes / node_size;
    layout.LeafRecords[tree] = leaf_bytes / leaf_size;
    return true;
  }
  return InvertedFail(inv,
                      "%s (%lld bytes) and %s (%lld bytes) fit no key length for %d index records and %d leaves "
                      "of order %d",
                      FileName(tree, false), static_cast<long long>(node_bytes), FileName(tree, true),
                      static_cast<long long>(leaf_bytes), control.NodeCount, control.LeafCount, control.NodeOrder);
}

bool ReadControlFile(InvertedFile& inv, int64_t cnt_bytes) {
  // Two records of 26 bytes, or of 28 where the writer padded each to a multiple of 4.
  int record_size = 0;
  if (cnt_bytes == 2 * 26) record_size = 26;
  if (cnt_bytes == 2 * 28) record_size = 28;
  if (record_size == 0) {
    return InvertedFail(inv, ".CNT holds %lld bytes: two control records are 52 or 56", static_cast<long long>(cnt_bytes));
  }
  uint8_t bytes[56];
  if (!ReadAt(inv.CntFile, 0, bytes, static_cast<size_t>(cnt_bytes))) return InvertedFail(inv, ".CNT cannot be read");
  inv.Layout.ControlRecordSize = record_size;
  for (int tree = 0; tree < kInvertedTrees; ++tree) {
    TreeControl& control = inv.Control[tree];
    ParseControl(bytes + tree * record_size, &control);
    if (control.IdType != tree + 1) {
      return InvertedFail(inv, ".CNT record %d names tree %d", tree + 1, control.IdType);
    }
    if (control.NodeOrder < 1 || control.NodeOrder > kMaxTreeOrder || control.LeafOrder < 1 ||
        control.LeafOrder > kMaxTreeOrder) {
      return InvertedFail(inv, "tree %d has orders %d and %d (1 to %d are read)", tree + 1, control.NodeOrder,
                          control.LeafOrder, kMaxTreeOrder);
    }
    inv.Layout.EmptyTree[tree] = control.Levels == -1;
    if (control.Levels < -1 || control.Levels > kMaxTreeLevels) {
      return InvertedFail(inv, "tree %d claims %d levels", tree + 1, control.Levels);
    }
    if (control.NodeCount < 0 || control.LeafCount < 0) {
      return InvertedFail(inv, "tree %d counts %d index records and %d leaves", tree + 1, control.NodeCount,
                          control.LeafCount);
    }
  }
  return true;
}

}  // namespace

bool InvertedFail(InvertedFile& inv, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(inv.Error, sizeof inv.Error, format, args);
  va_end(args);
  return false;
}

namespace {

void ForgetKeptRecords(InvertedFile& inv) {
  std::fill(std::begin(inv.KeptIfpNumber), std::end(inv.KeptIfpNumber), 0);
  for (KeptPlaces* places : {&inv.KeptNodes, &inv.KeptLeaves}) {
    places->Whole = false;
    places->Size = places->Count = 0;
  }
}

uint8_t* KeptHalf(InvertedFile& inv, bool leaf) { return inv.KeptBytes + (leaf ? kKeptPoolBytes / 2 : 0); }

int RecordSizeOf(const InvertedFile& inv, int tree, bool leaf) {
  return leaf ? inv.Layout.LeafRecordSize[tree] : inv.Layout.NodeRecordSize[tree];
}

// Places for the open file's layout, each kind in its half of the pool: whole when both trees'
// records fit it and can be read, else by hash.
void PlaceKeptRecords(InvertedFile& inv) {
  for (const bool leaf : {false, true}) {
    KeptPlaces& places = leaf ? inv.KeptLeaves : inv.KeptNodes;
    int64_t whole_bytes = 0;
    int size = 0;
    for (int tree = 0; tree < kInvertedTrees; ++tree) {
      if (inv.Layout.EmptyTree[tree]) continue;
      const int64_t records = leaf ? inv.Layout.LeafRecords[tree] : inv.Layout.NodeRecords[tree];
      places.Offset[tree] = static_cast<int32_t>(std::min<int64_t>(whole_bytes, kKeptPoolBytes / 2));
      whole_bytes += records * RecordSizeOf(inv, tree, leaf);
      size = std::max(size, RecordSizeOf(inv, tree, leaf));
    }
    places.Whole = whole_bytes <= kKeptPoolBytes / 2;
    for (int tree = 0; tree < kInvertedTrees && places.Whole; ++tree) {
      if (inv.Layout.EmptyTree[tree]) continue;
      const int64_t records = leaf ? inv.Layout.LeafRecords[tree] : inv.Layout.NodeRecords[tree];
      DosFile& file = leaf ? inv.LeafFile[tree] : inv.NodeFile[tree];
      places.Whole = ReadAt(file, 0, KeptHalf(inv, leaf) + places.Offset[tree],
                            static_cast<size_t>(records * RecordSizeOf(inv, tree, leaf)));
    }
    places.Size = places.Whole ? 0 : size;
    places.Count = size > 0 && !places.Whole ? std::min(kMostKeptPlaces, kKeptPoolBytes / 2 / size) : 0;
    std::fill(places.Record, places.Record + places.Count, 0);
  }
}

// Where the kept copy of a record is, or nullptr; `place` is where it would be kept by hash
// (-1 for none).
const uint8_t* FindKept(InvertedFile& inv, int tree, bool leaf, int32_t record, int* place) {
  KeptPlaces& places = leaf ? inv.KeptLeaves : inv.KeptNodes;
  *place = -1;
  if (places.Whole) {
    return KeptHalf(inv, leaf) + places.Offset[tree] + static_cast<int64_t>(record - 1) * RecordSizeOf(inv, tree, leaf);
  }
  if (places.Count == 0 || RecordSizeOf(inv, tree, leaf) > places.Size) return nullptr;
  const uint32_t hash = (static_cast<uint32_t>(record) * 2 + static_cast<uint32_t>(tree)) * 2654435761u;
  *place = static_cast<int>(hash % static_cast<uint32_t>(places.Count));
  if (places.Record[*place] != record || places.Tree[*place] != tree) return nullptr;
  return KeptHalf(inv, leaf) + static_cast<size_t>(*place) * static_cast<size_t>(places.Size);
}

void Keep(InvertedFile& inv, int tree, bool leaf, int32_t record, int place, const uint8_t* bytes, int size) {
  KeptPlaces& places = leaf ? inv.KeptLeaves : inv.KeptNodes;
  places.Record[place] = record;
  places.Tree[place] = static_cast<int8_t>(tree);
  std::memcpy(KeptHalf(inv, leaf) + static_cast<size_t>(place) * static_cast<size_t>(places.Size), bytes,
              static_cast<size_t>(size));
}

}  // namespace

InvertedOpening OpenInvertedFile(const std::string& stem, int32_t last_mfn, InvertedFile& inv) {
  CloseInvertedFile(inv);
  inv.Error[0] = '\0';
  inv.LastMfn = last_mfn;
  inv.LoadedIfpBlock = 0;
  inv.Layout = {};
  bool exists = false;
  ResolveDosName(stem + ".CNT", &exists);
  if (!exists) {
    InvertedFail(inv, "the database has no inverted file (no .CNT)");
    return InvertedOpening::kAbsent;
  }
  int64_t cnt_bytes = 0, ifp_bytes = 0;
  int64_t node_bytes[kInvertedTrees] = {}, leaf_bytes[kInvertedTrees] = {};
  bool ok = OpenOne(inv, stem, ".CNT", &inv.CntFile, &cnt_bytes) && ReadControlFile(inv, cnt_bytes);
  for (int tree = 0; ok && tree < kInvertedTrees; ++tree) {
    ok = OpenOne(inv, stem, FileName(tree, false), &inv.NodeFile[tree], &node_bytes[tree]) &&
         OpenOne(inv, stem, FileName(tree, true), &inv.LeafFile[tree], &leaf_bytes[tree]) &&
         DecideTreeLayout(inv, tree, node_bytes[tree], leaf_bytes[tree]);
  }
  for (int tree = 0; ok && tree < kInvertedTrees; ++tree) {
    if (!inv.Layout.EmptyTree[tree]) continue;
    const int other = 1 - tree;
    inv.Layout.KeyLength[tree] = EmptyTreeKeyLength(tree, inv.Layout.EmptyTree[other] ? 0 : inv.Layout.KeyLength[other]);
  }
  ok = ok && OpenOne(inv, stem, ".IFP", &inv.IfpFile, &ifp_bytes);
  if (!ok) {
    const std::string error = inv.Error;
    CloseInvertedFile(inv);
    std::snprintf(inv.Error, sizeof inv.Error, "%s", error.c_str());
    return InvertedOpening::kDamaged;
  }
  // A cut last block is left out: postings that point into it are found out of the file.
  inv.Layout.IfpBlocks = ifp_bytes / kIfpBlockSize;
  PlaceKeptRecords(inv);
  inv.IsOpen = true;
  return InvertedOpening::kOpened;
}

void CloseInvertedFile(InvertedFile& inv) {
  ForgetKeptRecords(inv);
  DosClose(&inv.CntFile);
  for (int tree = 0; tree < kInvertedTrees; ++tree) {
    DosClose(&inv.NodeFile[tree]);
    DosClose(&inv.LeafFile[tree]);
  }
  DosClose(&inv.IfpFile);
  inv.IsOpen = false;
  inv.Built = nullptr;
  inv.LoadedIfpBlock = 0;
}

void OpenBuiltIndex(const BuiltIndex& index, int32_t last_mfn, InvertedFile& inv) {
  CloseInvertedFile(inv);
  inv.Error[0] = '\0';
  inv.LastMfn = last_mfn;
  inv.Layout = {};
  inv.Layout.KeyLength[0] = index.TreeOneKeyLength;
  inv.Layout.KeyLength[1] = kMaxKeyLength;
  inv.Built = &index;
  inv.IsOpen = true;
}

bool ReadTreeRecord(InvertedFile& inv, int tree, bool leaf, int32_t record, uint8_t* buffer, TreeRecord* out) {
  const InvertedLayout& layout = inv.Layout;
  const int64_t records = leaf ? layout.LeafRecords[tree] : layout.NodeRecords[tree];
  const char* file_name = FileName(tree, leaf);
  if (record < 1 || record > records) {
    return InvertedFail(inv, "%s: record %d is out of the file (%lld records)", file_name, record,
                        static_cast<long long>(records));
  }
  const int size = leaf ? layout.LeafRecordSize[tree] : layout.NodeRecordSize[tree];
  DosFile& file = leaf ? inv.LeafFile[tree] : inv.NodeFile[tree];
  ++(leaf ? inv.LeafReads : inv.NodeReads);
  int place = -1;
  if (const uint8_t* kept = FindKept(inv, tree, leaf, record, &place); kept != nullptr) {
    std::memcpy(buffer, kept, static_cast<size_t>(size));
  } else {
    ++(leaf ? inv.LeafFileReads : inv.NodeFileReads);
    if (!ReadAt(file, static_cast<int64_t>(record - 1) * size, buffer, static_cast<size_t>(size))) {
      return InvertedFail(inv, "%s: record %d cannot be read", file_name, record);
    }
    if (place >= 0) Keep(inv, tree, leaf, record, place, buffer, size);
  }
  const TreeControl& control = inv.Control[tree];
  out->Position = Int32At(buffer);
  out->ActiveKeys = Int16At(buffer + 4);
  out->Tree = Int16At(buffer + 6);
  out->NextLeaf = leaf ? Int32At(buffer + 8) : 0;
  out->Entries = 2 * (leaf ? control.LeafOrder : control.NodeOrder);
  out->KeyLength = layout.KeyLength[tree];
  out->Keys = buffer + (leaf ? 12 : 8);
  out->Stride = out->KeyLength + (leaf ? 8 : 4);
  out->IsLeaf = leaf;
  if (out->Position != record) {
    return InvertedFail(inv, "%s: record %d says it is record %d", file_name, record, out->Position);
  }
  if (out->Tree != tree + 1) {
    return InvertedFail(inv, "%s: record %d belongs to tree %d", file_name, record, out->Tree);
  }
  // An empty leaf is a tree without terms; an index record always leads somewhere.
  if (out->ActiveKeys < (leaf ? 0 : 1) || out->ActiveKeys > out->Entries) {
    return InvertedFail(inv, "%s: record %d counts %d keys, it holds %d", file_name, record, out->ActiveKeys,
                        out->Entries);
  }
  return true;
}

int32_t NodePointer(const TreeRecord& record, int i) {
  return Int32At(record.Keys + i * record.Stride + record.KeyLength);
}

PostingsPlace LeafPlace(const TreeRecord& record, int i) {
  const uint8_t* at = record.Keys + i * record.Stride + record.KeyLength;
  return {Int32At(at), Int32At(at + 4)};
}

bool LoadIfpBlock(InvertedFile& inv, int32_t block) {
  if (block == inv.LoadedIfpBlock) return true;
  inv.LoadedIfpBlock = 0;
  if (block < 1 || block > inv.Layout.IfpBlocks) {
    return InvertedFail(inv, ".IFP: block %d is out of the file (%lld blocks)", block,
                        static_cast<long long>(inv.Layout.IfpBlocks));
  }
  ++inv.IfpReads;
  const auto kept = static_cast<size_t>(block % kKeptIfpBlocks);
  if (inv.KeptIfpNumber[kept] == block) {
    std::memcpy(inv.IfpBlock, inv.KeptIfpBlocks[kept], kIfpBlockSize);
  } else {
    ++inv.IfpFileReads;
    if (!ReadAt(inv.IfpFile, static_cast<int64_t>(block - 1) * kIfpBlockSize, inv.IfpBlock, kIfpBlockSize)) {
      return InvertedFail(inv, ".IFP: block %d cannot be read", block);
    }
    std::memcpy(inv.KeptIfpBlocks[kept], inv.IfpBlock, kIfpBlockSize);
    inv.KeptIfpNumber[kept] = block;
  }
  const int32_t own = Int32At(inv.IfpBlock);
  if (own != block) return InvertedFail(inv, ".IFP: block %d says it is block %d", block, own);
  inv.LoadedIfpBlock = block;
  return true;
}

int32_t IfpWord(const InvertedFile& inv, int word) { return Int32At(inv.IfpBlock + 4 + 4 * word); }
