// The seed inputs of every fuzz target, made rather than stored: the real databases of the
// repository's test data (tests/data) packed into the database input, fixtures of the test writer that stand at
// the reader's limits, colour files, edits and key scripts. make_seeds writes them as files
// for the fuzzers; the replaying test program runs them through the entries directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browse_entry.h"
#include "code_page_entry.h"
#include "edit_field_entry.h"
#include "index_entry.h"
#include "select_table_entry.h"
#include "iso2709_entry.h"
#include "fuzz_support.h"
#include "isis/whole_record.h"
#include "isis/record_reader.h"
#include "platform/dos_file.h"
#include "support/isis_writer.h"

namespace fuzz {

struct Seed {
  std::string name;
  std::string bytes;
};

inline const char* const kRealDatabases[] = {
    "abcd/acces/acces",       "abcd/biblo/biblo",         "abcd/copies/copies",   "abcd/dcdspace/dcdspace",
    "abcd/loanobjects/loanobjects", "abcd/marc/marc",     "abcd/marcuni/marcuni", "abcd/servers/servers",
    "abcd/suggestions/suggestions", "abcd/trans/trans",   "abcd/unicode/unicode", "abcd/unimarc/unimarc",
    "abcd/users/users",       "biblio-isis/winisis/bibl", "abcd-linux/biblo/biblo", "abcd-linux/marc/marc",
    "abcd-linux/users/users",
};

inline std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
  }
  return bytes;
}

// The file of a real database, whatever the case of its name.
inline std::string ReadRealFile(const std::string& testdata, const std::string& stem, const char* extension) {
  bool exists = false;
  const std::string path = ResolveDosName(testdata + "/" + stem + extension, &exists);
  return exists ? ReadWholeFile(path) : std::string();
}

inline IsisFiles Files(const IsisFixture& fx) { return BuildFiles(fx); }

// Fixtures at the reader's limits, each as master and cross-reference bytes.
inline std::vector<std::pair<std::string, IsisFiles>> LimitFixtures() {
  std::vector<std::pair<std::string, IsisFiles>> out;
  const auto add = [&](const std::string& name, const IsisFixture& fx) { out.emplace_back(name, Files(fx)); };
  {
    IsisFixture fx;
    for (int m = 1; m <= 3; ++m) AddRecord(fx, {.mfn = m, .fields = {{10, "Registro " + std::to_string(m)}, {20, "x"}}});
    add("numbered", fx);
  }
  {
    IsisFixture fx;
    fx.next_block = 3;
    fx.next_offset = 500;
    std::vector<FieldSpec> fields;
    for (int16_t t = 1; t <= 10; ++t) fields.push_back({t, std::string(static_cast<size_t>(t) * 7, static_cast<char>('a' + t))});
    AddRecord(fx, {.mfn = 1, .fields = fields});
    add("straddling", fx);
  }
  {
    IsisFixture fx;
    for (int m = 1; m <= 4; ++m) AddRecord(fx, {.mfn = m, .fields = {{10, "padded " + std::to_string(m)}}, .padded_leader = true});
    add("padded", fx);
  }
  {
    IsisFixture fx;
    AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}});
    fx.control = ControlRecord{0, 2147483647, fx.next_block, static_cast<int16_t>(fx.next_offset), 0};
    fx.xrf_blocks = 1;
    add("next-mfn-max", fx);
  }
  for (int32_t next : {0, -1, INT32_MIN}) {
    IsisFixture fx;
    AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}});
    fx.control = ControlRecord{0, next, 1, 64, 0};
    add("next-mfn-" + std::to_string(next), fx);
  }
  for (int16_t count : {int16_t{32767}, int16_t{-5}, int16_t{201}, int16_t{256}}) {
    IsisFixture fx;
    AddRecord(fx, {.mfn = 1, .fields = {{10, "contado"}, {20, "mal"}}, .entry_count = count});
    AddRecord(fx, {.mfn = 2, .fields = {{10, "depois"}}});
    add("entry-count-" + std::to_string(count), fx);
  }
  {
    IsisFixture fx;
    AddRecord(fx, {.mfn = 1, .fields = {{10, std::string(3000, 'a')}, {20, std::string(3000, 'b')}, {30, std::string(3000, 'c')}}});
    add("fields-past-8000", fx);
  }
  {
    IsisFixture fx;
    std::vector<FieldSpec> fields;
    for (int t = 1; t <= 250; ++t) fields.push_back({static_cast<int16_t>(t), "f"});
    AddRecord(fx, {.mfn = 1, .fields = fields});
    add("250-entries", fx);
  }
  {
    IsisFixture fx;
    const int32_t first = AddRecord(fx, {.mfn = 1, .fields = {{10, std::string(400, 'm')}}});
    SetPointer(fx, 2, first + 30);  // the middle of record 1
    SetPointer(fx, 3, PackPointer(1, 600));   // an offset part above 512
    SetPointer(fx, 4, PackPointer(1, 1500));  // above 1024
    SetPointer(fx, 5, 100);                   // block part 0
    SetPointer(fx, 6, -100);
    SetPointer(fx, 7, PackPointer(1048575, 2047));  // far past the end
    SetPointer(fx, 8, -4096);
    SetPointer(fx, 9, INT32_MIN);
    add("pointers", fx);
  }
  {
    IsisFixture fx;
    AddRecord(fx, {.mfn = 1, .fields = {{-1, "tag -1"}, {32767, "tag max"}, {10, "len", -3}, {11, "x", 30000}}});
    add("lying-directory", fx);
  }
  return out;
}

