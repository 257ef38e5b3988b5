// Damaged copies of a real index: every kind of pointer out of its file, loops in the tree and
// in the chains, counts past capacity, postings past the master file, a cut .IFP. Each is a
// clear error of the index alone; the rest of the index and the records stay readable.
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted_test_util.h"
#include "isis/isis_test_util.h"
#include "isis/record_reader.h"

namespace {

// abcd/marc: 26-byte control records; tree 1 has 208-byte index records (key 16) and
// 252-byte leaves; its root is record 14; "(BRASILIANA ;" is the first term, in leaf 1, with
// its postings at block 1 word 2.
constexpr size_t kNode = 208;
constexpr size_t kLeaf = 252;
constexpr size_t kRootAt = 13 * kNode;
size_t IfpWordAt(int block, int word) { return static_cast<size_t>(block - 1) * 512 + 4 + static_cast<size_t>(word) * 4; }

enum class Operation { kOpen, kLookup, kWalk, kPostings };

struct DamageCase {
  const char* name;
  std::function<void(IndexCopy&)> damage;
  Operation operation;
  const char* term;      // looked up, or whose postings are read
  const char* expected;  // in the error
};

const DamageCase kCases[] = {
    {"root out of the nodes file", [](IndexCopy& c) { c.PutInt32(".cnt", 12, 9999); }, Operation::kLookup, "BRASIL",
     ".N01: record 9999 is out of the file"},
    {"index pointer to a node out of the file", [](IndexCopy& c) { c.PutInt32(".n01", kRootAt + 8 + 16, 500); },
     Operation::kLookup, "(BRASILIANA ;", ".N01: record 500 is out of the file"},
    {"index pointer to a leaf out of the file", [](IndexCopy& c) { c.PutInt32(".n01", 8 + 16, -5000); },
     Operation::kLookup, "(BRASILIANA ;", ".L01: record 5000 is out of the file"},
    {"index pointer of 0", [](IndexCopy& c) { c.PutInt32(".n01", 8 + 16, 0); }, Operation::kLookup, "(BRASILIANA ;",
     "points nowhere"},
    {"index records in a loop", [](IndexCopy& c) { c.PutInt32(".n01", kRootAt + 8 + 16, 14); }, Operation::kLookup,
     "(BRASILIANA ;", "a loop of index records"},
    {"an index record that is another", [](IndexCopy& c) { c.PutInt32(".n01", kRootAt, 13); }, Operation::kLookup,
     "BRASIL", "record 14 says it is record 13"},
    {"key count past the capacity", [](IndexCopy& c) { c.PutInt16(".n01", kRootAt + 4, 11); }, Operation::kLookup,
     "BRASIL", "counts 11 keys, it holds 10"},
    {"leaf key count past the capacity", [](IndexCopy& c) { c.PutInt16(".l01", 4, 300); }, Operation::kWalk, "",
     "counts 300 keys"},
    {"leaf link out of the file", [](IndexCopy& c) { c.PutInt32(".l01", 8, 9999); }, Operation::kWalk, "",
     ".L01: record 9999 is out of the file"},
    {"leaf links in a loop", [](IndexCopy& c) { c.PutInt32(".l01", kLeaf + 8, 1); }, Operation::kWalk, "",
     "breaks the key order"},
    {"leaf links in a loop of one", [](IndexCopy& c) { c.PutInt32(".l01", 8, 1); }, Operation::kWalk, "",
     "breaks the key order"},
    {"postings block out of the file", [](IndexCopy& c) { c.PutInt32(".l01", 12 + 16, 99999); }, Operation::kPostings,
     "(BRASILIANA ;", ".IFP: block 99999 is out of the file"},
    {"postings word out of the block", [](IndexCopy& c) { c.PutInt32(".l01", 12 + 20, 125); }, Operation::kPostings,
     "(BRASILIANA ;", "leaves its block"},
    {"postings count past the file", [](IndexCopy& c) { c.PutInt32(".ifp", IfpWordAt(1, 4), 100000000); },
     Operation::kPostings, "(BRASILIANA ;", "more than the file holds"},
    {"segment count past its capacity", [](IndexCopy& c) { c.PutInt32(".ifp", IfpWordAt(1, 5), 3); },
     Operation::kPostings, "(BRASILIANA ;", "a segment of 1 postings counts 3"},
    {"total short of the segments",
     [](IndexCopy& c) {
       c.PutInt32(".ifp", IfpWordAt(1, 5), 2);
       c.PutInt32(".ifp", IfpWordAt(1, 6), 2);
     },
     Operation::kPostings, "(BRASILIANA ;", "hold more than its 1 postings"},
    {"segment chain in a loop",
     [](IndexCopy& c) {
       c.PutInt32(".ifp", IfpWordAt(1, 2), 1);
       c.PutInt32(".ifp", IfpWordAt(1, 3), 2);
       c.PutInt32(".ifp", IfpWordAt(1, 4), 5);
     },
     Operation::kPostings, "(BRASILIANA ;", "a loop"},
    {"segment chain out of the file", [](IndexCopy& c) { c.PutInt32(".ifp", IfpWordAt(1, 2), 5000); },
     Operation::kPostings, "(BRASILIANA ;", ".IFP: block 5000 is out of the file"},
    {"posting past the last MFN", [](IndexCopy& c) { c.PutInt32(".ifp", IfpWordAt(1, 7), 0x00ffffff); },
     Operation::kPostings, "(BRASILIANA ;", "the master file ends at 298"},
    {"posting of MFN 0", [](IndexCopy& c) { c.PutInt32(".ifp", IfpWordAt(1, 7), 0); }, Operation::kPostings,
     "(BRASILIANA ;", "MFN 0"},
    {"postings out of order",
     [](IndexCopy& c) {
       // BRASIL's second posting (block 66, word 74) made larger than its third.
       c.PutInt32(".ifp", IfpWordAt(66, 74), 0x00ff0000);
     },
     Operation::kPostings, "BRASIL", "out of order"},
    {"a block that is another", [](IndexCopy& c) { c.PutInt32(".ifp", 0, 7); }, Operation::kPostings, "(BRASILIANA ;",
     "block 1 says it is block 7"},
    {"cut .IFP", [](IndexCopy& c) { c.Cut(".ifp", 100 * 512 + 300); }, Operation::kPostings, "SAO",
     ".IFP: block 288 is out of the file (100 blocks)"},
    {"control file of no known size", [](IndexCopy& c) { c.Cut(".cnt", 50); }, Operation::kOpen, "",
     ".CNT holds 50 bytes"},
    {"control record of the wrong tree", [](IndexCopy& c) { c.PutInt16(".cnt", 0, 2); }, Operation::kOpen, "",
     "names tree 2"},
    {"tree order past what is read", [](IndexCopy& c) { c.PutInt16(".cnt", 2, 500); }, Operation::kOpen, "",
     "orders 500 and 5"},
    {"leaves file of no record size", [](IndexCopy& c) { c.Cut(".l01", 186480 - 10); }, Operation::kOpen, "",
     "fit no key length"},
    {"fewer leaves than counted", [](IndexCopy& c) { c.Cut(".l01", 186480 - 252); }, Operation::kOpen, "",
     "fit no key length"},
    {"missing .IFP", [](IndexCopy& c) { c.Cut(".ifp", 0), std::remove((c.Stem() + ".ifp").c_str()); },
     Operation::kOpen, "", "db.IFP"},
};

// What a damaged index must still give: every term walked and every list read end in a term,
// an end or an error, never a crash or a hang.
void ReadEverything(InvertedFile& inv) {
  DictionaryCursor cursor;
  if (!SeekDictionary(inv, nullptr, 0, &cursor)) return;
  std::vector<Posting> postings;
  DictionaryTerm term;
  while (NextTerm(inv, cursor, &term) == DictionaryStep::kTerm) ReadPostings(inv, term.Place, &postings);
}

TEST(DamagedIndexTest, EachDamageIsAClearErrorOfTheIndexAlone) {
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    IndexCopy copy("abcd/marc/marc");
    c.damage(copy);
    InvertedBox inv;
    const InvertedOpening opening = OpenInvertedFile(copy.Stem(), 298, *inv);
    if (c.operation == Operation::kOpen) {
      EXPECT_EQ(opening, InvertedOpening::kDamaged);
      EXPECT_FALSE(inv->IsOpen);
      EXPECT_NE(std::string(inv->Error).find(c.expected), std::string::npos) << inv->Error;
    } else {
      ASSERT_EQ(opening, InvertedOpening::kOpened) << inv->Error;
      bool failed = false;
      DictionaryTerm term;
      uint8_t key[kMaxKeyLength];
      const int length = FoldTerm(c.term, key);
      bool found = false;
      std::vector<Posting> postings;
      switch (c.operation) {
        case Operation::kLookup:
          failed = !FindTerm(*inv, key, length, &found, &term);
          break;
        case Operation::kWalk:
          failed = WholeDictionary(*inv).size() < 10130 && inv->Error[0] != '\0';
          break;
        case Operation::kPostings:
          ASSERT_TRUE(FindTerm(*inv, key, length, &found, &term)) << inv->Error;
          ASSERT_TRUE(found);
          failed = !ReadPostings(*inv, term.Place, &postings);
          break;
        case Operation::kOpen:
          break;
      }
      EXPECT_TRUE(failed);
      EXPECT_NE(std::string(inv->Error).find(c.expected), std::string::npos) << inv->Error;
      ReadEverything(*inv);
    }
    // The master file is no part of the index: its records read as before.
    HandleBox db;
    OpenStem(copy.Stem(), *db);
    ReadRecord(298, false, *db);
    EXPECT_EQ(CurrentStatus(*db), 0);
    CloseDatabase(*db);
  }
}

