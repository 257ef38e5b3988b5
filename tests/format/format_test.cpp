// The formatting language, construct by construct: a table of (format, record, text) cases
// taken from the language's definitions, then its errors and its limits.
#include "format/format.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<int32_t, std::string>>;

struct Case {
  const char* format;
  Fields record;
  const char* expected;
};

// Runs `format` on a record of `fields` (MFN 7); the text, or "ERROR: " and the message.
std::string Run(const std::string& format, const Fields& fields, int32_t mfn = 7) {
  CompiledFormat compiled;
  FormatError error;
  FormatPlace place;
  if (!CompileFormat(format, place, &compiled, &error)) return "ERROR: " + DescribeFormatError(error);
  // Each field in a heap block of its own length, so that the sanitizer build sees a read
  // past a field's end (a short std::string keeps its bytes inside itself).
  std::vector<FormatField> view;
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  for (const auto& [tag, text] : fields) {
    blocks.push_back(std::make_unique<uint8_t[]>(text.size()));
    std::memcpy(blocks.back().get(), text.data(), text.size());
    view.push_back(FormatField{tag, blocks.back().get(), static_cast<int32_t>(text.size())});
  }
  FormatRecord record;
  record.mfn = mfn;
  record.fields = view.data();
  record.count = static_cast<int32_t>(view.size());
  FormatRun run;
  std::string out;
  if (!RunFormat(compiled, record, &run, &out, &error)) return out + "ERROR: " + DescribeFormatError(error);
  return out;
}

void RunTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.format, c.record), c.expected) << "format: " << c.format;
  }
}

const Fields kName = {{10, "^aSmith^bJohn^xJr"}};
const Fields kThree = {{10, "a"}, {20, "x"}, {10, "b"}, {10, "c"}};

TEST(FormatLanguage, FieldSelectors) {
  RunTable({
      {"v10", {{10, "abc"}}, "abc"},
      {"V10", {{10, "abc"}}, "abc"},
      {"v11", {{10, "abc"}}, ""},
      {"v10^a", kName, "Smith"},
      {"v10^B", kName, "John"},
      {"v10^c", kName, ""},
      {"v10^*", kName, "Smith"},
      {"v10^*", {{10, "lead^aX"}}, "lead"},
      {"v10^a", {{10, "lead^aX^ay"}}, "X"},
      {"v10*2", {{10, "abcdef"}}, "cdef"},
      {"v10.3", {{10, "abcdef"}}, "abc"},
      {"v10*1.2", {{10, "abcdef"}}, "bc"},
      {"v10*9", {{10, "abcdef"}}, ""},
      {"v10^b*1.2", {{10, "^aXY^bZWVU"}}, "WV"},
      {"v10", kThree, "abc"},
      {"v10[2]", kThree, "b"},
      {"v10[2..3]", kThree, "bc"},
      {"v10[2..]", kThree, "bc"},
      {"v10[LAST]", kThree, "c"},
      {"v10[4]", kThree, ""},
      {"v10(3,0)", {{10, "abc"}}, "   abc"},
  });
}

// Fields of sixteen bytes and more are searched sixteen at a time, the last few as the sixteen
// that end the field: marks on either side of each border, at the very end, and doubled.
TEST(FormatLanguage, SubfieldsOfLongFields) {
  const Fields kLong = {{245, "10^aportuguesa de movimento^cpagina ciencia^d"}};
  RunTable({
      {"v245^a", kLong, "portuguesa de movimento"},
      {"v245^C", kLong, "pagina ciencia"},
      {"v245^d", kLong, ""},
      {"v245^e", kLong, ""},
      {"v245^c*7.3", kLong, "cie"},
      {"v10^b", {{10, "0123456789abcd^b"}}, ""},
      {"v10^b", {{10, "0123456789abcde^b"}}, ""},
      {"v10^b", {{10, "0123456789abcdef^bX"}}, "X"},
      {"v10^b", {{10, "0123456789abcd^bXYZ^c"}}, "XYZ"},
      {"v10^c", {{10, "0123456789abcdef0123456789abc^cZ"}}, "Z"},
      {"v10^c", {{10, "0123456789abcdef012345678^cZY^"}}, "ZY"},
      {"v10^b", {{10, "^^b0123456789abcdef^b-^b--^"}}, "0123456789abcdef"},
      {"v10^^", {{10, "0123456789abcdef^^b0123"}}, "b0123"},
      {"v10^^", {{10, "0123456789abcdef^^xy^z"}}, "xy"},
      {"mhl,v10", {{10, "^aSmith, J.^bdata mode and heading <long=short> text^cEnd"}},
       "Smith, J., data mode and heading long text, End"},
  });
}

