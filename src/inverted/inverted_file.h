// The inverted file of a database, read-only: the control file (.CNT), two B*-trees of terms
// (.N01/.L01 for short keys, .N02/.L02 for long ones: index nodes and leaves) and the postings
// (.IFP, 512-byte blocks). Pointers between the files are record numbers from 1; numbers are
// little-endian. The layout (key lengths, padding of the control records) is decided at opening
// from the files' sizes against the control records' counts.
//
// Every pointer, count and offset is checked before it is used; a failure is an error of the
// index alone, in plain words in `Error`: it never ends the program and never touches the
// master file. Nothing here is allocated: the records are read into the fixed buffers of the
// handle (the tree walkers have buffers of their own).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_file.h"

struct BuiltIndex;

constexpr int kInvertedTrees = 2;
// The longest key of any layout read: the FFI-layout bases keep tree-2 keys of 256 bytes.
constexpr int kMaxKeyLength = 256;
// A record holds 2 x order entries; the samples use order 5. Larger orders are refused.
constexpr int kMaxTreeOrder = 16;
constexpr int kMaxTreeEntries = 2 * kMaxTreeOrder;
constexpr int kMaxTreeRecordSize = 12 + kMaxTreeEntries * (kMaxKeyLength + 8);
constexpr int kIfpBlockSize = 512;
constexpr int kIfpWordsPerBlock = 127;  // after the block's own number
// Deeper trees than this are taken for a loop of the index nodes.
constexpr int kMaxTreeLevels = 16;

// One tree's control record in the .CNT file.
struct TreeControl {
  int16_t IdType;
  int16_t NodeOrder;   // ORDN: a node holds at most 2 x NodeOrder keys
  int16_t LeafOrder;   // ORDF, likewise for a leaf
  int16_t Buffers;
  int16_t FirstLevelBuffers;
  int16_t Levels;      // LIV: index levels below the root (a lookup reads Levels + 1 records, then a
                       // leaf); -1 for a tree that holds no term (its files are empty)
  int32_t Root;        // POSRX: the root's record in the nodes file
  int32_t NodeCount;   // NMAXPOS
  int32_t LeafCount;   // FMAXPOS
  int16_t Abnormal;
};

// How the files are laid out, as found at opening.
struct InvertedLayout {
  int ControlRecordSize;  // 26 (Windows-made) or 28 (Linux-made: two bytes of padding)
  bool EmptyTree[kInvertedTrees];  // no term at all: nothing of it is read
  int KeyLength[kInvertedTrees];
  int NodeRecordSize[kInvertedTrees];
  int LeafRecordSize[kInvertedTrees];
  int64_t NodeRecords[kInvertedTrees];  // whole records in each file
  int64_t LeafRecords[kInvertedTrees];
  int64_t IfpBlocks;                    // whole blocks in the .IFP
};

// Where a term's postings begin.
struct PostingsPlace {
  int32_t Block;  // from 1
  int32_t Word;   // from 0, in the block's array of 127 words
};

// A node or leaf record as read.
struct TreeRecord {
  int32_t Position;
  int16_t ActiveKeys;
  int16_t Tree;
  int32_t NextLeaf;  // leaves only
  int Entries;       // capacity
  int KeyLength;
  const uint8_t* Keys;  // entry i's key at Keys + i * Stride
  int Stride;
  bool IsLeaf;
};

// Tree records kept between lookups: the dictionary window looks a key up at every key typed,
// each lookup walks from the root down again, and neighbouring keys walk the same index records
// and land in the same few leaves. Index records and leaves each have half of a pool of bytes.
// A kind whose records of both trees fit its half is read whole at opening (a few dozen KiB of
// index records for a base of tens of thousands of terms), so no lookup reads an index record
// again; otherwise each record read is kept in the place its tree and number hash to, places of
// the largest record's size, so that a walk over the leaves (a page of terms, the whole
// dictionary) never pushes an index record out.
constexpr int kKeptPoolBytes = 256 * 1024;
constexpr int kKeptIfpBlocks = 64;
constexpr int kMostKeptPlaces = 1024;  // of each kind, when kept by hash
struct KeptPlaces {
  bool Whole = false;  // every record of this kind held, record r of tree t at Offset[t] + (r - 1) x its size
  int32_t Offset[2] = {};
  int Size = 0;   // by hash: bytes a place; 0: nothing kept
  int Count = 0;  // by hash: places
  int32_t Record[kMostKeptPlaces] = {};  // 0: empty
  int8_t Tree[kMostKeptPlaces] = {};
};

