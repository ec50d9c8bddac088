// Reading values as C++ types, lookups by path, building sets in code, and
// writing sets back as text that reads to an equal set.
#include "fhiclcpp/ParameterSet.h"
#include "fhiclcpp/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fhicl::ParameterSet;

// Streams one value as text for comparison with the expected strings in the case table.
template <class T>
std::string show(T const& v) {
  std::ostringstream os;
  // The 8-bit types are character types to a stream, so without the cast 42 would print as "*"
  // instead of digits.
  if constexpr (std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::uint8_t>) {
    os << static_cast<int>(v);
  } else {
    os << v;
  }
  return os.str();
}

template <class T>
std::string show(std::vector<T> const& v) {
  std::string out;
  for (auto const& x : v) out += (out.empty() ? "" : ",") + show(x);
  return out;
}

// Fixes the type at compile time, so that readAs can pick an instantiation from a name known only
// at run time.
template <class T>
std::string read(ParameterSet const& p, std::string const& key) {
  return show(p.get<T>(key));
}

// The value at key read as the named type, shown as text.
std::string readAs(ParameterSet const& p, std::string const& key, std::string const& type) {
  if (type == "string") return read<std::string>(p, key);
  if (type == "bool") return read<bool>(p, key);
  if (type == "int8") return read<std::int8_t>(p, key);
  if (type == "uint8") return read<std::uint8_t>(p, key);
  if (type == "int16") return read<std::int16_t>(p, key);
  if (type == "uint16") return read<std::uint16_t>(p, key);
  if (type == "int32") return read<std::int32_t>(p, key);
  if (type == "uint32") return read<std::uint32_t>(p, key);
  if (type == "int64") return read<std::int64_t>(p, key);
  if (type == "uint64") return read<std::uint64_t>(p, key);
  if (type == "float") return read<float>(p, key);
  if (type == "double") return read<double>(p, key);
  if (type == "vector<int>") return read<std::vector<int>>(p, key);
  if (type == "vector<string>") return read<std::vector<std::string>>(p, key);
  // Each row gets its own brackets, which keeps an empty row visible: [[1, 2.5], []] shows as
  // "[1,2.5][]".
  if (type == "vector<vector<float>>") {
    std::string out;
    for (auto const& row : p.get<std::vector<std::vector<float>>>(key))
      out += "[" + show(row) + "]";
    return out;
  }
  // Deliberately not a fhicl::exception: the test's catch clause does not take it, so a misspelt
  // type name in a case cannot pass for a refused read.
  throw std::logic_error("no such type in the test: " + type);
}

// One read of a key as a named type, with its outcome; the type must be a name readAs knows.
struct GetCase {
  char const* key;
  char const* type;
  char const* expect;  // the value shown, or "!" and a part of the type error
};