// Fields shorter than sixteen bytes are read as two overlapping loads of eight (or four)
// bytes: a mark at every place of every such length, and marks on either side of the overlap.
TEST(FormatLanguage, SubfieldsOfShortFields) {
  for (size_t n = 2; n < 16; ++n) {
    for (size_t k = 0; k + 2 <= n; ++k) {
      const std::string text = std::string(k, 'a') + "^b" + std::string(n - k - 2, 'c');
      EXPECT_EQ(::Run("v10^b", {{10, text}}), std::string(n - k - 2, 'c')) << text;
      EXPECT_EQ(::Run("v10^B", {{10, text}}), std::string(n - k - 2, 'c')) << text;
      EXPECT_EQ(::Run("v10^c", {{10, text}}), "") << text;
    }
  }
  RunTable({
      {"v10^b", {{10, "^bX"}}, "X"},
      {"v10^a", {{10, "^^a"}}, ""},
      {"v10^c", {{10, "^aAA^cC^"}}, "C"},
      {"v10^c", {{10, "xxxxx^cYY^zz"}}, "YY"},
      {"v10^c", {{10, "xxxxxxx^cYYYYY^"}}, "YYYYY"},
      {"v10^d", {{10, "0123456^c89^DEF"}}, "EF"},
      {"v10^C", {{10, "0123^c^d"}}, ""},
      {"v10^*", {{10, "^a0123456789"}}, "0123456789"},
      {"mhl,v10", {{10, "ab<c=d>e"}}, "abce"},
      {"mhl,v10", {{10, "^aX^bY<lo=s>Z"}}, "X, YloZ"},
      {"mhl,v10", {{10, "x=y>z"}}, "x=y>z"},
      {"mhl,v10", {{10, "abcdefghijklmn<"}}, "abcdefghijklmn"},
      {"mdu,v10", {{10, "abcdefg^hijk"}}, "ABCDEFG, IJK"},
  });
}

TEST(FormatLanguage, Literals) {
  RunTable({
      {"'x'v10", {{10, "a"}}, "xa"},
      {"'x'v10", {}, "x"},
      {"`it's \"so\"`", {}, "it's \"so\""},
      {"\"T: \"v10", {{10, "a"}}, "T: a"},
      {"\"T: \"v10", {}, ""},
      {"v10\" (end)\"", kThree, "abc (end)"},
      {"\"<\"v10\">\"", {}, ""},
      {"|; |v10", kThree, "; a; b; c"},
      {"|; |+v10", kThree, "a; b; c"},
      {"v10|; |", kThree, "a; b; c; "},
      {"v10+|; |", kThree, "a; b; c"},
      {"\"[\"|, |+v10+|!|\"]\"", kThree, "[a!, b!, c]"},
      {"\"x\",'y'", {}, "y"},
      {"\"<b>\",v20,\"</b>\"d20", kThree, "<b>x</b>"},
      {"\"<b>\",v99,\"</b>\"d99,'.'", kThree, "."},
      {"\"[\", |; |+, v10", kThree, "[a; b; c"},
      {"\"has 10\"d10", kThree, "has 10"},
      {"d10\"has 10\"", kThree, "has 10"},
      {"(\"first \"d10,v10)", kThree, "first abc"},
      {"d11\"has 11\"", kThree, ""},
      {"n11\"no 11\"", kThree, "no 11"},
      {"n10\"no 10\"", kThree, ""},
      {"'a'/* a comment */'b'", {}, "ab"},
  });
}

