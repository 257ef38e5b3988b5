// The inverted files of the real databases: the layout found at opening, the dictionary in
// order with counts that match the postings, the postings against the records themselves,
// what a lookup reads, and the Linux-made build of the same catalogue.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted_test_util.h"
#include "isis/isis_test_util.h"
#include "isis/record_reader.h"

namespace {

struct SampleLayout {
  const char* stem;
  int control_record_size;
  int32_t node_records[2];
  int32_t leaf_records[2];
  int64_t ifp_blocks;
};

// The sizes as the files and their control records give them (node 208 / 648 bytes, leaf
// 252 / 692 bytes: key lengths 16 and 60, order 5).
const SampleLayout kSamples[] = {
    {"abcd/marc/marc", 26, {83, 32}, {740, 274}, 795},
    {"abcd/biblo/biblo", 26, {65, 15}, {580, 111}, 572},
    {"abcd-linux/marc/marc", 28, {84, 32}, {743, 275}, 797},
};

TEST(InvertedFileTest, LayoutIsFoundFromTheFilesThemselves) {
  for (const SampleLayout& sample : kSamples) {
    SCOPED_TRACE(sample.stem);
    InvertedBox inv;
    ASSERT_EQ(OpenInvertedFile(TestDataPath(sample.stem), 1 << 20, *inv), InvertedOpening::kOpened) << inv->Error;
    const InvertedLayout& layout = inv->Layout;
    EXPECT_EQ(layout.ControlRecordSize, sample.control_record_size);
    for (int tree = 0; tree < 2; ++tree) {
      EXPECT_EQ(layout.KeyLength[tree], tree == 0 ? 16 : 60);
      EXPECT_EQ(layout.NodeRecordSize[tree], tree == 0 ? 208 : 648);
      EXPECT_EQ(layout.LeafRecordSize[tree], tree == 0 ? 252 : 692);
      EXPECT_EQ(layout.NodeRecords[tree], sample.node_records[tree]);
      EXPECT_EQ(layout.LeafRecords[tree], sample.leaf_records[tree]);
      // The files hold exactly the records the control record counts.
      EXPECT_EQ(layout.NodeRecords[tree], inv->Control[tree].NodeCount);
      EXPECT_EQ(layout.LeafRecords[tree], inv->Control[tree].LeafCount);
    }
    EXPECT_EQ(layout.IfpBlocks, sample.ifp_blocks);
  }
}

TEST(InvertedFileTest, DatabaseWithoutInvertedFileIsAbsentNotDamaged) {
  InvertedBox inv;
  EXPECT_EQ(OpenInvertedFile(TestDataPath("abcd/users/users"), 10, *inv), InvertedOpening::kAbsent);
  EXPECT_FALSE(inv->IsOpen);
}

TEST(InvertedFileTest, NamesAreMatchedWithoutRegardToCase) {
  InvertedBox inv;
  EXPECT_EQ(OpenInvertedFile(TestDataPath("abcd/marc/MARC"), 298, *inv), InvertedOpening::kOpened) << inv->Error;
}

// Upper case without accents, as the catalogue's upper-case table made its keys (its records
// are in Latin-1: "JÚNIOR" is the key JUNIOR).
uint8_t FoldLatin1(uint8_t c) {
  static const char kPlain[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTSAAAAAAACEEEEIIIIDNOOOOO/OUUUUYTY";
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= 0xC0) return static_cast<uint8_t>(kPlain[c - 0xC0]);
  return c;
}

// What the sample catalogue's postings are checked against: its records.
class MarcIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenStem(TestDataPath("abcd/marc/marc"), *db_);
    ASSERT_EQ(OpenInvertedFile(TestDataPath("abcd/marc/marc"), NextMfn(*db_) - 1, *inv_), InvertedOpening::kOpened)
        << inv_->Error;
  }
  void TearDown() override { CloseDatabase(*db_); }

  // The text of occurrence `occurrence` of field `tag` of record `mfn`, upper case.
  bool FieldOccurrence(int32_t mfn, int tag, int occurrence, std::string* text) {
    ReadRecord(mfn, false, *db_);
    int seen = 0;
    const FieldTable& fields = db_->Fields;
    for (int i = 0; i < fields.FieldCount; ++i) {
      const FieldEntry& entry = fields.Entries[i];
      if (entry.Tag != tag || ++seen != occurrence) continue;
      text->assign(reinterpret_cast<const char*>(fields.Data + entry.Position - 1), static_cast<size_t>(entry.Length));
      for (char& c : *text) c = static_cast<char>(FoldLatin1(static_cast<uint8_t>(c)));
      return true;
    }
    return false;
  }

  // Every field of record `mfn`, folded, one after the other.
  std::string RecordText(int32_t mfn) {
    ReadRecord(mfn, false, *db_);
    std::string all;
    const FieldTable& fields = db_->Fields;
    for (int i = 0; i < fields.FieldCount; ++i) {
      const FieldEntry& entry = fields.Entries[i];
      for (int k = 0; k < entry.Length; ++k) all += static_cast<char>(FoldLatin1(fields.Data[entry.Position - 1 + k]));
      all += '\n';
    }
    return all;
  }

  HandleBox db_;
  InvertedBox inv_;
};

