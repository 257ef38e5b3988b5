#include "serve/served_base.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "rebuild/rebuild.h"
#include "serve/base_catalogue.h"
#include "dump/index_dump.h"
#include "inverted/dictionary.h"
#include "isis/database_name.h"
#include "isis/record_reader.h"
#include "platform/halt.h"

namespace {

struct UseDefault {
  int use;
  const char* name;
  const char* prefixes;  // candidates for an inverted file, the ones it holds are taken
  const char* marc_tags;  // for a word index over records that carry MARC tags
};

// The prefixes are those the select tables of the field use for the same kinds of keys (TW_
// title words, TI_ whole titles, AU_ persons, AI_ bodies, MT_ and DE_ subjects, ...); a base
// whose keys are made otherwise names its own with use.N= settings.
constexpr UseDefault kUseDefaults[] = {
    {4, "title", "TW_,TI_,TT_,TX_,TIT_", "130,210-247"},
    {5, "title-series", "MS_,SE_,SER_", "440,490,800-830"},
    {7, "isbn", "IS_,ISBN_", "20"},
    {8, "issn", "ISSN_,SN_", "22"},
    {12, "local-number", "CN_,NI=,MFN_", "1"},
    {13, "dewey-classification", "CDD_,DW_", "82"},
    {20, "local-classification", "ST_,CH_,CL_,CDU_", "50-99"},
    {21, "subject", "MT_,DE_,SU_,SB_,KW_,DESC_", "600-699"},
    {31, "date-of-publication", "DA_,FE_,AN_,DP_", "260,264"},
    {1003, "author", "AU_,AI_,CR_,AUT_", "100,110,111,700,710,711"},
    {1004, "author-name-personal", "AU_,AUT_", "100,600,700"},
    {1005, "author-name-corporate", "AI_,CO_", "110,710"},
    {1006, "author-name-conference", "CF_", "111,711"},
    {1018, "publisher", "ED_,PU_,EDT_", "260,264"},
    {1016, "any", "", ""},
    {1017, "server-choice", "", ""},
};

bool ParseNumber(std::string_view text, int* value) {
  if (text.empty() || text.size() > 6) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *value = n;
  return true;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    if (comma != 0) parts.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return parts;
}

// The prefix of a key: one to five letters or digits and then '_' or '='.
int KeyPrefixLength(const uint8_t* key, int length) {
  for (int i = 0; i < length && i <= 5; ++i) {
    const uint8_t c = key[i];
    if ((c == '_' || c == '=') && i > 0) return i + 1;
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
  }
  return 0;
}

// Walks the whole dictionary once and counts the keys of each prefix (at most 64 prefixes kept).
bool SurveyPrefixes(ServedBase* base, std::string* problem) {
  std::vector<std::pair<std::string, long>> counts;
  DictionaryCursor cursor;
  if (!SeekDictionary(*base->inv, nullptr, 0, &cursor)) {
    *problem = std::string("the inverted file is damaged: ") + base->inv->Error;
    return false;
  }
  long plain = 0;
  for (long steps = 0; steps < 20'000'000; ++steps) {
    DictionaryTerm term;
    const DictionaryStep step = NextTerm(*base->inv, cursor, &term);
    if (step == DictionaryStep::kEnd) break;
    if (step == DictionaryStep::kDamaged) {
      *problem = std::string("the inverted file is damaged: ") + base->inv->Error;
      return false;
    }
    const int length = KeyPrefixLength(term.Key, term.Length);
    if (length == 0) {
      ++plain;
      continue;
    }
    const std::string prefix(reinterpret_cast<const char*>(term.Key), static_cast<size_t>(length));
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == prefix; });
    if (it != counts.end()) {
      ++it->second;
    } else if (counts.size() < 64) {
      counts.emplace_back(prefix, 1);
    }
  }
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& c : counts) base->prefixes.push_back(c.first);
  if (plain > 0) base->prefixes.emplace_back();
  return true;
}

bool Holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool WordByte(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80; }