TEST(FormatLanguage, GroupsAndLayout) {
  RunTable({
      {"(v10/)", kThree, "a\nb\nc\n"},
      {"(v10,'-',v20/)", kThree, "a-x\nb-\nc-\n"},
      {"(v10+|, |)", kThree, "a, b, c"},
      {"(|<|v10|>|)", kThree, "<a><b><c>"},
      {"(\"[\"v10\"]\")", kThree, "[abc]"},
      {"('k',v99)", kThree, "k"},
      {"(v10^a/)", {{10, "^aA^bB"}, {10, "^bC"}, {10, "^aD"}}, "A\nD\n"},
      {"'a'/'b'", {}, "a\nb"},
      {"'a'//'b'", {}, "a\nb"},
      {"/'a'", {}, "a"},
      {"'a'##'b'", {}, "a\n\nb"},
      {"'a'###%'b'", {}, "a\nb"},
      {"'a'x3'b'", {}, "a   b"},
      {"'ab'c5'x'", {}, "ab  x"},
      {"'abcdef'c3'x'", {}, "abcdef\n  x"},
  });
}

TEST(FormatLanguage, Modes) {
  RunTable({
      {"v10", kName, "^aSmith^bJohn^xJr"},
      {"mpu,v10", kName, "^ASMITH^BJOHN^XJR"},
      {"mhl,v10", kName, "Smith, John. Jr"},
      {"mhu,v10", kName, "SMITH, JOHN. JR"},
      {"mdl,v10", kName, "Smith, John. Jr"},
      {"mdu,v10", kName, "SMITH, JOHN. JR"},
      {"mhl,v10", {{10, "A^aB^cC^dD^iE^jF"}}, "A; B, C, D, E. F"},
      {"mhl,v10", {{10, "<The> title <100=Cien>"}}, "The title 100"},
      {"mhu,'lit',v10", {{10, "a"}}, "litA"},
      {"mhl,v10,mpl,v10", {{10, "^ax^by"}}, "x, y^ax^by"},
      {"mhl,v10*3", {{10, "^aab^bc"}}, "b, c"},
  });
}

TEST(FormatLanguage, Conditions) {
  RunTable({
      {"if p(v10) then 'y' else 'n' fi", kThree, "y"},
      {"if p(v11) then 'y' else 'n' fi", kThree, "n"},
      {"if a(v11) then 'y' fi", kThree, "y"},
      {"if p(v10^z) then 'y' else 'n' fi", kName, "n"},
      {"if v20='x' then 'eq' fi", kThree, "eq"},
      {"if v20='X' then 'eq' else 'ne' fi", kThree, "ne"},
      {"if v10:'mit' then 'in' fi", kName, "in"},
      {"if v10:'MIT' then 'in' fi", kName, "in"},
      {"if v10:'zz' then 'in' else 'out' fi", kName, "out"},
      {"if v20<>'x' then 'ne' else 'eq' fi", kThree, "eq"},
      {"if v20<'y' then 'lt' fi", kThree, "lt"},
      {"if v20>='x' and v20<='x' then 'both' fi", kThree, "both"},
      {"if v20='q' or v20='x' then 'one' fi", kThree, "one"},
      {"if not p(v11) then 'not' fi", kThree, "not"},
      {"if (p(v11) or p(v10)) and not a(v20) then 'ok' fi", kThree, "ok"},
      {"if val(v10)>5 then 'big' else 'small' fi", {{10, "12"}}, "big"},
      {"if val(v10)>5 then 'big' else 'small' fi", {{10, "4"}}, "small"},
      {"if mfn=7 then 'seven' fi", {}, "seven"},
      {"mpu,if v20='x' then 'raw' fi", kThree, "raw"},
      {"(if v10='b' then 'B' else v10 fi)", kThree, "aBc"},
      {"if p(v10) then if p(v20) then 'both' fi fi", kThree, "both"},
      // Any occurrence with the subfield makes it present, not only the first.
      {"if p(v10^b) then 'y' else 'n' fi", {{10, "^aA"}, {10, ""}, {10, "^bB"}}, "y"},
      {"if p(v10^c) then 'y' else 'n' fi", {{10, "^aA"}, {10, "^bB"}}, "n"},
      {"if nocc(v10)>2 then 'many' fi,if nocc(v10)=3 then '3' fi,if nocc(v11)<1 then 'none' fi", kThree,
       "many3none"},
  });
}