// A .IFP made sparse to 64 MiB (131,072 blocks, room for 8,257,536 postings): a total that
// large passes the check against the file's size.
constexpr off_t kSparseIfp = off_t{64} << 20;

TEST(DamagedIndexTest, ALyingTotalIsDamageNeitherACountNorAnAllocation) {
  struct Case {
    const char* name;
    std::function<void(IndexCopy&)> damage;
    const char* expected;
  };
  const Case cases[] = {
      // "(BRASILIANA ;": one segment of one posting at block 1 word 2.
      {"a total its one segment does not hold", [](IndexCopy& c) { c.PutInt32(".ifp", IfpWordAt(1, 4), 8000000); },
       "a list counts 8000000 postings, its segments hold 1"},
      {"a segment that runs into the file's hole",
       [](IndexCopy& c) {
         for (const int word : {4, 5, 6}) c.PutInt32(".ifp", IfpWordAt(1, word), 8000000);
       },
       "block 126985 says it is block 0"},
      {"a chain whose second segment runs out of the file",
       [](IndexCopy& c) {
         c.PutInt32(".ifp", IfpWordAt(1, 2), 1);
         c.PutInt32(".ifp", IfpWordAt(1, 3), 100);
         c.PutInt32(".ifp", IfpWordAt(1, 4), 8257530);
         c.PutInt32(".ifp", IfpWordAt(1, 100), 0);
         c.PutInt32(".ifp", IfpWordAt(1, 101), 0);
         c.PutInt32(".ifp", IfpWordAt(1, 103), 8257529);
         c.PutInt32(".ifp", IfpWordAt(1, 104), 8257529);
       },
       "a segment of 8257529 postings runs out of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexCopy copy("abcd/marc/marc");
    c.damage(copy);
    ASSERT_EQ(truncate((copy.Stem() + ".ifp").c_str(), kSparseIfp), 0);
    InvertedBox inv;
    ASSERT_EQ(OpenInvertedFile(copy.Stem(), 298, *inv), InvertedOpening::kOpened) << inv->Error;
    DictionaryTerm term;
    ASSERT_TRUE(Lookup(*inv, "(BRASILIANA ;", &term)) << inv->Error;
    // No count is given that the list does not hold (the dictionary window and --terms show it).
    int32_t count = -1;
    EXPECT_FALSE(ReadPostingsCount(*inv, term.Place, &count));
    EXPECT_EQ(count, -1);
    EXPECT_NE(std::string(inv->Error).find(c.expected), std::string::npos) << inv->Error;
    // Nor is memory taken for the postings the total claims: at most what a block holds.
    inv->Error[0] = '\0';
    std::vector<Posting> postings;
    EXPECT_FALSE(ReadPostings(*inv, term.Place, &postings));
    EXPECT_NE(std::string(inv->Error).find(c.expected), std::string::npos) << inv->Error;
    EXPECT_LE(postings.capacity(), 63u);
    // The other lists still read.
    ASSERT_TRUE(Lookup(*inv, "BRASIL", &term));
    EXPECT_TRUE(ReadPostingsCount(*inv, term.Place, &count)) << inv->Error;
    EXPECT_TRUE(ReadPostings(*inv, term.Place, &postings)) << inv->Error;
    EXPECT_EQ(static_cast<int32_t>(postings.size()), count);
  }
}

TEST(DamagedIndexTest, ACutIfpStillReadsTheListsBeforeTheCut) {
  IndexCopy copy("abcd/marc/marc");
  copy.Cut(".ifp", 100 * 512 + 300);
  InvertedBox inv;
  ASSERT_EQ(OpenInvertedFile(copy.Stem(), 298, *inv), InvertedOpening::kOpened) << inv->Error;
  DictionaryTerm term;
  ASSERT_TRUE(Lookup(*inv, "(BRASILIANA ;", &term));
  std::vector<Posting> postings;
  EXPECT_TRUE(ReadPostings(*inv, term.Place, &postings)) << inv->Error;
  EXPECT_EQ(postings.size(), 1u);
}

}  // namespace