void BuildWordIndex(ServedBase* base, bool* has_marc_tags) {
  // (word, MFN, tag) for every word of every field, each word's text interned once.
  struct Occurrence {
    uint32_t word;  // the interned word's number
    int32_t mfn;
    int16_t tag;
  };
  std::unordered_map<std::string, uint32_t> interned;
  std::vector<std::pair<uint32_t, uint8_t>> word_texts;  // the offset and length of word n
  std::vector<Occurrence> occurrences;
  WordIndex& index = base->words;
  bool marc = false;
  bool full = false;
  std::string word;
  for (int32_t mfn = 1; mfn <= base->last_mfn && !full; ++mfn) {
    ReadWholeRecord(mfn, false, *base->db, base->windows, &base->scratch);
    if (base->scratch.status != 0) continue;
    for (const WholeField& field : base->scratch.fields) {
      if (field.tag == 245) marc = true;
      for (int32_t i = 0; i <= field.length; ++i) {
        const uint8_t c = i < field.length ? field.bytes[i] : ' ';
        // A subfield mark "^a" is no part of a word.
        if (c == '^' && i + 1 < field.length && WordByte(field.bytes[i + 1])) {
          ++i;
        } else if (WordByte(c)) {
          if (word.size() < kMaxWordLength) word.push_back(static_cast<char>(base->tables.Upper[c]));
          continue;
        }
        if (word.empty()) continue;
        auto [it, added] = interned.try_emplace(word, static_cast<uint32_t>(word_texts.size()));
        if (added) {
          word_texts.emplace_back(static_cast<uint32_t>(index.text.size()), static_cast<uint8_t>(word.size()));
          index.text += word;
        }
        occurrences.push_back({it->second, mfn, field.tag});
        word.clear();
        if (occurrences.size() >= kMaxWordIndexEntries) full = true;
      }
      word.clear();
    }
  }
  *has_marc_tags = marc;
  if (full) {
    index = WordIndex{};
    return;
  }
  // The words in byte order, and each word's places after one another by MFN.
  const std::string& text = index.text;
  std::vector<uint32_t> order(word_texts.size());
  for (uint32_t n = 0; n < order.size(); ++n) order[n] = n;
  auto text_of = [&](uint32_t n) { return std::string_view(text).substr(word_texts[n].first, word_texts[n].second); };
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return text_of(a) < text_of(b); });
  std::vector<uint32_t> rank(order.size());
  for (uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
  std::sort(occurrences.begin(), occurrences.end(), [&](const Occurrence& a, const Occurrence& b) {
    if (a.word != b.word) return rank[a.word] < rank[b.word];
    if (a.mfn != b.mfn) return a.mfn < b.mfn;
    return a.tag < b.tag;
  });
  occurrences.erase(std::unique(occurrences.begin(), occurrences.end(),
                                [](const Occurrence& a, const Occurrence& b) {
                                  return a.word == b.word && a.mfn == b.mfn && a.tag == b.tag;
                                }),
                    occurrences.end());
  index.words.resize(order.size());
  for (uint32_t r = 0; r < order.size(); ++r) index.words[r] = {word_texts[order[r]].first, word_texts[order[r]].second, 0, 0, 0, 0};
  index.places.reserve(occurrences.size());
  for (const Occurrence& o : occurrences) {
    WordSlot& slot = index.words[rank[o.word]];
    if (slot.count == 0) {
      slot.first = static_cast<uint32_t>(index.places.size());
      slot.first_mfn = static_cast<uint32_t>(index.mfns.size());
    }
    ++slot.count;
    index.places.push_back({o.mfn, o.tag});
    if (slot.mfn_count == 0 || index.mfns.back() != o.mfn) {
      index.mfns.push_back(o.mfn);
      ++slot.mfn_count;
    }
  }
}

void DefaultUses(ServedBase* base, bool marc_tags) {
  for (const UseDefault& d : kUseDefaults) {
    UseTarget target;
    target.use = d.use;
    if (d.use == 1016 || d.use == 1017) {
      target.everything = true;
    } else if (base->source == TermSource::kInvertedFile) {
      for (const std::string& prefix : SplitList(d.prefixes)) {
        if (Holds(base->prefixes, prefix)) target.prefixes.push_back(prefix);
      }
      if (target.prefixes.empty()) continue;
    } else if (base->source == TermSource::kWordIndex && marc_tags) {
      ParseTagList(d.marc_tags, &target.tags);
    } else {
      continue;
    }
    base->uses.push_back(std::move(target));
  }
}