inline std::vector<Seed> DatabaseSeeds(const std::string& testdata) {
  std::vector<Seed> seeds;
  for (const char* stem : kRealDatabases) {
    const std::string mst = ReadRealFile(testdata, stem, ".MST");
    const std::string xrf = ReadRealFile(testdata, stem, ".XRF");
    std::string name = stem;
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    if (!mst.empty() || !xrf.empty()) seeds.push_back({"real-" + name, PackDatabaseInput(mst, xrf)});
  }
  for (const auto& [name, files] : LimitFixtures()) seeds.push_back({"fixture-" + name, PackDatabaseInput(files.mst, files.xrf)});
  const std::string block(kBlockSize, '\0');
  seeds.push_back({"empty-master", PackDatabaseInput("", block)});
  seeds.push_back({"empty-both", PackDatabaseInput("", "")});
  const IsisFiles numbered = Files([] {
    IsisFixture fx;
    AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}});
    return fx;
  }());
  seeds.push_back({"partial-master", PackDatabaseInput(numbered.mst.substr(0, 700), numbered.xrf)});
  seeds.push_back({"partial-xrf", PackDatabaseInput(numbered.mst, numbered.xrf.substr(0, 511))});
  return seeds;
}

// The master files of the FFI layouts: the real ones whole, and with their control record's
// MasterType or their bytes changed where the layout's decision turns.
inline std::vector<Seed> FfiSeeds(const std::string& testdata) {
  std::vector<Seed> seeds;
  const auto with_type = [](std::string mst, uint16_t type) {
    if (mst.size() >= 16) {
      mst[14] = static_cast<char>(type & 0xFF);
      mst[15] = static_cast<char>(type >> 8);
    }
    return mst;
  };
  for (const char* stem : {"abcd/dubcore/dubcore", "abcd-linux/dubcore/dubcore"}) {
    const std::string mst = ReadRealFile(testdata, stem, ".MST");
    const std::string xrf = ReadRealFile(testdata, stem, ".XRF");
    if (mst.empty() && xrf.empty()) continue;
    std::string name = stem;
    std::replace(name.begin(), name.end(), '/', '-');
    seeds.push_back({"real-" + name, PackDatabaseInput(mst, xrf)});
    seeds.push_back({"type-0-" + name, PackDatabaseInput(with_type(mst, 0), xrf)});
    seeds.push_back({"shift-9-" + name, PackDatabaseInput(with_type(mst, 0x0900), xrf)});
    seeds.push_back({"low-byte-" + name, PackDatabaseInput(with_type(mst, static_cast<uint16_t>(static_cast<uint8_t>(mst[15]) << 8 | 1)), xrf)});
    seeds.push_back({"cut-" + name, PackDatabaseInput(mst.substr(0, std::min<size_t>(mst.size(), 1100)), xrf)});
  }
  // Records of the classic and padded layouts behind a MasterType that names an FFI layout.
  for (const auto& [name, files] : LimitFixtures()) {
    if (name == "numbered" || name == "padded") {
      seeds.push_back({"ffi-type-" + name, PackDatabaseInput(with_type(files.mst, 0x0300), files.xrf)});
    }
  }
  return seeds;
}