TEST(FormatLanguage, Select) {
  RunTable({
      {"select v20 case 'x': 'X' case 'y': 'Y' elsecase 'other' endsel", kThree, "X"},
      {"select v20 case 'q': 'Q' elsecase 'other' endsel", kThree, "other"},
      {"select nocc(v10) case 1: 'one' case 3: 'three' endsel", kThree, "three"},
      {"select nocc(v10) case 1: 'one' endsel,'.'", kThree, "."},
      {"mhu,select v20 case 'x': 'as stored' case 'X': 'upper' endsel", kThree, "as stored"},
  });
}

TEST(FormatLanguage, Functions) {
  RunTable({
      {"mfn", {}, "000007"},
      {"mfn(3)", {}, "007"},
      {"mfn(1)", {}, "7"},
      {"f(mfn,1,0)", {}, "7"},
      {"f(3.25,1,2)", {}, "3.25"},
      {"f(3.25,6,1)", {}, "   3.2"},
      // Whole numbers, written without printf, as printf writes them.
      {"f(0-5,8,2),'|',f(0-5,1,0),'|',f(12345,3,0),'|',f(7,4,0),'|',f(0,1,3)", {}, "   -5.00|-5|12345|   7|0.000"},
      {"f(1000000000000000,1,0),'|',f(0-0.5,1,0),'|',f(2.5,1,0)", {}, "1000000000000000|-0|2"},
      {"mfn(8),'|',mfn(25)", {}, "00000007|0000000000000000000000007"},
      {"e1:=0-42,s(e1),'|',e2:=0-1/3,s(e2)", {}, "-42|-0.333333"},
      {"f(2,1,0),'|',f(val('x 12 y'),1,0)", {}, "2|12"},
      {"f(val(v10)+1,1,0)", {{10, "41"}}, "42"},
      {"f(nocc(v10),1,0)", kThree, "3"},
      {"(f(iocc,1,0),v10/)", kThree, "1a\n2b\n3c\n"},
      {"(if occ=1 then 'first ' fi,v10,' ')", kThree, "first a b c "},
      {"s(v10,'-',v20)", kThree, "abc-x"},
      {"mid('abcdef',2,3)", {}, "bcd"},
      {"mid('abcdef',5,9)", {}, "ef"},
      {"mid('abcdef',0,2)", {}, "ab"},
      {"left(v10,2)", {{10, "abcdef"}}, "ab"},
      {"right(v10,2)", {{10, "abcdef"}}, "ef"},
      {"right(v10,9)", {{10, "abcdef"}}, "abcdef"},
      {"f(instr(v10,'cd'),1,0)", {{10, "abcdef"}}, "3"},
      {"f(instr(v10,'x'),1,0)", {{10, "abcdef"}}, "0"},
      {"replace(v10,'a','o')", {{10, "banana"}}, "bonono"},
      {"replace(v10,'an','')", {{10, "banana"}}, "ba"},
      {"f(size(v10),1,0)", {{10, "abcdef"}}, "6"},
      {"f(size(v10^a),1,0)", kName, "5"},
      {"'[',getenv('HOME'),']'", {}, "[]"},
  });
}

