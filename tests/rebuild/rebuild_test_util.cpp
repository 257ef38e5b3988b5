#include "rebuild/rebuild_test_util.h"

#include "isis/database_name.h"

bool RebuildBase(const std::string& stem, Rebuilt* out, const IndexTableFiles& named, const std::string& fst,
                 int threads) {
  ShortText directory, base;
  SplitDatabaseArgument(MakeText(stem), &directory, &base);
  ResetDatabaseHandle(*out->db);
  OpenDatabase(directory, base, *out->db);
  if (!LoadIndexTables(stem, named, &out->tables, &out->error)) return false;
  const std::string fst_path = fst.empty() ? BesideMaster(stem, ".fst") : fst;
  std::string text;
  SelectTable table;
  if (!ReadSmallFile(fst_path, kMaxSelectTableBytes, &text, &out->error)) return false;
  table.From = fst_path;
  if (!ParseSelectTable(text, &table, &out->error)) return false;
  if (!PrepareSelectTable(table, ToString(directory), ToString(base), out->tables, &out->select, &out->error)) {
    return false;
  }
  RebuildSettings settings;
  settings.Threads = threads;
  return RebuildIndex(*out->db, out->select, out->tables, settings, &out->index, &out->notes, &out->error);
}

namespace {

std::string Key(const DictionaryTerm& term) { return std::string(reinterpret_cast<const char*>(term.Key), term.Length); }

std::string PostingText(const Posting& p) {
  return "[" + std::to_string(p.Mfn) + "," + std::to_string(p.Tag) + "," + std::to_string(p.Occurrence) + "," +
         std::to_string(p.Word) + "]";
}

std::string ListText(const std::vector<Posting>& list) {
  std::string out;
  for (size_t i = 0; i < list.size() && i < 6; ++i) out += PostingText(list[i]);
  if (list.size() > 6) out += "...(" + std::to_string(list.size()) + ")";
  return out;
}

}  // namespace

std::vector<std::string> DictionaryDifferences(InvertedFile& stored, InvertedFile& rebuilt, size_t most) {
  std::vector<std::string> out;
  DictionaryCursor a, b;
  if (!SeekDictionary(stored, nullptr, 0, &a) || !SeekDictionary(rebuilt, nullptr, 0, &b)) return {"cannot walk"};
  DictionaryTerm x, y;
  DictionaryStep sx = NextTerm(stored, a, &x), sy = NextTerm(rebuilt, b, &y);
  std::vector<Posting> px, py;
  size_t count = 0;
  auto note = [&](const std::string& line) {
    if (out.size() < most) out.push_back(line);
    ++count;
  };
  while (sx == DictionaryStep::kTerm || sy == DictionaryStep::kTerm) {
    const int order = sx != DictionaryStep::kTerm   ? 1
                      : sy != DictionaryStep::kTerm ? -1
                                                    : CompareKeys(x.Key, x.Length, y.Key, y.Length);
    if (order < 0) {
      note("only stored: " + Key(x));
      sx = NextTerm(stored, a, &x);
    } else if (order > 0) {
      note("only rebuilt: " + Key(y));
      sy = NextTerm(rebuilt, b, &y);
    } else {
      if (!ReadPostings(stored, x.Place, &px) || !ReadPostings(rebuilt, y.Place, &py)) return {"cannot read postings"};
      bool same = px.size() == py.size() && x.Tree == y.Tree;
      for (size_t i = 0; same && i < px.size(); ++i) {
        same = px[i].Mfn == py[i].Mfn && px[i].Tag == py[i].Tag && px[i].Occurrence == py[i].Occurrence &&
               px[i].Word == py[i].Word;
      }
      if (!same) note(Key(x) + ": stored " + ListText(px) + " rebuilt " + ListText(py));
      sx = NextTerm(stored, a, &x);
      sy = NextTerm(rebuilt, b, &y);
    }
  }
  if (sx == DictionaryStep::kDamaged || sy == DictionaryStep::kDamaged) out.push_back("damaged");
  if (count > most) out.push_back("... " + std::to_string(count) + " in all");
  return out;
}
