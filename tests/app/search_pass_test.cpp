// The search's first pass over the master file decides which records need reading; what the
// search finds must be exactly what reading and comparing every record finds: the same record,
// field and offset, the same number of records searched, on real catalogues and on files made
// to trip the pass (records out of file order, old copies of records, texts across two fields
// or two records, more places than the pass keeps, records across the megabytes it reads).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/search.h"
#include "isis/record_reader.h"
#include "platform/machine.h"
#include "platform/scripted_host.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

struct Found {
  SearchOutcome outcome;
  int32_t mfn;
  int16_t field;
  int32_t offset;
  int64_t searched;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "outcome " << static_cast<int>(f.outcome) << " mfn " << f.mfn << " field " << f.field << " offset "
             << f.offset << " searched " << f.searched;
}

class SearchPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentHost(&host_);
    host_.StartMachine(Pc());
    StartDrawingModules(ColourSource::kBuiltIn);
    db_ = std::make_unique<DatabaseHandle>();
  }
  void TearDown() override {
    if (db_->IsOpen) CloseDatabase(*db_);
  }
  void Open(const std::string& dir, const std::string& base) {
    if (db_->IsOpen) CloseDatabase(*db_);
    ResetDatabaseHandle(*db_);
    OpenDatabase(MakeText(dir + "/"), MakeText(base), *db_);
  }
  Found Search(const std::string& text, int32_t from) {
    LastSearch search{};
    search.kind = SearchKind::kText;
    search.text = MakeText(text);
    const SearchOutcome outcome = SearchForward(*db_, from, search);
    return Found{outcome, search.found_mfn, search.field, search.offset, RecordsSearched()};
  }
  // Every record read and compared, as the search did before it had a first pass.
  Found EveryRecord(const std::string& text, int32_t from) {
    SearchNeedle needle;
    PrepareNeedle(MakeText(text), SearchFold(), &needle);
    int64_t searched = 0;
    for (int32_t mfn = from; mfn >= 1 && mfn < NextMfn(*db_); ++mfn) {
      ReadRecord(mfn, false, *db_);
      ++searched;
      int16_t field = 0;
      int32_t offset = 0;
      if (FindInRecord(*db_, needle, SearchFold(), &field, &offset)) {
        return Found{SearchOutcome::kFound, mfn, field, offset, searched};
      }
    }
    return Found{SearchOutcome::kNotFound, 0, 0, 0, searched};
  }
  void ExpectSame(const std::string& text, int32_t from) {
    const Found reference = EveryRecord(text, from);
    EXPECT_EQ(Search(text, from), reference) << "\"" << text << "\" from " << from;
  }
  ScriptedHost host_;
  std::unique_ptr<DatabaseHandle> db_;
  TempDir dir_;
};

// Pieces of the records' own texts, in another case too, and from several starting records.
TEST_F(SearchPassTest, FindsWhatReadingEveryRecordFindsInRealCatalogues) {
  for (const char* base : {"abcd/biblo/biblo", "abcd/marc/marc", "abcd/unicode/unicode", "abcd/servers/servers",
                           "biblio-isis/winisis/BIBL", "abcd/copies/copies"}) {
    const std::string path = TestDataPath(base);
    const size_t slash = path.rfind('/');
    Open(path.substr(0, slash), path.substr(slash + 1));
    const int32_t next = NextMfn(*db_);
    std::vector<std::string> texts = {"texto que nenhum registro tem", "a", "^a", "; "};
    for (int32_t mfn = 1; mfn < next; mfn += std::max(1, next / 12)) {
      ReadRecord(mfn, false, *db_);
      for (int i = 1; i <= FieldCount(*db_); i += 3) {
        const std::string field = ToString(FieldText(static_cast<uint8_t>(i), *db_));
        if (field.size() < 6) continue;
        texts.push_back(field.substr(0, 6));  // where the record's field bytes begin, for the first
        texts.push_back(field.substr(field.size() - 5));
        std::string piece = field.substr(field.size() / 3, std::min<size_t>(9, field.size() / 2));
        texts.push_back(piece);
        std::transform(piece.begin(), piece.end(), piece.begin(), [](char c) {
          return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        });
        texts.push_back(piece);
      }
    }
    for (const std::string& text : texts) {
      for (int32_t from : {1, next / 2, next - 1}) ExpectSame(text, from);
    }
  }
}