bool ApplySettings(const BaseSpec& spec, ServedBase* base, std::string* problem) {
  for (const BaseSetting& setting : spec.settings) {
    if (setting.key == "brief") {
      if (!ParseTagList(setting.value, &base->brief_tags)) {
        *problem = "brief=" + setting.value + ": not a list of tags";
        return false;
      }
      continue;
    }
    if (setting.key.rfind("use.", 0) != 0) continue;
    int use = 0;
    ParseNumber(std::string_view(setting.key).substr(4), &use);
    UseTarget target;
    target.use = use;
    if (setting.value != "-") {
      if (base->source == TermSource::kWordIndex) {
        if (!ParseTagList(setting.value, &target.tags)) {
          *problem = setting.key + "=" + setting.value + ": this base is searched by tags (245,600-651)";
          return false;
        }
      } else {
        for (std::string& prefix : SplitList(setting.value)) {
          uint8_t folded[kMaxKeyLength];
          const int length = FoldTerm(prefix, folded, base->tables.Upper);
          target.prefixes.emplace_back(reinterpret_cast<const char*>(folded), static_cast<size_t>(length));
        }
      }
    }
    base->uses.erase(std::remove_if(base->uses.begin(), base->uses.end(), [&](const UseTarget& u) { return u.use == use; }),
                     base->uses.end());
    if (setting.value != "-") base->uses.push_back(std::move(target));
  }
  return true;
}

// A base without a stored inverted file but with a select table beside it (NAME.fst): its index
// rebuilt from the select table at start, in memory, and searched as a stored one. False with
// the reason for a select table that cannot be read or run.
bool RebuildFromSelectTable(ServedBase* base, std::string* problem) {
  const std::string fst = BesideMaster(base->stem, ".fst");
  if (fst.empty()) return true;
  std::string text, error;
  SelectTable table;
  table.From = fst;
  PreparedSelect select;
  if (!ReadSmallFile(fst, kMaxSelectTableBytes, &text, &error) || !ParseSelectTable(text, &table, &error) ||
      !PrepareSelectTable(table, ToString(base->db->Directory), ToString(base->db->BaseName), base->tables, &select,
                          &error)) {
    *problem = fst + ": " + error;
    return false;
  }
  RebuildSettings settings;
  RebuildNotes notes;
  base->built = std::make_unique<BuiltIndex>();
  if (!RebuildIndex(*base->db, select, base->tables, settings, base->built.get(), &notes, &error)) {
    *problem = fst + ": the index could not be rebuilt: " + error;
    return false;
  }
  base->inv = std::make_unique<InvertedFile>();
  OpenBuiltIndex(*base->built, base->last_mfn, *base->inv);
  base->inv->UpperTable = base->tables.Upper;
  base->source = TermSource::kInvertedFile;
  base->rebuilt_from = fst;
  return SurveyPrefixes(base, problem);
}

}  // namespace

bool ParseTagList(const std::string& text, std::vector<std::pair<int, int>>* ranges) {
  ranges->clear();
  for (const std::string& part : SplitList(text)) {
    const size_t dash = part.find('-');
    int low = 0, high = 0;
    if (!ParseNumber(std::string_view(part).substr(0, dash), &low)) return false;
    high = low;
    if (dash != std::string::npos && !ParseNumber(std::string_view(part).substr(dash + 1), &high)) return false;
    if (low > 32767 || high > 32767 || high < low) return false;
    ranges->emplace_back(low, high);
  }
  return !ranges->empty();
}

std::string FoldText(const ServedBase& base, std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(base.tables.Upper[static_cast<uint8_t>(c)]);
  return out;
}

const UseTarget* FindUse(const ServedBase& base, int use) {
  for (const UseTarget& target : base.uses) {
    if (target.use == use) return &target;
  }
  return nullptr;
}

const char* UseName(int use) {
  for (const UseDefault& d : kUseDefaults) {
    if (d.use == use) return d.name;
  }
  return nullptr;
}