// The compiler writes f(mfn,W,D) with constant W and D, and a group of one selector of its
// one tag, as statements of their own: each must write what the general statement writes
// (made here by a format that differs only where the compiler cannot tell the shape), on
// records where the field is absent, once, many times, empty in some occurrences.
TEST(FormatLanguage, TheCompilersOwnStatementsWriteWhatTheGeneralOnesWrite) {
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"f(mfn,1,0)", "f(mfn+0,1,0)"},
      {"f(mfn,6,2),'|',f(mfn,0,3),'|',f(mfn,300,40)", "f(mfn+0,6,2),'|',f(mfn+0,0,3),'|',f(mfn+0,300,40)"},
      {"f(mfn,0-4,0),f(mfn,2.7,1.9)", "f(mfn+0,0-4,0),f(mfn+0,2.7,1.9)"},
      {"(v10+|, |)", "(v10+|, |,'')"},
      {"(\" [\"v10^a\"]\")", "(\" [\"v10^a\"]\",'')"},
      {"(|<|+v10|>|/)", "(|<|+v10|>|/,'')"},
      {"(v10*1.2+|; |)", "(v10*1.2+|; |,'')"},
      {"mhu,(v10^b)", "mhu,(v10^b,'')"},
      {"(f(iocc,1,0),(v10),'.')", "(f(iocc,1,0),(v10,''),'.')"},
      {"(v20)(v10)", "(v20,'')(v10,'')"},
  };
  const std::vector<Fields> records = {
      {},
      {{10, "^aone^btwo"}},
      {{10, "^aA^bB"}, {20, "x"}, {10, ""}, {10, "^bC"}, {10, "^aD^bE"}},
      {{10, "a"}, {10, "b"}, {10, "c"}},
  };
  for (const auto& [special, general] : pairs) {
    for (size_t r = 0; r < records.size(); ++r) {
      EXPECT_EQ(::Run(special, records[r], 12345), ::Run(general, records[r], 12345)) << special << " on record " << r;
    }
  }
  RunTable({
      {"f(mfn,6,2)", {}, "  7.00"},
      {"(\"[\"v10\"]\"+|-|)", kThree, "[a-b-c]"},
      {"(v10+|, |)", {{10, "a"}, {10, ""}, {10, "c"}}, "a, c"},
  });
}

// A group takes a step for each turn and one for each occurrence it writes, so that a record
// past the step limit ends at the same byte however the group is compiled.
TEST(FormatLanguage, AGroupsStepsEndItAtTheLimit) {
  CompiledFormat compiled;
  FormatError error;
  ASSERT_TRUE(CompileFormat("(v10+|, |)", FormatPlace{}, &compiled, &error));
  const uint8_t bytes[] = {'a', 'b', 'c', 'd'};
  const FormatField fields[] = {{10, bytes, 1}, {10, bytes + 1, 1}, {10, bytes + 2, 1}, {10, bytes + 3, 1}};
  FormatRecord record;
  record.fields = fields;
  record.count = 4;
  FormatRun run;
  run.step_limit = 5;  // the group, then a turn and an occurrence twice
  std::string out;
  EXPECT_FALSE(RunFormat(compiled, record, &run, &out, &error));
  EXPECT_EQ(out, "a, b, ");
  EXPECT_NE(error.message.find("steps"), std::string::npos) << error.message;
}

TEST(FormatLanguage, VariablesAndLoops) {
  RunTable({
      {"e1:=3,f(e1*2,1,0)", {}, "6"},
      {"e1:=10,e2:=e1/4,f(e2,1,2)", {}, "2.50"},
      {"s1:=(v10+|,|),s1,'/',s1", kThree, "a,b,c/a,b,c"},
      {"s2:=mid(v10,2,2),s2", {{10, "abcdef"}}, "bc"},
      {"if s1='' then 'empty' fi", {}, "empty"},
      {"e1:=0,while e1<3 (e1:=e1+1,f(e1,1,0))", {}, "123"},
      {"e1:=0,while e1<10 (e1:=e1+1,if e1=4 then break fi,f(e1,1,0))", {}, "123"},
      {"(if iocc=2 then break fi,v10)", kThree, "a"},
      {"'a',break,'b'", {}, "a"},
      // A break inside a condition's text: the chosen list's first statement still runs.
      {"if s(break)='' then 'x','y' fi,'z'", {}, "x"},
      {"('a',if s(break)='' then 'x',('g'),'y' fi,'q'),'z'", {}, "axz"},
      {"if s(break)='' then ('g'),'y' fi,'z'", {}, "gyz"},
  });
}

TEST(FormatLanguage, ProcChangesTheRecordInMemory) {
  RunTable({
      {"proc('a20|new|'),(v20/)", kThree, "x\nnew\n"},
      {"proc('d10'),v10,v20", kThree, "x"},
      {"proc('d*'),v10,v20,'.'", kThree, "."},
      {"proc('<30>one</30><30>two</30>'),(v30+|,|)", kThree, "one,two"},
      {"proc('d10a10#z#'),v10", kThree, "z"},
      {"proc('<1650>',mhl,v10,'</1650>'),v1650", kName, "Smith, John. Jr"},
      {"proc('q1'),'after'", {}, "ERROR: MFN 7: proc: unsupported command 'q' at byte 1"},
  });
}