TEST_F(MarcIndexTest, DictionaryIsSortedAndEveryCountIsItsPostings) {
  const std::vector<DictionaryTerm> terms = WholeDictionary(*inv_);
  ASSERT_EQ(inv_->Error[0], '\0') << inv_->Error;
  // A plain walk of the same files, written apart from this reader, counts 10,130 terms.
  EXPECT_EQ(terms.size(), 10130u);
  int in_second_tree = 0;
  std::vector<Posting> postings;
  for (size_t i = 0; i < terms.size(); ++i) {
    const DictionaryTerm& term = terms[i];
    if (i > 0) {
      ASSERT_LT(CompareKeys(terms[i - 1].Key, terms[i - 1].Length, term.Key, term.Length), 0)
          << KeyText(terms[i - 1]) << " / " << KeyText(term);
    }
    EXPECT_EQ(term.Tree, term.Length <= 16 ? 1 : 2) << KeyText(term);
    in_second_tree += term.Tree == 2;
    int32_t count = 0;
    ASSERT_TRUE(ReadPostingsCount(*inv_, term.Place, &count)) << inv_->Error;
    ASSERT_TRUE(ReadPostings(*inv_, term.Place, &postings)) << KeyText(term) << ": " << inv_->Error;
    EXPECT_EQ(static_cast<int32_t>(postings.size()), count) << KeyText(term);
    EXPECT_GT(count, 0) << KeyText(term);
  }
  EXPECT_GT(in_second_tree, 100);
}

TEST_F(MarcIndexTest, EveryPostedFieldHoldsItsTerm) {
  const std::vector<DictionaryTerm> terms = WholeDictionary(*inv_);
  ASSERT_FALSE(terms.empty());
  std::vector<Posting> postings;
  int checked_terms = 0, checked_postings = 0, in_posted_field = 0, elsewhere = 0;
  // Every 7th term of the dictionary, with the prefixes the field select table adds (TW_,
  // DG_: a key made of a term and a prefix) left out, as those are not in the field's text.
  for (size_t i = 0; i < terms.size(); i += 7) {
    const std::string key = KeyText(terms[i]);
    if (key.find('_') != std::string::npos) continue;
    ASSERT_TRUE(ReadPostings(*inv_, terms[i].Place, &postings)) << inv_->Error;
    for (const Posting& posting : postings) {
      std::string text;
      // The posted tag is the select table's number for the line that made the term: mostly
      // the field's own tag, but one line may index several fields (700's names under 100,
      // occurrences counted along the line) or number what it made (903 for the MFN, 999 for "N:" and the MFN).
      // So the term is in the posted occurrence, or else in another field of the record, or
      // it is the MFN.
      if (FieldOccurrence(posting.Mfn, posting.Tag, posting.Occurrence, &text) && text.find(key) != std::string::npos) {
        ++in_posted_field;
      } else if (key == std::to_string(posting.Mfn) || key == "N:" + std::to_string(posting.Mfn)) {
        ++elsewhere;
      } else {
        EXPECT_NE(RecordText(posting.Mfn).find(key), std::string::npos)
            << key << " in no field of MFN " << posting.Mfn << " (posted " << posting.Tag << ")";
        ++elsewhere;
      }
      ++checked_postings;
    }
    ++checked_terms;
  }
  EXPECT_GT(checked_terms, 200);
  EXPECT_GT(checked_postings, 1000);
  EXPECT_GT(in_posted_field, checked_postings / 2);
  EXPECT_EQ(in_posted_field + elsewhere, checked_postings);
}