inline std::vector<Seed> ColourSeeds() {
  const std::string defaults = "23 98 59 47 121 6 23 6 7 15 113 71 0 139 157 110 111";
  std::string one_a_line = defaults;
  for (char& c : one_a_line) {
    if (c == ' ') c = '\n';
  }
  return {
      {"defaults-one-line", defaults},
      {"defaults-one-a-line", one_a_line + "\r\n"},
      {"hex-and-signs", "$17 +279 -1 $ff $FFFFFFFF -$80000000 -2147483648 2147483647 0 1 2 3 4 5 6 7 8"},
      {"three", "1 2 3"},
      {"ctrl-z", "1 2 3 4 5\x1a 6 7 8 9"},
      {"bad-second", "23 9x 59"},
      {"too-big", "2147483648"},
      {"long-run", std::string(40, '1')},
      {"twenty", defaults + " 1 2 3"},
      {"lone-sign", "+ 1"},
      {"tabs-and-nuls", std::string("\t1\0002\x0b" "3\x7f", 8)},
      {"empty", ""},
  };
}

inline std::vector<Seed> EditFieldSeeds() {
  std::vector<Seed> seeds;
  const auto add = [&](const std::string& name, EditFieldInput in, std::vector<KeyEvent> keys) {
    in.keys = std::move(keys);
    seeds.push_back({name, PackEditFieldInput(in)});
  };
  const EditFieldInput dialog;  // the MFN dialog's field
  auto typed = [](std::string_view text) { return TypedKeys(text); };
  auto with = [](std::vector<KeyEvent> a, std::vector<KeyEvent> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  add("digits-enter", dialog, typed("128\r"));
  add("twelve", dialog, typed("123456789012"));
  add("insert", dialog, with({ScanKey(scan::kIns)}, typed("123\r")));
  add("editing-keys", dialog,
      with(typed("12 34 56"), {ScanKey(scan::kHome), ScanKey(scan::kDel), ScanKey(scan::kEnd), CharKey(key::kBackspace), ScanKey(scan::kCtrlLeft),
                               ScanKey(scan::kCtrlRight), ScanKey(scan::kF6), ScanKey(scan::kUp), ScanKey(scan::kDown), CharKey(key::kEnter)}));
  add("f2", dialog, with(typed("99"), {ScanKey(scan::kF2)}));
  add("esc", dialog, typed("99\x1b"));
  EditFieldInput wrapping = dialog;
  wrapping.column = 75;
  add("wrapping", wrapping, typed("abcdefghij\r"));
  EditFieldInput masked = dialog;
  masked.stop_key = 5;
  masked.text = "ab";
  add("masked", masked, typed("cd\x05"));
  EditFieldInput wide = dialog;
  wide.row = 1;
  wide.column = 1;
  wide.width = 255;
  wide.word_limit = 255;
  wide.text = std::string(255, 'w');
  add("wide-full", wide, with({ScanKey(scan::kIns)}, with(typed("ii"), {ScanKey(scan::kDown), ScanKey(scan::kDel), CharKey(key::kEnter)})));
  EditFieldInput none = dialog;
  none.width = 0;
  add("no-cells", none, {});
  EditFieldInput odd = dialog;
  odd.row = 25;
  odd.column = -300;
  odd.width = 32767;
  odd.word_limit = -1;
  add("odd-place", odd, with(typed("z"), {ScanKey(scan::kLeft), ScanKey(scan::kRight), BreakKey()}));
  return seeds;
}

inline std::vector<Seed> BrowseSeeds() {
  std::vector<Seed> seeds;
  struct Script {
    const char* name;
    int database;
    int argument;
    std::vector<KeyEvent> keys;
  };
  const auto keys = [](std::string_view typed, std::vector<KeyEvent> more = {}) {
    std::vector<KeyEvent> k = TypedKeys(typed);
    k.insert(k.end(), more.begin(), more.end());
    return k;
  };
  const std::vector<Script> scripts = {
      {"steps", 0, 0, keys("\r\r\r\r\r\r\r\r")},
      {"back", 0, 7, keys("aaaa")},
      {"windows", 0, 0, keys("DdLl\rX")},
      {"extended", 0, 1, keys("", {ScanKey(scan::kF10), ScanKey(scan::kF7), ScanKey(scan::kShiftF5)})},
      {"dialog", 0, 0, keys("N6\rN-1\r")},
      {"limits-128", 1, 4, keys("\r")},
      {"limits-dialog", 1, 0, keys("N2147483646\r\rA")},
      {"limits-start", 1, 5, keys("\rA")},
      {"empty", 2, 0, keys("q")},
      {"blocks", 3, 3, keys("\r\r\rNa\r")},
      {"break", 3, 0, keys("\r", {BreakKey()})},
  };
  for (const Script& s : scripts) {
    std::string bytes(1, static_cast<char>(s.database | s.argument << 2));
    seeds.push_back({s.name, bytes + BytesFromKeys(s.keys)});
  }
  return seeds;
}

// The seeds of a target by its name: database, display, dump, ffi, colours, edit_field, browse, index, search.
// The inverted files of the real databases that carry one, whole, with the .IFP cut, and with
// the first list's total made larger than its one segment holds.
inline std::vector<Seed> IndexSeeds(const std::string& testdata) {
  std::vector<Seed> seeds;
  for (const char* stem : {"abcd/marc/marc", "abcd/biblo/biblo", "abcd-linux/marc/marc"}) {
    std::vector<std::string> files;
    for (const char* extension : kIndexExtensions) files.push_back(ReadRealFile(testdata, stem, extension));
    std::string name = stem;
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    seeds.push_back({"real-" + name, PackIndexInput(298, files)});
    std::string lying = files[5];
    if (lying.size() >= 24) lying[4 + 4 * 4 + 1] = '\x01';  // block 1 word 4, the total: 256 more
    files[5].resize(files[5].size() / 3);
    seeds.push_back({"cut-" + name, PackIndexInput(298, files)});
    files[5] = lying;
    seeds.push_back({"lying-" + name, PackIndexInput(298, files)});
  }
  return seeds;
}

// Queries over the test data's indexes: the language's forms, its edges (a doubled $, a term
// longer than the keys, nesting at the limit), the long query of 1,000 "$" that walked the
// whole dictionary once a term, and the index whose lists are all damaged.
inline std::vector<Seed> QuerySeeds() {
  std::vector<Seed> seeds;
  const auto add = [&](const std::string& name, char index, const std::string& text) {
    seeds.push_back(Seed{name, std::string(1, index) + text});
  };
  std::string dollars = "$";
  for (int i = 1; i < 1000; ++i) dollars += "+$";
  std::string nested = std::string(63, '(') + "BRASIL" + std::string(63, ')');
  add("operators", 0, "(BRASIL + EDUCACAO) * (POLITICA + HISTORIA) ^ SAO PAULO$");
  add("quoted-prefix", 0, "\"SAO PAULO\"$ * brasil");
  add("doubled-quote", 1, "\"A\"\"B\" + a\xD1os$");
  add("long-key", 0, "|TW_|USANDO O MS PROJECT 2007 EM GERENCIAMENTO DE PROJETOS /$");
  add("too-long", 0, std::string(61, 'A'));
  add("doubled-dollar", 2, "BRASIL$$");
  add("nested", 2, nested);
  add("dollars", 0, dollars);
  add("damaged-lists", 3, "BRASIL + SAO$");
  add("damaged-dollars", 3, dollars);
  return seeds;
}

// Field tables and texts for the search: found in the first field, in a later one, across case,
// at a field's very end, and entries that point past the table.
inline std::vector<Seed> SearchSeeds() {
  std::vector<Seed> seeds;
  const auto add = [&](const std::string& name, const std::string& needle,
                       const std::vector<std::pair<int16_t, int16_t>>& entries, const std::string& data) {
    std::string bytes(1, static_cast<char>(needle.size()));
    bytes += needle;
    bytes.push_back(static_cast<char>(entries.size()));
    for (const auto& [position, length] : entries) {
      for (int16_t v : {int16_t{10}, position, length}) {
        bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
        bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
      }
    }
    seeds.push_back(Seed{name, bytes + data});
  };
  add("first-field", "casmurro", {{1, 12}, {13, 16}}, "Dom CasmurroMachado de Assis");
  add("second-field", "assis", {{1, 12}, {13, 16}}, "Dom CasmurroMachado de Assis");
  add("accented", "\x80", {{1, 5}}, "a\x87\x80" "b\x87");
  add("at-the-end", "zz", {{1, 4}}, "abzz");
  add("past-the-table", "a", {{7990, 400}, {-5, 10}, {8000, 1}}, std::string(8000, 'b'));
  return seeds;
}

// The display formats of the test bases, each with the first record of its base (fields cut
// at 300 bytes), and formats that use every construct on a small record.
inline std::string PackFormatInput(const std::string& format, int32_t mfn,
                                   const std::vector<std::pair<int32_t, std::string>>& fields) {
  std::string bytes;
  const size_t n = std::min<size_t>(format.size(), 0xFFFF);
  bytes.push_back(static_cast<char>(n & 0xFF));
  bytes.push_back(static_cast<char>(n >> 8));
  bytes += format.substr(0, n);
  bytes.push_back(static_cast<char>((mfn - 1) & 0xFF));
  for (const auto& [tag, text] : fields) {
    const size_t length = std::min<size_t>(text.size(), 300);
    for (int v : {tag, static_cast<int>(length)}) {
      bytes.push_back(static_cast<char>(v & 0xFF));
      bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    bytes += text.substr(0, length);
  }
  return bytes;
}

inline std::vector<Seed> FormatSeeds(const std::string& testdata) {
  namespace fs = std::filesystem;
  std::vector<Seed> seeds;
  const std::vector<std::pair<int32_t, std::string>> small = {
      {10, "^aSmith^bJohn^xJr"}, {10, "^aDoe^bJane"}, {20, "12"}, {245, "10^aA title^bsub^cresp"}};
  const char* const constructs[] = {
      "v10^a,v10^b*1.2,v10[2],v10[1..LAST],v245^*",
      "'lit',\"cond\"v10\"suf\",|rep|+v10+|, |,`back`",
      "(v10^a+|; |/),#,%,x3,c20,mhl,v10,mhu,v10,mdl,v245,mpu,v10",
      "if p(v10) and not a(v20) or v20:'1' then 'y' else 'n' fi",
      "select nocc(v10) case 2: 'two' elsecase 'other' endsel,d20|d|,n30|n|",
      ("mfn,mfn(3),f(val(v20)*2,1,0),s(v10,'-'),mid(v10,2,3),left(v10,2),right(v10,2),f(instr(v10,'o'),1,0),"
       "replace(v10,'^','*'),f(size(v10),1,0),(f(iocc,1,0)),getenv('X')"),
      "e1:=0,while e1<5 (e1:=e1+1,s1:=s(s1,'x'),if e1=4 then break fi),s1,f(e1,1,0)",
      "proc('d10a30|new|<40>x</40>'),v30,v40,v10",
      "ref(1,v10),l('X'),npost('Y'),@x.pft",
  };
  for (const char* format : constructs) {
    seeds.push_back({"construct-" + std::to_string(seeds.size() + 1), PackFormatInput(format, 1, small)});
  }
  const std::string bases = testdata + "/../bases";
  for (const char* name : {"biblo", "marc", "users"}) {
    std::vector<std::pair<int32_t, std::string>> fields;
    const std::string folder = bases + "/" + name + "/data";
    if (!fs::exists(folder + "/" + name + ".mst")) continue;
    auto db = std::make_unique<DatabaseHandle>();
    ResetDatabaseHandle(*db);
    OpenDatabase(MakeText(folder + "/"), MakeText(name), *db);
    RecordWindows windows;
    OpenRecordWindows(*db, &windows);
    WholeRecord record;
    ReadWholeRecord(1, false, *db, windows, &record);
    for (const WholeField& f : record.fields) {
      fields.emplace_back(f.tag, std::string(reinterpret_cast<const char*>(f.bytes), static_cast<size_t>(f.length)));
    }
    CloseDatabase(*db);
    std::vector<std::string> files;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(bases + "/" + name + "/pfts", ignored)) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      std::string seed_name = file.substr(bases.size() + 1);
      std::replace(seed_name.begin(), seed_name.end(), '/', '-');
      seeds.push_back({seed_name,
                       PackFormatInput(ReadWholeFile(file), 1, fields)});
    }
  }
  return seeds;
}