struct InvertedFile {
  bool IsOpen = false;
  // A dictionary in memory (a rebuild) read in place of the files: see inverted/built_index.h.
  const BuiltIndex* Built = nullptr;
  // The base's upper-case table (256 bytes, owned by the opener), which typed terms are folded
  // through as the keys were; none: a-z.
  const uint8_t* UpperTable = nullptr;
  DosFile CntFile;
  DosFile NodeFile[kInvertedTrees];
  DosFile LeafFile[kInvertedTrees];
  DosFile IfpFile;
  TreeControl Control[kInvertedTrees] = {};
  InvertedLayout Layout = {};
  int32_t LastMfn = 0;  // the master file's last MFN: postings past it are damage
  uint8_t NodeBuffer[kMaxTreeRecordSize] = {};
  uint8_t IfpBlock[kIfpBlockSize] = {};
  int32_t LoadedIfpBlock = 0;
  char Error[256] = {};
  KeptPlaces KeptNodes, KeptLeaves;
  // Postings blocks kept likewise, each where its number falls: a page of the dictionary
  // window counts the postings of every term it shows, and the next key's page shows most of
  // the same terms.
  int32_t KeptIfpNumber[kKeptIfpBlocks] = {};  // 0: empty
  uint8_t KeptIfpBlocks[kKeptIfpBlocks][kIfpBlockSize] = {};
  uint8_t KeptBytes[kKeptPoolBytes] = {};  // the nodes' half, then the leaves'
  // Reads done through the handle, for tests of how much a lookup costs: tree records asked
  // for, and of them those that went to the file (the rest were kept).
  long NodeReads = 0;
  long LeafReads = 0;
  long NodeFileReads = 0;
  long LeafFileReads = 0;
  long IfpReads = 0;  // blocks loaded, and of them those read from the file:
  long IfpFileReads = 0;
};

// How an opening ended.
enum class InvertedOpening : uint8_t { kOpened, kAbsent, kDamaged };

// Opens the six files beside the master file: `directory_and_base` as the master file was
// named (path and base name, DOS rules), `last_mfn` the master file's last MFN. kAbsent when
// the .CNT file is not there (the database has no inverted file); kDamaged when one of the
// others is missing or the sizes fit no layout (`Error` says which).
InvertedOpening OpenInvertedFile(const std::string& directory_and_base, int32_t last_mfn, InvertedFile& inv);
void CloseInvertedFile(InvertedFile& inv);
// Makes `index` (which outlives the handle's use) the handle's dictionary; no file is read.
void OpenBuiltIndex(const BuiltIndex& index, int32_t last_mfn, InvertedFile& inv);

// Sets `Error` (printf-style) and returns false, so that checks read `return Fail(...)`.
bool InvertedFail(InvertedFile& inv, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Reads record `record` of tree `tree` (0 or 1) from the nodes or leaves file into `buffer`
// (kMaxTreeRecordSize bytes), or copies it from the records kept, and checks it: inside the
// file, its own number, its tree, its count of keys within its capacity. `record_out`
// describes it.
bool ReadTreeRecord(InvertedFile& inv, int tree, bool leaf, int32_t record, uint8_t* buffer, TreeRecord* record_out);
// Entry i's pointer: a node's PUNT, or a leaf's INFO.
int32_t NodePointer(const TreeRecord& record, int i);
PostingsPlace LeafPlace(const TreeRecord& record, int i);

// Loads block `block` of the .IFP into IfpBlock (kept while it is the one asked for) and checks
// that it is inside the file and carries its own number.
bool LoadIfpBlock(InvertedFile& inv, int32_t block);
int32_t IfpWord(const InvertedFile& inv, int word);