// A select table's formats run one after another on each record, the record's index of its
// fields made once for them all: each format of the set gives what it gives compiled alone,
// whatever tags the others name, after a format whose proc changed the fields, and on the next
// record held in the same array (the caller says "same record" only within a record).
TEST(FormatLanguage, ASetOfFormatsSharesTheIndexOfARecordsFields) {
  const std::vector<std::string_view> sources = {
      "v10,'|',v20", "proc('d10a10#z#a30#p#'),v10,v30", "v10[2],v20,(v40+|;|)", "(v10/),v30", "v99,v40,v20"};
  std::vector<CompiledFormat> set;
  size_t failed = 99;
  FormatError error;
  ASSERT_TRUE(CompileFormatSet(sources, FormatPlace{}, &set, &failed, &error)) << DescribeFormatError(error);
  ASSERT_EQ(set.size(), sources.size());
  // Two records of as many fields, one after the other in the same array.
  const Fields records[] = {{{10, "a"}, {20, "x"}, {10, "b"}, {40, "m"}, {40, "n"}},
                            {{40, "q"}, {10, "c"}, {99, "w"}, {20, "y"}, {30, "o"}}};
  std::vector<FormatField> view(5);
  FormatRun run;
  for (const Fields& fields : records) {
    for (size_t f = 0; f < fields.size(); ++f) {
      view[f] = FormatField{fields[f].first, reinterpret_cast<const uint8_t*>(fields[f].second.data()),
                            static_cast<int32_t>(fields[f].second.size())};
    }
    const FormatRecord record{7, true, view.data(), static_cast<int32_t>(view.size())};
    for (size_t i = 0; i < set.size(); ++i) {
      std::string out;
      run.same_record = i > 0;
      ASSERT_TRUE(RunFormat(set[i], record, &run, &out, &error)) << DescribeFormatError(error);
      EXPECT_EQ(out, ::Run(std::string(sources[i]), fields)) << "format: " << sources[i];
    }
  }
  EXPECT_FALSE(CompileFormatSet({"v1", "v2,'x", "v3"}, FormatPlace{}, &set, &failed, &error));
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(error.message, "a literal opened with ' is not closed");
}

TEST(FormatLanguage, UnsupportedConstructsAreNamed) {
  RunTable({
      {"lw(60),v10", {}, "ERROR: <format>:1:1: unsupported construct: lw"},
      {"v10,cat('x')", {}, "ERROR: <format>:1:5: unsupported construct: cat"},
      {"'a',\nzork", {}, "ERROR: <format>:2:1: unsupported construct: zork"},
      {"date(zzz)", {}, "ERROR: <format>:1:1: unsupported construct: date(zzz)"},
  });
}

TEST(FormatLanguage, ParseErrorsGiveLineAndColumn) {
  RunTable({
      {"'abc", {}, "ERROR: <format>:1:1: a literal opened with ' is not closed"},
      {"v10,\n  if p(v10) then 'x'", {}, "ERROR: <format>:2:3: if without its fi"},
      {"(v10", {}, "ERROR: <format>:1:5: expected ')' to close a repeatable group"},
      {"if p(v10) 'x' fi", {}, "ERROR: <format>:1:11: expected 'then'"},
      {"v10)", {}, "ERROR: <format>:1:4: unexpected ')'"},
      {"mid(v10,1)", {}, "ERROR: <format>:1:10: expected ',' in mid"},
      {"e1:='a'", {}, "ERROR: <format>:1:1: a number variable takes a number"},
  });
}

TEST(FormatLanguage, RunTimeErrorsNameTheRecordAndTheNextRecordRuns) {
  CompiledFormat compiled;
  FormatError error;
  ASSERT_TRUE(CompileFormat("if v1='loop' then while 1=1 ('') fi,v2", FormatPlace{}, &compiled, &error));
  std::string one = "loop", two = "two";
  FormatField looping[] = {{1, reinterpret_cast<const uint8_t*>(one.data()), 4}};
  FormatField plain[] = {{2, reinterpret_cast<const uint8_t*>(two.data()), 3}};
  FormatRun run;
  std::string out;
  FormatRecord record{12, true, looping, 1};
  EXPECT_FALSE(RunFormat(compiled, record, &run, &out, &error));
  EXPECT_EQ(error.mfn, 12);
  EXPECT_NE(error.message.find("steps"), std::string::npos) << error.message;
  out.clear();
  FormatRecord next{13, true, plain, 1};
  EXPECT_TRUE(RunFormat(compiled, next, &run, &out, &error));
  EXPECT_EQ(out, "two");
}