// Reads the same few values as many types, mostly at the edges of their ranges, and checks either
// the converted value or the reason for the refusal.
TEST(FhiclGet, ReadsEachTypeOrRefuses) {
  // The edge values are chosen in pairs: 127 and 128 around the int8 limit, 255 and 256 around
  // uint8, and 2^64-1 and 2^64 around uint64. The value of precise is 2^53+1, which a double
  // cannot hold, so reading it exactly as int64 shows that integers do not pass through floating
  // point.
  ParameterSet const p = ParameterSet::make(R"(
    i: 42  neg: -7  hex: 0x1F  half: 1.5  sci: 1e3  quoted: "12"  word: abc
    i8max: 127  i8over: 128  u8max: 255  u8over: 256  i16min: -32768
    u64max: 18446744073709551615  i64min: -9223372036854775808  past64: 18446744073709551616
    flag: true  qflag: "false"  hugef: 1e300  minf: -inf  nothing: nil
    seq: [1, 2, 3]  mixed: [1, "a", 2.5]  grid: [[1, 2.5], []]  tbl: { x: 1 }
    precise: 9007199254740993
  )");
  // What counts for an integer read is the value, not the spelling: 1e3 reads as 1000 while 1.5 is
  // refused. Quoted text converts when it spells a number or a boolean, and reading a number as a
  // string gives back its spelling, so hex yields "0x1F" and not "31".
  GetCase const cases[] = {
      {"i", "int32", "42"},
      {"i", "double", "42"},
      {"i", "string", "42"},
      {"neg", "int64", "-7"},
      {"neg", "uint32", "!the number -7 cannot be read as uint32 (out of range)"},
      {"hex", "uint16", "31"},
      {"hex", "string", "0x1F"},
      {"half", "double", "1.5"},
      {"half", "float", "1.5"},
      {"half", "int32", "!key \"half\": the number 1.5 cannot be read as int32 (not an integer)"},
      {"sci", "int32", "1000"},
      {"quoted", "int32", "12"},
      {"quoted", "string", "12"},
      {"word", "string", "abc"},
      {"word", "int32", "!the string \"abc\" cannot be read as int32"},
      {"word", "double", "!cannot be read as double"},
      {"i8max", "int8", "127"},
      {"i8over", "int8", "!out of range"},
      {"u8max", "uint8", "255"},
      {"u8over", "uint8", "!out of range"},
      {"i16min", "int16", "-32768"},
      {"i16min", "uint64", "!out of range"},
      {"u64max", "uint64", "18446744073709551615"},
      {"u64max", "int64", "!out of range"},
      {"i64min", "int64", "-9223372036854775808"},
      {"past64", "uint64", "!out of range"},
      {"past64", "double", "1.84467e+19"},
      {"precise", "int64", "9007199254740993"},
      {"flag", "bool", "1"},
      {"flag", "string", "true"},
      {"qflag", "bool", "0"},
      {"i", "bool", "!the number 42 cannot be read as bool"},
      {"hugef", "double", "1e+300"},
      {"hugef", "float", "!out of range"},
      {"minf", "double", "-inf"},
      {"minf", "int64", "!not an integer"},
      {"nothing", "int32", "!key \"nothing\": nil cannot be read as int32"},
      {"nothing", "string", "!nil cannot be read as a string"},
      {"seq", "vector<int>", "1,2,3"},
      {"seq[2]", "int32", "3"},
      {"mixed", "vector<string>", "1,a,2.5"},
      {"mixed", "vector<int>", "!key \"mixed[1]\": the string \"a\" cannot be read as int32"},
      {"grid", "vector<vector<float>>", "[1,2.5][]"},
      {"i", "vector<int>", "!the number 42 cannot be read as a sequence"},
      {"tbl", "int32", "!a table cannot be read as int32"},
      {"tbl.x", "uint8", "1"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " as " + c.type);
    std::string const expect = c.expect;
    try {
      // If a read that should be refused succeeds, this comparison fails too, because the expected
      // text still begins with "!".
      std::string const got = readAs(p, c.key, c.type);
      EXPECT_EQ(expect, got);
    } catch (fhicl::exception const& e) {
      // A refusal is right only for a case marked "!"; for any other, the assertion ends the test
      // and shows the message.
      ASSERT_EQ(expect[0], '!') << e.what();
      EXPECT_EQ(e.categoryCode(), fhicl::type_mismatch) << e.what();
      // substr(1) drops the "!" mark, leaving the fragment to look for in the message.
      EXPECT_NE(std::string(e.what()).find(expect.substr(1)), std::string::npos) << e.what();
    }
  }
}