// The select tables and tables of the test bases, with records shaped like theirs; and small
// tables that reach each technique, prefixes, modes and conditions.
inline std::vector<Seed> SelectTableSeeds(const std::string& testdata) {
  std::vector<Seed> seeds;
  const std::string records =
      SelectRecord({{1, "Machado de Assis"}, {245, "10^aDom Casmurro^cMachado"}, {650, "#4^aBrasil^zRio"},
                    {650, "#4^aLiteratura"}, {100, "1#^aAssis, Machado de"}}) +
      SelectRecord({{245, "^aO \"alienista\"^b< 100=Cien >"}, {3006, "a"}, {10, "Reyes^bJosefa"}}) + SelectRecord({});
  const std::string bases = testdata + "/../bases/";
  for (const char* base : {"marc", "biblo", "users"}) {
    const std::string dir = bases + base + "/data/" + base;
    std::string fst = ReadWholeFile(dir + ".fst");
    if (fst.size() > 3000) fst.resize(3000);
    seeds.push_back({std::string("base-") + base,
                     PackSelectInput(fst, ReadWholeFile(bases + "isisuc.tab"), ReadWholeFile(bases + "isisac.tab"),
                                     ReadWholeFile(dir + ".stw"), records)});
  }
  const char* const small[] = {
      "245 4 mpu,(v245^a|%|/)\n650 8 mpu,'|TW_|'(v650^a|%|/)\n",
      "1 0 v1\n245 5 '/TI_/',mhu,v245\n650 1 (v650/)\n",
      "245 2 v245\n245 3 '/',v245^a,'/'\n245 6 '#K_#<'v245^a'>'\n245 7 '*P*/'v245^a'/'\n",
      "3006 0 mpu,if v3006='a' then 'BK' else 'SE' fi\n999 0 'N:',f(mfn,1,0)\n",
  };
  int n = 0;
  for (const char* fst : small) seeds.push_back({"small-" + std::to_string(++n), PackSelectInput(fst, "", "", "de\nthe\n", records)});
  return seeds;
}

inline std::vector<Seed> NamedSeeds(const std::vector<std::pair<std::string, std::string>>& made) {
  std::vector<Seed> seeds;
  for (const auto& [name, bytes] : made) seeds.push_back(Seed{name, bytes});
  return seeds;
}

inline std::vector<Seed> SeedsOf(const std::string& target, const std::string& testdata) {
  if (target == "database" || target == "display" || target == "dump") return DatabaseSeeds(testdata);
  if (target == "ffi") return FfiSeeds(testdata);
  if (target == "colours") return ColourSeeds();
  if (target == "edit_field") return EditFieldSeeds();
  if (target == "browse") return BrowseSeeds();
  if (target == "index") return IndexSeeds(testdata);
  if (target == "search") return SearchSeeds();
  if (target == "iso2709") return NamedSeeds(Iso2709Seeds());
  if (target == "code_page") return NamedSeeds(CodePageSeeds());
  if (target == "format") return FormatSeeds(testdata);
  if (target == "query") return QuerySeeds();
  if (target == "select_table") return SelectTableSeeds(testdata);
  return {};
}

}  // namespace fuzz