TEST_F(MarcIndexTest, LookupReadsTheLevelsThenOneLeaf) {
  struct Case {
    const char* text;
    bool found;
  };
  const Case cases[] = {{"brasil", true}, {"SAO PAULO :", true}, {"  Sao Paulo  ", true},
                        {"DECLARACAO UNIVERSAL DOS DIREITOS HUMANOS", true},
                        {"BRASI", false}, {"ZZZZZZ", false}, {"", false}, {"0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const long nodes = inv_->NodeReads, leaves = inv_->LeafReads;
    DictionaryTerm term;
    uint8_t key[kMaxKeyLength];
    const int length = FoldTerm(c.text, key);
    bool found = false;
    ASSERT_TRUE(FindTerm(*inv_, key, length, &found, &term)) << inv_->Error;
    EXPECT_EQ(found, c.found);
    if (length == 0) continue;
    const int tree = length <= 16 ? 0 : 1;
    EXPECT_EQ(inv_->NodeReads - nodes, inv_->Control[tree].Levels + 1);
    EXPECT_EQ(inv_->LeafReads - leaves, 1);
    if (found) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(length)), KeyText(term));
    }
  }
}

// The dictionary window looks the prefix up at every key typed: the index records are kept
// (this index's all fit the pool, read at opening), so a lookup goes to the file for no index
// record and at most the leaf it lands in, in each tree (with the one before it when the walk
// comes down to a leaf whose keys are all before the prefix), and the leaves of the page it
// then shows, and the postings blocks of their counts, are mostly kept from the keys before;
// and what it finds and counts is what a handle that keeps nothing finds.
TEST_F(MarcIndexTest, TypingAKeyReadsAtMostTheLeafItLandsIn) {
  const std::vector<DictionaryTerm> all = WholeDictionary(*inv_);
  ASSERT_GT(all.size(), 100u) << inv_->Error;
  std::vector<std::string> typed;
  for (size_t i = 0; i < all.size(); i += all.size() / 7) typed.push_back(KeyText(all[i]));
  for (const DictionaryTerm& term : all) {
    if (term.Tree == 2) {
      typed.push_back(KeyText(term));  // a long key, looked up in the second tree too
      break;
    }
  }
  long keys = 0;
  const long leaves_before = inv_->LeafFileReads, blocks_before = inv_->IfpFileReads;
  for (const std::string& word : typed) {
    for (size_t n = 1; n <= word.size(); ++n) {
      const std::string prefix = word.substr(0, n);
      SCOPED_TRACE(prefix);
      uint8_t key[kMaxKeyLength];
      const int length = FoldTerm(prefix, key);
      const long nodes = inv_->NodeFileReads, leaves = inv_->LeafFileReads;
      DictionaryCursor cursor;
      ASSERT_TRUE(SeekDictionary(*inv_, key, length, &cursor)) << inv_->Error;
      EXPECT_EQ(inv_->NodeFileReads - nodes, 0);
      EXPECT_LE(inv_->LeafFileReads - leaves, 2 * kInvertedTrees);
      ++keys;
      // The page the window then shows, against a handle opened afresh.
      InvertedBox fresh;
      ASSERT_EQ(OpenInvertedFile(TestDataPath("abcd/marc/marc"), NextMfn(*db_) - 1, *fresh), InvertedOpening::kOpened);
      DictionaryCursor fresh_cursor;
      ASSERT_TRUE(SeekDictionary(*fresh, key, length, &fresh_cursor));
      for (int row = 0; row < 15; ++row) {
        DictionaryTerm kept, read;
        const DictionaryStep step = NextTerm(*inv_, cursor, &kept);
        ASSERT_EQ(step, NextTerm(*fresh, fresh_cursor, &read));
        if (step != DictionaryStep::kTerm) break;
        EXPECT_EQ(KeyText(kept), KeyText(read));
        EXPECT_EQ(kept.Place.Block, read.Place.Block);
        EXPECT_EQ(kept.Place.Word, read.Place.Word);
        int32_t kept_count = -1, read_count = -2;  // the count each row shows
        ASSERT_TRUE(ReadPostingsCount(*inv_, kept.Place, &kept_count)) << inv_->Error;
        ASSERT_TRUE(ReadPostingsCount(*fresh, read.Place, &read_count)) << fresh->Error;
        EXPECT_EQ(kept_count, read_count);
      }
    }
  }
  // Seek and page together: less than a leaf a key on the whole.
  const long leaf_reads = inv_->LeafFileReads - leaves_before;
  EXPECT_LT(leaf_reads, keys) << leaf_reads << " leaves read for " << keys << " keys";
  // The postings blocks of the pages' counts too: most are kept from the key before.
  const long block_reads = inv_->IfpFileReads - blocks_before;
  EXPECT_LT(block_reads, keys) << block_reads << " postings blocks read for " << keys << " keys";
  // Reading the leaves of the whole dictionary pushes no index record out.
  WholeDictionary(*inv_);
  const long nodes = inv_->NodeFileReads;
  DictionaryTerm term;
  bool found = false;
  uint8_t key[kMaxKeyLength];
  ASSERT_TRUE(FindTerm(*inv_, key, FoldTerm(typed[0], key), &found, &term));
  EXPECT_TRUE(found);
  EXPECT_EQ(inv_->NodeFileReads, nodes);
}