TEST(FhiclGet, MissingKeysDefaultsAndNestedSetsNameFullPath) {
  ParameterSet const p = ParameterSet::make(R"(
    physics: { producers: { huff: { instance_name: V1720 unset: nil } } }
    paths: [ { a: 1 }, { a: 2 } ]
  )");
  // The extracted set remembers its key, "physics.producers.huff", and the error checked below
  // depends on that.
  ParameterSet const huff = p.get<ParameterSet>("physics.producers.huff");
  EXPECT_EQ(huff.get<std::string>("instance_name"), "V1720");
  EXPECT_EQ(huff.get<std::string>("raw_label", "daq"), "daq");
  EXPECT_EQ(huff.get<int>("unset", 5), 5);  // nil takes the default
  EXPECT_EQ(huff.get<std::vector<float>>("range", {}), std::vector<float>{});
  EXPECT_THROW(huff.get<int>("instance_name", 0), fhicl::exception);  // wrong type is no default

  try {
    huff.get<std::string>("table_file");
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_EQ(e.categoryCode(), fhicl::cant_find);
    // The whole message is compared, so a change to its wording or to the way the context is
    // joined to the key shows up here.
    EXPECT_EQ(std::string(e.what()),
              "fhicl::cant_find: can't find key \"physics.producers.huff.table_file\"");
  }

  auto const paths = p.get<std::vector<ParameterSet>>("paths");
  // Fatal on purpose, since the lines below index the vector.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1].get<int>("a"), 2);
  try {
    // Decoding a sequence gives each element its own indexed context, so a key missing from the
    // second element is reported as "paths[1].b".
    paths[1].get<int>("b");
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_NE(std::string(e.what()).find("\"paths[1].b\""), std::string::npos) << e.what();
  }
  EXPECT_THROW(p.get<std::vector<ParameterSet>>("physics"), fhicl::exception);

  // The starting 7 differs from the stored 1, so the checks can tell an untouched variable from a
  // written one.
  int out = 7;
  EXPECT_FALSE(p.get_if_present("nope", out));
  EXPECT_EQ(out, 7);
  EXPECT_TRUE(p.get_if_present("paths[0].a", out));
  EXPECT_EQ(out, 1);

  try {
    // The empty part between the dots makes the key itself malformed, which is reported as
    // parse_error rather than as a missing key.
    p.get<int>("physics..x");
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_EQ(e.categoryCode(), fhicl::parse_error) << e.what();
  }
}

TEST(FhiclGet, NamesAndKeys) {
  ParameterSet const p = ParameterSet::make("z: 1 services: {} a: [ {b: 1} ] physics: { x: nil }");
  // The names are out of alphabetical order in the text, so a sorted result would fail here.
  EXPECT_EQ(p.get_names(), (std::vector<std::string>{"z", "services", "a", "physics"}));
  // The member a is left out: it is a sequence that holds a table, not a table itself.
  EXPECT_EQ(p.get_pset_names(), (std::vector<std::string>{"services", "physics"}));
  EXPECT_TRUE(p.has_key("physics.x"));
  EXPECT_TRUE(p.has_key("a[0].b"));
  // An index past the end, or a path that runs through a number as in "z.y", counts as absent and
  // does not throw.
  EXPECT_FALSE(p.has_key("a[1]"));
  EXPECT_FALSE(p.has_key("z.y"));
  EXPECT_FALSE(p.is_empty());
  EXPECT_TRUE(p.get<ParameterSet>("services").is_empty());
}

TEST(FhiclPut, BuildsSetsInCode) {
  ParameterSet inner;
  // The value's type is deduced as a character array here, so this also covers storing a string
  // literal.
  inner.put("module_type", "TarnCompression");
  inner.put("use_diffs", true);
  ParameterSet p;
  p.put("physics.producers.huff", inner);
  // Adds to the table already placed at huff. The variable inner stays as it was, so sets[0],
  // stored afterwards, has no bits member. The uint8_t must come out as the number 12, not as a
  // character.
  p.put("physics.producers.huff.bits", std::uint8_t{12});
  p.put("shift", -3);
  p.put("ratio", 0.1f);
  p.put("range", std::vector<double>{0.5, 100});
  p.put("names", std::vector<std::string>{"a", "b"});
  p.put("sets", std::vector<ParameterSet>{inner});

  EXPECT_EQ(p.get<float>("ratio"), 0.1f);
  // The float nearest 0.1 is about 0.1000000015, so widening it to double before storing would
  // make this comparison fail.
  EXPECT_EQ(p.get<double>("ratio"), 0.1);  // stored as written, not as the float's binary value
  EXPECT_EQ(p.get<int>("physics.producers.huff.bits"), 12);
  EXPECT_EQ(p.get<ParameterSet>("sets[0]"), inner);
  EXPECT_EQ(p.to_string(),
            "physics:{producers:{huff:{module_type:\"TarnCompression\" use_diffs:true bits:12}}} "
            "shift:-3 ratio:0.1 range:[0.5,100] names:[\"a\",\"b\"] "
            "sets:[{module_type:\"TarnCompression\" use_diffs:true}]");

  try {
    p.put("shift", 4);
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_EQ(e.categoryCode(), fhicl::cant_insert);
    EXPECT_NE(std::string(e.what()).find("\"shift\" is already defined"), std::string::npos);
  }
  // A number cannot hold members, so the path cannot be reached; the next two lines refuse a NaN
  // value and a key with a space in it.
  EXPECT_THROW(p.put("shift.x", 1), fhicl::exception);
  EXPECT_THROW(p.put("nan", std::nan("")), fhicl::exception);
  EXPECT_THROW(p.put("bad key", 1), fhicl::exception);

  p.put_or_replace("shift", 4);
  EXPECT_EQ(p.get<int>("shift"), 4);
  EXPECT_TRUE(p.erase("names"));
  // The second erase finds nothing and says so by returning false instead of throwing.
  EXPECT_FALSE(p.erase("names"));
  EXPECT_FALSE(p.has_key("names"));
}