RecordSpec Plain(int32_t mfn, const std::string& extra = "") {
  RecordSpec record{.mfn = mfn};
  record.fields.push_back({.tag = 10, .text = "Registro " + std::to_string(mfn) + " do catalogo"});
  record.fields.push_back({.tag = 20, .text = std::string(400, static_cast<char>('k' + mfn % 3))});
  if (!extra.empty()) record.fields.push_back({.tag = 30, .text = extra});
  return record;
}

// Six megabytes of records, some placed out of MFN order, some rewritten (an old copy left
// behind in the file), and texts that stand in the file but in no record's fields.
TEST_F(SearchPassTest, FindsWhatReadingEveryRecordFindsInFilesMadeToTripIt) {
  IsisFixture fx;
  const int32_t count = 14000;
  std::vector<int32_t> order;
  for (int32_t mfn = 1; mfn <= count; ++mfn) order.push_back(mfn);
  // A run of records written late, at the end of the file, and a few swapped pairs.
  std::rotate(order.begin() + 3000, order.begin() + 3100, order.end());
  for (int32_t k = 5000; k < 5100; k += 2) std::swap(order[static_cast<size_t>(k)], order[static_cast<size_t>(k + 1)]);
  for (const int32_t mfn : order) {
    std::string extra;
    if (mfn % 997 == 0) extra = "marca" + std::to_string(mfn) + "fim";
    if (mfn == 7777) extra = "Dom Casmurro";
    if (mfn == 2500) extra = "velho texto";  // rewritten below without it
    RecordSpec record = Plain(mfn, extra);
    if (mfn == 4000) {
      // A text across two fields: "ponte" ends one field, "levadica" begins the next.
      record.fields.push_back({.tag = 40, .text = "uma ponte"});
      record.fields.push_back({.tag = 41, .text = "levadica"});
    }
    if (mfn == 4001) record.leader_status = 1;  // logically deleted: still searched
    if (mfn == 4001) record.fields.push_back({.tag = 50, .text = "apagado mas achado"});
    AddRecord(fx, record);
  }
  AddRecord(fx, Plain(2500, "novo texto"));
  SetPointer(fx, 6000, kPhysicallyDeletedPointer);
  SetPointer(fx, 6001, 0);
  WriteFixture(fx, dir_.path(), "TRIP");
  Open(dir_.path(), "TRIP");
  ASSERT_GT(db_->MstSizeBytes, 6 << 20);
  for (const std::string text : {"texto que nenhum registro tem", "dom casmurro", "DOM CASMURRO", "velho texto",
                                 "novo texto", "pontelevadica", "ponte", "levadica", "apagado MAS achado",
                                 "catalogoRegistro", "registro 7777 do", "o\x14", "fim", "marca13958fim", "marca997fim"}) {
    for (int32_t from : {1, 2501, 3050, 7000, 7778, 13990}) ExpectSame(text, from);
  }
  for (int32_t mfn = 997; mfn <= count; mfn += 997 * 3) ExpectSame("MARCA" + std::to_string(mfn) + "FIM", 1);
}

// A text that stands thousands of times in every megabyte of the file without standing in any
// field ("kl" across the ends of two fields), found only in a record in the middle.
TEST_F(SearchPassTest, MorePlacesThanThePassKeepsStillFindTheRecord) {
  IsisFixture fx;
  const int32_t count = 6000;
  for (int32_t mfn = 1; mfn <= count; ++mfn) {
    RecordSpec record{.mfn = mfn};
    record.fields.push_back({.tag = 10, .text = "xxk"});
    record.fields.push_back({.tag = 11, .text = "lxx"});
    if (mfn == 3000) record.fields.push_back({.tag = 12, .text = "aqui kl"});
    AddRecord(fx, record);
  }
  WriteFixture(fx, dir_.path(), "MANY");
  Open(dir_.path(), "MANY");
  ExpectSame("kl", 1);
  EXPECT_EQ(Search("KL", 1).mfn, 3000);
}

}  // namespace