TEST_F(MarcIndexTest, WalkFromAnyPrefixStartsAtTheFirstTermAtOrAfterIt) {
  const std::vector<DictionaryTerm> all = WholeDictionary(*inv_);
  ASSERT_GT(all.size(), 1000u);
  for (size_t i = 0; i < all.size(); i += 97) {
    for (const std::string& prefix : {KeyText(all[i]), KeyText(all[i]) + "!", KeyText(all[i]).substr(0, 3)}) {
      std::string folded = prefix.substr(0, kMaxKeyLength);
      const auto first = std::find_if(all.begin(), all.end(), [&](const DictionaryTerm& t) {
        return CompareKeys(t.Key, t.Length, reinterpret_cast<const uint8_t*>(folded.data()),
                           static_cast<int>(folded.size())) >= 0;
      });
      const std::vector<DictionaryTerm> walked = WholeDictionary(*inv_, prefix);
      ASSERT_EQ(walked.size(), static_cast<size_t>(all.end() - first)) << prefix;
      if (!walked.empty()) {
        EXPECT_EQ(KeyText(walked.front()), KeyText(*first)) << prefix;
      }
    }
  }
}

TEST_F(MarcIndexTest, TermBeforeWalksTheDictionaryBackwards) {
  const std::vector<DictionaryTerm> all = WholeDictionary(*inv_);
  ASSERT_GT(all.size(), 1000u);
  bool found = true;
  DictionaryTerm term;
  ASSERT_TRUE(TermBefore(*inv_, all[0].Key, all[0].Length, &found, &term)) << inv_->Error;
  EXPECT_FALSE(found);
  // Every term's predecessor, across leaves and across the two trees.
  for (size_t i = 1; i < all.size(); ++i) {
    ASSERT_TRUE(TermBefore(*inv_, all[i].Key, all[i].Length, &found, &term)) << inv_->Error;
    ASSERT_TRUE(found) << KeyText(all[i]);
    ASSERT_EQ(KeyText(term), KeyText(all[i - 1])) << "before " << KeyText(all[i]);
  }
}

// The Linux-made build of the same catalogue: its own layout, and its dictionary against the
// Windows-made one's. Where they differ is in the notes; here, that they are two builds of one
// catalogue: most terms in both, and a term with the same count posts the same MFNs.
TEST(InvertedFileTest, LinuxBuildReadsWithItsOwnLayoutAndMatchesTheWindowsBuild) {
  InvertedBox windows, linux_made;
  ASSERT_EQ(OpenInvertedFile(TestDataPath("abcd/marc/marc"), 298, *windows), InvertedOpening::kOpened);
  ASSERT_EQ(OpenInvertedFile(TestDataPath("abcd-linux/marc/marc"), 298, *linux_made), InvertedOpening::kOpened)
      << linux_made->Error;
  std::map<std::string, DictionaryTerm> windows_terms;
  for (const DictionaryTerm& term : WholeDictionary(*windows)) windows_terms[KeyText(term)] = term;
  const std::vector<DictionaryTerm> linux_terms = WholeDictionary(*linux_made);
  ASSERT_EQ(linux_made->Error[0], '\0') << linux_made->Error;
  size_t common = 0, same_count = 0;
  std::vector<Posting> a, b;
  for (const DictionaryTerm& term : linux_terms) {
    const auto it = windows_terms.find(KeyText(term));
    if (it == windows_terms.end()) continue;
    ++common;
    ASSERT_TRUE(ReadPostings(*windows, it->second.Place, &a)) << windows->Error;
    ASSERT_TRUE(ReadPostings(*linux_made, term.Place, &b)) << linux_made->Error;
    if (a.size() != b.size()) continue;
    ++same_count;
    for (size_t k = 0; k < a.size(); ++k) ASSERT_EQ(a[k].Mfn, b[k].Mfn) << KeyText(term);
  }
  EXPECT_GT(common, windows_terms.size() * 99 / 100);
  EXPECT_GT(same_count, common * 99 / 100);
}

}  // namespace