// Writes a set holding awkward strings, empty containers, deep nesting and extreme numbers, then
// checks that both text forms read back to an equal set.
TEST(FhiclWrite, IndentedTextReadsBackEqual) {
  ParameterSet p = ParameterSet::make(R"(
    s: "quote\" back\\ nl\n tab\t"  lit: 'a#b//c'  n: nil  e: {}  q: []  h: 0x10  f: -2.5e-3
    i: +inf  deep: { a: [ [1, 2], [], [ { x: [ {} ] } ] ] }  flags: [true, false]
  )");
  p.put("f32", 3.14159f);
  // This maximum does not fit in int64 and the minimum on the next line does not fit in uint64, so
  // neither 64-bit type alone could carry both through the round trip.
  p.put("big", std::numeric_limits<std::uint64_t>::max());
  p.put("small", std::numeric_limits<std::int64_t>::min());
  // The smallest positive double; it must come back as itself, neither refused nor rounded to
  // zero.
  p.put("tiny", 5e-324);

  std::string const text = p.to_indented_string();
  // Shows the layout rule: a sequence of plain values stays on one line, while one that holds
  // nested values puts each element on its own line.
  EXPECT_NE(text.find("deep: {\n  a: [\n    [1, 2],\n    [],\n    [\n      {\n"), std::string::npos)
      << text;
  ParameterSet const again = ParameterSet::make(text);
  EXPECT_EQ(again, p) << text;
  // Equality ignores member order and number spelling, so the text is compared as well: writing
  // the reread set must change nothing.
  EXPECT_EQ(again.to_indented_string(), text);
  EXPECT_EQ(ParameterSet::make(p.to_string()), p);
  EXPECT_EQ(again.get<std::string>("s"), "quote\" back\\ nl\n tab\t");
  EXPECT_EQ(again.get<float>("f32"), 3.14159f);
  EXPECT_EQ(again.get<double>("tiny"), 5e-324);
}

TEST(FhiclCompare, EqualityIgnoresOrderNotKind) {
  EXPECT_EQ(ParameterSet::make("a: 1 b: {c: 2 d: 3}"), ParameterSet::make("b: {d: 3 c: 2} a: 1"));
  // Numbers compare by value, so 0x10 equals 16, and a bare word equals the same word in quotes.
  // The next line shows the limit: 1 and "1" differ, although get would convert between them.
  EXPECT_EQ(ParameterSet::make("a: 0x10 b: x"), ParameterSet::make("a: 16 b: \"x\""));
  EXPECT_NE(ParameterSet::make("a: 1"), ParameterSet::make("a: \"1\""));
  EXPECT_NE(ParameterSet::make("a: [1, 2]"), ParameterSet::make("a: [2, 1]"));
  EXPECT_NE(ParameterSet::make("a: 1"), ParameterSet::make("a: 1 b: 1"));
  EXPECT_NE(ParameterSet::make("a: {}"), ParameterSet::make("a: []"));
}

}  // namespace