bool OpenServedBase(const BaseSpec& spec, ServedBase* base, std::string* problem) {
  base->name = spec.name;
  base->path = spec.path;
  base->db = std::make_unique<DatabaseHandle>();
  EncodingChoice choice;
  base->encoding_name = "cp437";
  if (const std::string* encoding = FindSetting(spec, "encoding")) {
    base->encoding_name = *encoding;
    if (!ParseEncodingName(*encoding, &choice, problem) || choice.encoding == DumpEncoding::kAuto ||
        choice.encoding == DumpEncoding::kRaw) {
      if (problem->empty()) *problem = "encoding=" + *encoding + ": a code page or utf8";
      return false;
    }
  }
  if (OpenTextEncoder(choice, &base->encoder) != 0) {
    *problem = "the C library cannot convert " + base->encoding_name;
    return false;
  }
  try {
    ShortText directory, name;
    TakeDatabaseArgument(spec.path, &directory, &name);
    base->stem = ToString(directory) + ToString(name);
    OpenDatabase(directory, name, *base->db);
    if (!base->db->LayoutTold) {
      *problem = spec.path + ": the layout of its records cannot be told";
      CloseDatabase(*base->db);
      return false;
    }
    OpenRecordWindows(*base->db, &base->windows);
    std::string tables_problem;
    if (!LoadIndexTables(base->stem, IndexTableFiles{}, &base->tables, &tables_problem)) {
      DefaultIndexTables(&base->tables);
      base->note = "its upper-case table is not used: " + tables_problem;
    }
    base->last_mfn = static_cast<int32_t>(std::clamp<int64_t>(LastMfn(*base->db), 0, INT32_MAX));
    base->inv = std::make_unique<InvertedFile>();
    switch (OpenInvertedFile(base->stem, base->last_mfn, *base->inv)) {
      case InvertedOpening::kOpened:
        base->source = TermSource::kInvertedFile;
        base->inv->UpperTable = base->tables.Upper;
        if (!SurveyPrefixes(base, problem)) {
          CloseServedBase(base);
          return false;
        }
        break;
      case InvertedOpening::kAbsent:
        base->inv.reset();
        break;
      case InvertedOpening::kDamaged:
        *problem = spec.path + ": the inverted file is damaged: " + base->inv->Error;
        CloseServedBase(base);
        return false;
    }
    if (base->source == TermSource::kNone && !RebuildFromSelectTable(base, problem)) {
      CloseServedBase(base);
      return false;
    }
    bool marc_tags = false;
    if (base->source == TermSource::kNone) {
      BuildWordIndex(base, &marc_tags);
      if (!base->words.places.empty()) base->source = TermSource::kWordIndex;
    }
    DefaultUses(base, marc_tags);
    if (!ApplySettings(spec, base, problem)) {
      CloseServedBase(base);
      return false;
    }
    if (base->brief_tags.empty()) ParseTagList("20,22,100-130,240-264", &base->brief_tags);
    std::string catalogue_note;
    base->catalogue = OpenBaseCatalogue(base->stem, base->encoder, &catalogue_note);
    if (!catalogue_note.empty()) base->note += (base->note.empty() ? "" : "; ") + catalogue_note;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 1; i < std::min(processors, kMaxExtraReaders + 1); ++i) {
      auto reader = std::make_unique<RecordReader>();
      reader->db = std::make_unique<DatabaseHandle>();
      OpenDatabase(directory, name, *reader->db);
      OpenRecordWindows(*reader->db, &reader->windows);
      base->readers.push_back(std::move(reader));
    }
  } catch (const RunTimeError& error) {
    *problem = error.detail.empty() ? spec.path + ": " + RunTimeErrorReport(error) : error.detail;
    while (!problem->empty() && problem->back() == '\n') problem->pop_back();
    CloseServedBase(base);
    return false;
  }
  return true;
}

void CloseServedBase(ServedBase* base) {
  for (auto& reader : base->readers) {
    DosClose(&reader->db->MstFile);
    DosClose(&reader->db->XrfFile);
  }
  base->readers.clear();
  if (base->inv) CloseInvertedFile(*base->inv);
  base->inv.reset();
  if (base->db) {
    DosClose(&base->db->MstFile);
    DosClose(&base->db->XrfFile);
  }
  base->source = TermSource::kNone;
}