// An indentation as large as a format may write (a thousand million blanks) ends the record at the
// text's limit without first making a text of that size: run in a child whose data may not
// grow by more than 256 MiB, the record fails with the limit's message instead of the child
// failing to allocate. (The address sanitizer's own mappings do not fit such a limit.)
TEST(FormatLanguage, AHugeIndentationIsBoundedBeforeItIsWritten) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's mappings do not fit a data limit";
#else
  CompiledFormat compiled;
  FormatError error;
  ASSERT_TRUE(CompileFormat("v1(1000000000), v1(1000000000,4)", FormatPlace{}, &compiled, &error)) << error.message;
  std::string one = "text";
  FormatField fields[] = {{1, reinterpret_cast<const uint8_t*>(one.data()), 4}};
  FormatRecord record{1, true, fields, 1};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_DATA, &limit);
    // What the child holds now, read from its status, and 256 MiB more.
    FILE* status = fopen("/proc/self/status", "r");
    long data_kib = 0;
    char line[256];
    while (status != nullptr && fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "VmData:", 7) == 0) data_kib = std::strtol(line + 7, nullptr, 10);
    }
    if (status != nullptr) fclose(status);
    limit.rlim_cur = static_cast<rlim_t>(data_kib + (256 << 10)) << 10;
    if (data_kib == 0 || setrlimit(RLIMIT_DATA, &limit) != 0) _exit(3);
    FormatRun run;
    std::string out;
    FormatError failed;
    bool ok = true;
    try {
      ok = RunFormat(compiled, record, &run, &out, &failed);
    } catch (...) {
      _exit(2);  // the allocation failed: the text was made before its limit was looked at
    }
    _exit(!ok && failed.message.find("longer than the limit") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(FormatLanguage, OutputAndNestingAreBounded) {
  // Output past its limit ends the record with an error, and what was written stays cut at it.
  CompiledFormat compiled;
  FormatError error;
  ASSERT_TRUE(CompileFormat("while 1=1 ('0123456789abcdef')", FormatPlace{}, &compiled, &error));
  FormatRun run;
  std::string out;
  FormatRecord record;
  EXPECT_FALSE(RunFormat(compiled, record, &run, &out, &error));
  EXPECT_NE(error.message.find("longer than the limit"), std::string::npos) << error.message;
  EXPECT_LE(out.size(), static_cast<size_t>(kMaxFormatOutputBytes));
  // A loop that copies a large text again and again ends at the bound of bytes written, and
  // a search of a large text for a near miss takes linear time.
  ASSERT_TRUE(CompileFormat("s1:=replace(s(x1000),' ','aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'),"
                            "while 1=1 (s2:=s(s1,s1),if s2:s(s1,'b') then 'found' fi)",
                            FormatPlace{}, &compiled, &error));
  out.clear();
  EXPECT_FALSE(RunFormat(compiled, record, &run, &out, &error));
  EXPECT_NE(error.message.find("wrote more than the limit"), std::string::npos) << error.message;
  // Deep nesting is a parse error, not a deep recursion.
  std::string deep(100000, '(');
  EXPECT_FALSE(CompileFormat(deep, FormatPlace{}, &compiled, &error));
  EXPECT_NE(error.message.find("nests deeper"), std::string::npos) << error.message;
  std::string nots = "if " + std::string(0, ' ');
  for (int i = 0; i < 50000; ++i) nots += "not ";
  nots += "p(v1) then 'x' fi";
  EXPECT_FALSE(CompileFormat(nots, FormatPlace{}, &compiled, &error));
  EXPECT_NE(error.message.find("nests deeper"), std::string::npos) << error.message;
}

}  // namespace
