// Reading values as C++ types, lookups by path, building sets in code,
// writing sets back as text that reads to an equal set, and the tables below
// them: members by name, in order, however many are set and erased.
#include "fhiclcpp/ParameterSet.h"
#include "fhiclcpp/Value.h"
#include "fhiclcpp/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using fhicl::ParameterSet;

template <class T>
std::string show(T const& v) {
  std::ostringstream os;
  // Both types are character types to a stream, so 42 would be printed as '*' without the cast.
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

template <class T>
std::string read(ParameterSet const& p, std::string const& key) {
  return show(p.get<T>(key));
}

// The value at key read as the named type, shown as text.
std::string readAs(ParameterSet const& p, std::string const& key, std::string const& type) {
  // The template argument must be fixed at compile time, so the type names in the case table are
  // mapped to it here, which lets the cases stay plain data.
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
  if (type == "complex") return read<std::complex<double>>(p, key);
  if (type == "complex<float>") return read<std::complex<float>>(p, key);
  if (type == "vector<complex>") return read<std::vector<std::complex<double>>>(p, key);
  if (type == "vector<int>") return read<std::vector<int>>(p, key);
  if (type == "vector<string>") return read<std::vector<std::string>>(p, key);
  if (type == "vector<vector<float>>") {
    std::string out;
    // Each row gets its own brackets, so that an empty row still shows: [[1, 2.5], []] gives
    // "[1,2.5][]".
    for (auto const& row : p.get<std::vector<std::vector<float>>>(key))
      out += "[" + show(row) + "]";
    return out;
  }
  // Not a fhicl::exception, so the handler in the case loop does not take a mistyped type name for
  // an expected refusal.
  throw std::logic_error("no such type in the test: " + type);
}

struct GetCase {
  char const* key;
  char const* type;
  char const* expect;  // the value shown, or "!" and a part of the type error
};

TEST(FhiclGet, ReadsEachTypeOrRefuses) {
  // The literal needs the delimiter doc because the text holds )" in the value of zq, which would
  // end a plain R"( literal.
  ParameterSet const p = ParameterSet::make(R"doc(
    i: 42  neg: -7  hex: 0x1F  half: 1.5  sci: 1e3  quoted: "12"  word: abc
    i8max: 127  i8over: 128  u8max: 255  u8over: 256  i16min: -32768
    u64max: 18446744073709551615  i64min: -9223372036854775808  past64: 18446744073709551616
    flag: true  qflag: "false"  hugef: 1e300  minf: -inf  nothing: nil
    seq: [1, 2, 3]  mixed: [1, "a", 2.5]  grid: [[1, 2.5], []]  tbl: { x: 1 }
    precise: 9007199254740993
    z: (5,6)  zforms: (0x10, -1.5e2)  zinf: (-inf,+infinity)  zq: "(1,2)"  zbig: (1e300,0)
    zseq: [(1,2), 3]
  )doc");
  // Many rows sit right at a limit: 127 fits int8 and 128 does not, 255 fits uint8 and 256 does
  // not, and past64 is one more than the largest uint64, yet still reads as a double. The value of
  // precise is 2^53 + 1, which no double can hold, so it comes back intact only if integers are
  // not read by way of double. Numbers read as strings keep their spelling (0x1F), while 1e3 reads
  // as the integer 1000 because its value is integral. A plain 3 among complex numbers reads as
  // (3,0).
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
      {"z", "complex", "(5,6)"},
      {"z", "complex<float>", "(5,6)"},
      {"z", "string", "(5,6)"},
      {"zforms", "complex", "(16,-150)"},
      {"zforms", "string", "(0x10,-1.5e2)"},
      {"zinf", "complex", "(-inf,inf)"},
      {"zq", "complex", "(1,2)"},
      {"zbig", "complex<float>",
       "!the complex number (1e300,0) cannot be read as complex<float> "
       "(out of range)"},
      {"zseq", "vector<complex>", "(1,2),(3,0)"},
      {"i", "complex", "(42,0)"},
      {"z", "double", "!key \"z\": the complex number (5,6) cannot be read as double"},
      {"z", "int32", "!the complex number (5,6) cannot be read as int32"},
      {"word", "complex", "!the string \"abc\" cannot be read as complex<double>"},
      {"tbl", "complex", "!a table cannot be read as complex<double>"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " as " + c.type);
    std::string const expect = c.expect;
    try {
      std::string const got = readAs(p, c.key, c.type);
      // A row that expects a refusal fails here if the read succeeds, since the value shown does
      // not start with "!".
      EXPECT_EQ(expect, got);
    } catch (fhicl::exception const& e) {
      // An ASSERT leaves the whole test, so an unexpected exception also ends the remaining rows.
      ASSERT_EQ(expect[0], '!') << e.what();
      EXPECT_EQ(e.categoryCode(), fhicl::type_mismatch) << e.what();
      // Drops the "!" and accepts the rest anywhere in the message, so a row may give just the
      // telling part, such as "out of range".
      EXPECT_NE(std::string(e.what()).find(expect.substr(1)), std::string::npos) << e.what();
    }
  }
}

TEST(FhiclGet, MissingKeysDefaultsAndNestedSetsNameFullPath) {
  ParameterSet const p = ParameterSet::make(R"(
    physics: { producers: { huff: { instance_name: V1720 unset: nil } } }
    paths: [ { a: 1 }, { a: 2 } ]
  )");
  // The set taken out remembers "physics.producers.huff" as its context, which the full key in the
  // error below is built from.
  ParameterSet const huff = p.get<ParameterSet>("physics.producers.huff");
  EXPECT_EQ(huff.get<std::string>("instance_name"), "V1720");
  EXPECT_EQ(huff.get<std::string>("raw_label", "daq"), "daq");
  EXPECT_EQ(huff.get<int>("unset", 5), 5);  // nil takes the default
  EXPECT_EQ(huff.get<std::vector<float>>("range", {}), std::vector<float>{});
  EXPECT_THROW(huff.get<int>("instance_name", 0), fhicl::exception);  // wrong type is no default

  try {
    huff.get<std::string>("table_file");
    // ADD_FAILURE records the failure without throwing, so the handler is reached only by the
    // exception under test.
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_EQ(e.categoryCode(), fhicl::cant_find);
    EXPECT_EQ(std::string(e.what()),
              "fhicl::cant_find: can't find key \"physics.producers.huff.table_file\"");
  }

  // Each element is decoded under its own key, which is why the error below speaks of paths[1].b.
  auto const paths = p.get<std::vector<ParameterSet>>("paths");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1].get<int>("a"), 2);
  try {
    paths[1].get<int>("b");
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_NE(std::string(e.what()).find("\"paths[1].b\""), std::string::npos) << e.what();
  }
  // A single table is not taken as a sequence of one.
  EXPECT_THROW(p.get<std::vector<ParameterSet>>("physics"), fhicl::exception);

  // Starts at a value found nowhere in the document, so a write on the failing path would show.
  int out = 7;
  EXPECT_FALSE(p.get_if_present("nope", out));
  EXPECT_EQ(out, 7);
  EXPECT_TRUE(p.get_if_present("paths[0].a", out));
  EXPECT_EQ(out, 1);

  try {
    // Two dots in a row leave a name empty. That is an error of the key, so it is parse_error and
    // not cant_find.
    p.get<int>("physics..x");
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_EQ(e.categoryCode(), fhicl::parse_error) << e.what();
  }
}

TEST(FhiclGet, NamesAndKeys) {
  ParameterSet const p = ParameterSet::make("z: 1 services: {} a: [ {b: 1} ] physics: { x: nil }");
  EXPECT_EQ(p.get_names(), (std::vector<std::string>{"z", "services", "a", "physics"}));
  // The member a is left out: it is a sequence that holds a table, not a table.
  EXPECT_EQ(p.get_pset_names(), (std::vector<std::string>{"services", "physics"}));
  EXPECT_TRUE(p.has_key("physics.x"));
  EXPECT_TRUE(p.has_key("a[0].b"));
  // The sequence has one element, so index 1 is just past it. An index out of range is an absent
  // key here, not an error.
  EXPECT_FALSE(p.has_key("a[1]"));
  // Going through a number finds nothing, and has_key answers false instead of throwing.
  EXPECT_FALSE(p.has_key("z.y"));
  EXPECT_FALSE(p.is_empty());
  EXPECT_TRUE(p.get<ParameterSet>("services").is_empty());
}

TEST(FhiclPut, BuildsSetsInCode) {
  ParameterSet inner;
  inner.put("module_type", "TarnCompression");
  inner.put("use_diffs", true);
  ParameterSet p;
  // Creates physics and producers on the way, then stores a copy of inner under huff.
  p.put("physics.producers.huff", inner);
  // Adds to the stored copy only. inner keeps its two members, as the comparison with sets[0]
  // below confirms.
  p.put("physics.producers.huff.bits", std::uint8_t{12});
  p.put("shift", -3);
  p.put("ratio", 0.1f);
  p.put("range", std::vector<double>{0.5, 100});
  p.put("names", std::vector<std::string>{"a", "b"});
  p.put("sets", std::vector<ParameterSet>{inner});
  p.put("z", std::complex<double>(0.1, -2));
  // The sequence has two elements, at 0 and 1, so index 2 is its length. It holds three
  // afterwards, which makes range[4] further down an index beyond the end.
  p.put("range[2]", 7);  // an index equal to the length appends

  EXPECT_EQ(p.get<float>("ratio"), 0.1f);
  // Widening 0.1f to double gives about 0.1000000015, which differs from 0.1. The two are equal
  // only because the number is kept by its short decimal text.
  EXPECT_EQ(p.get<double>("ratio"), 0.1);  // stored as written, not as the float's binary value
  EXPECT_EQ(p.get<int>("physics.producers.huff.bits"), 12);
  EXPECT_EQ(p.get<ParameterSet>("sets[0]"), inner);
  EXPECT_EQ(p.get<std::complex<double>>("z"), std::complex<double>(0.1, -2));
  // Members come out in the order they were put. bits follows the two members copied from inner,
  // and the appended 7 stands within range.
  EXPECT_EQ(p.to_string(),
            "physics:{producers:{huff:{module_type:\"TarnCompression\" use_diffs:true bits:12}}} "
            "shift:-3 ratio:0.1 range:[0.5,100,7] names:[\"a\",\"b\"] "
            "sets:[{module_type:\"TarnCompression\" use_diffs:true}] z:(0.1,-2)");

  try {
    p.put("shift", 4);
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_EQ(e.categoryCode(), fhicl::cant_insert);
    EXPECT_NE(std::string(e.what()).find("\"shift\" is already defined"), std::string::npos);
  }
  // shift holds a number, and a missing table is not created in place of an existing value.
  EXPECT_THROW(p.put("shift.x", 1), fhicl::exception);
  // Text has no spelling that would read back as an equal NaN, since NaN equals nothing, itself
  // included; put refuses it, alone or as part of a complex number.
  EXPECT_THROW(p.put("nan", std::nan("")), fhicl::exception);
  EXPECT_THROW(p.put("znan", std::complex<double>(1, std::nan(""))), fhicl::exception);
  EXPECT_THROW(p.put("range[4]", 1), fhicl::exception);
  EXPECT_THROW(p.put("bad key", 1), fhicl::exception);

  p.put_or_replace("shift", 4);
  EXPECT_EQ(p.get<int>("shift"), 4);
  EXPECT_TRUE(p.erase("names"));
  // The second call finds nothing left to remove and says so with false.
  EXPECT_FALSE(p.erase("names"));
  EXPECT_FALSE(p.has_key("names"));
}

TEST(FhiclWrite, IndentedTextReadsBackEqual) {
  // Gathers the values that are hard to write back: escapes, comment signs within quotes, nil,
  // empty tables and sequences, hexadecimal, infinities and sequences nested in sequences.
  ParameterSet p = ParameterSet::make(R"(
    s: "quote\" back\\ nl\n tab\t"  lit: 'a#b//c'  n: nil  e: {}  q: []  h: 0x10  f: -2.5e-3
    i: +inf  deep: { a: [ [1, 2], [], [ { x: [ {} ] } ] ] }  flags: [true, false]
    z: ( 5 , -6e-1 )  zs: [(0x1F,+inf), (1,2)]
  )");
  p.put("zput", std::complex<float>(0.1f, 3));
  p.put("f32", 3.14159f);
  // The ends of the 64-bit ranges need every digit; a detour through double would round the
  // largest uint64 up to 2^64.
  p.put("big", std::numeric_limits<std::uint64_t>::max());
  p.put("small", std::numeric_limits<std::int64_t>::min());
  // The smallest positive double, so a writer that rounded it away would give 0 on reading.
  p.put("tiny", 5e-324);

  std::string const text = p.to_indented_string();
  // Pins the layout: a sequence of plain values stays on one line, while one that holds sequences
  // or tables is broken up with one element per line.
  EXPECT_NE(text.find("deep: {\n  a: [\n    [1, 2],\n    [],\n    [\n      {\n"), std::string::npos)
      << text;
  ParameterSet const again = ParameterSet::make(text);
  EXPECT_EQ(again, p) << text;
  // Stricter than equality, which ignores member order and number spelling: a second round must
  // give the very same text.
  EXPECT_EQ(again.to_indented_string(), text);
  EXPECT_EQ(ParameterSet::make(p.to_string()), p);
  EXPECT_EQ(again.get<std::string>("s"), "quote\" back\\ nl\n tab\t");
  EXPECT_EQ(again.get<float>("f32"), 3.14159f);
  EXPECT_EQ(again.get<double>("tiny"), 5e-324);
  // The blanks of "( 5 , -6e-1 )" are gone, but the parts keep their spelling; -6e-1 is not turned
  // into -0.6.
  EXPECT_NE(text.find("z: (5,-6e-1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("zs: [(0x1F,+inf), (1,2)]\n"), std::string::npos) << text;
  EXPECT_EQ(again.get<std::complex<float>>("zput"), std::complex<float>(0.1f, 3));
}

TEST(FhiclCompare, EqualityIgnoresOrderNotKind) {
  EXPECT_EQ(ParameterSet::make("a: 1 b: {c: 2 d: 3}"), ParameterSet::make("b: {d: 3 c: 2} a: 1"));
  // Numbers compare by value, 0x10 being 16, and a bare word equals the same text in quotes.
  EXPECT_EQ(ParameterSet::make("a: 0x10 b: x"), ParameterSet::make("a: 16 b: \"x\""));
  // Although "1" can be read as an int, a string never equals a number.
  EXPECT_NE(ParameterSet::make("a: 1"), ParameterSet::make("a: \"1\""));
  EXPECT_NE(ParameterSet::make("a: [1, 2]"), ParameterSet::make("a: [2, 1]"));
  EXPECT_NE(ParameterSet::make("a: 1"), ParameterSet::make("a: 1 b: 1"));
  // Both are empty, but a table and a sequence are different kinds.
  EXPECT_NE(ParameterSet::make("a: {}"), ParameterSet::make("a: []"));
  // Complex numbers compare by the values of their parts, never equal to a
  // plain number or a string.
  EXPECT_EQ(ParameterSet::make("z: (0x10,1.50)"), ParameterSet::make("z: (16,1.5)"));
  EXPECT_NE(ParameterSet::make("z: (1,2)"), ParameterSet::make("z: (2,1)"));
  EXPECT_NE(ParameterSet::make("z: (1,0)"), ParameterSet::make("z: 1"));
  EXPECT_NE(ParameterSet::make("z: (1,2)"), ParameterSet::make("z: \"(1,2)\""));
}

using fhicl::detail::Entry;
using fhicl::detail::Value;

// A table as a plain list searched from the front: what a table does,
// whatever it does to find members faster.
struct ListTable {
  std::vector<std::pair<std::string, std::string>> members;

  auto find(std::string const& name) {
    return std::find_if(members.begin(), members.end(),
                        [&](auto const& m) { return m.first == name; });
  }
  void set(std::string const& name, std::string const& value) {
    auto it = find(name);
    if (it != members.end()) {
      // Replacing keeps the member at its place, so the order is that in which the names were
      // first added.
      it->second = value;
    } else {
      members.emplace_back(name, value);
    }
  }
  bool erase(std::string const& name) {
    auto it = find(name);
    if (it == members.end()) return false;
    // Erasing closes the gap and keeps the others in order. A name set again later goes to the
    // end.
    members.erase(it);
    return true;
  }
  // The members as "name=value ...", in order.
  std::string shown() const {
    std::string out;
    for (auto const& [name, value] : members) out += name + "=" + value + " ";
    return out;
  }
  // The value looked up under each name ("-" for none).
  std::string looked(std::vector<std::string> const& names) const {
    // The map is built once per call, so the lookups do not each walk the list. No member is lost
    // in it, since set() keeps the names unique.
    std::map<std::string, std::string> const byName(members.begin(), members.end());
    std::string out;
    for (auto const& name : names) {
      auto it = byName.find(name);
      out += it == byName.end() ? "- " : it->second + " ";
    }
    return out;
  }
  // A table of the same members defined in the opposite order.
  Value reversed() const {
    // Built afresh through setMember, so the table compared with has a different history as well
    // as a different order.
    Value t = Value::makeTable();
    for (auto it = members.rbegin(); it != members.rend(); ++it)
      t.setMember(it->first, Value::makeString(it->second));
    return t;
  }
};

// Writes the same format as ListTable::shown, so that the two can be compared as strings and a
// difference shows the members involved.
std::string shown(Value const& t) {
  std::string out;
  for (Entry const& e : t.members()) out += e.name + "=" + e.value.text() + " ";
  return out;
}

// The counterpart of ListTable::looked, with "- " where member() returns nullptr.
std::string looked(Value const& t, std::vector<std::string> const& names) {
  std::string out;
  for (auto const& name : names) {
    Value const* v = t.member(name);
    out += v ? v->text() + " " : "- ";
  }
  return out;
}

void expectSameTable(Value const& t, ListTable const& list, std::vector<std::string> const& names) {
  // Checks content and order through iteration; looked() below checks the separate way of finding
  // members by name. The ASSERT leaves this helper only, and the calling test goes on.
  ASSERT_EQ(shown(t), list.shown());
  EXPECT_EQ(t.members().size(), list.members.size());
  EXPECT_EQ(t.members().empty(), list.members.empty());
  EXPECT_EQ(looked(t, names), list.looked(names));
  // Equal to the same members in another order, unequal once one differs.
  Value other = list.reversed();
  // Compared both ways round, as the two sides may find their members differently.
  EXPECT_EQ(t, other);
  EXPECT_EQ(other, t);
  if (!list.members.empty()) {
    // "changed" is never used as a value by the callers, so this always makes one member differ
    // while the number of members stays the same.
    other.setMember(list.members.front().first, Value::makeString("changed"));
    EXPECT_NE(t, other);
  }
  // The name "absent" is never set by the callers, so this adds a member and covers tables of
  // unequal size, including the case of an empty list.
  other.setMember("absent", Value());
  EXPECT_NE(t, other);
}

// Random sets and erasures, in turns that mostly add and turns that mostly
// erase, so that tables grow and shrink past every size at which a table
// changes how it finds members; a copy taken on the way must go its own way.
TEST(FhiclTable, BehavesAsAPlainList) {
  // A fixed seed, and a generator whose output the standard defines, make every run perform the
  // same operations, so a failure can be repeated.
  std::mt19937 random(20240611);
  for (std::size_t const pool : {6, 40, 1000}) {
    SCOPED_TRACE("names: " + std::to_string(pool));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < pool; ++i) names.push_back("m" + std::to_string(i));
    // Stands at index pool, which random() % pool never picks. Every check thus looks up one name
    // that is surely missing.
    names.push_back("absent");
    Value t = Value::makeTable();
    ListTable list;
    std::optional<std::pair<Value, ListTable>> copy;
    // Turns last 12, 80 and 2000 operations for the three pools.
    int const turn = static_cast<int>(2 * pool);
    // Gives 1, 5 and 125. A full check goes through all names, so larger pools are checked at
    // intervals; max keeps 12 / 16 = 0 from becoming a division by zero below.
    int const checkEvery = std::max(1, turn / 16);
    for (int op = 0; op < 12 * turn; ++op) {
      // Even turns add and odd ones erase: for 6 names, operations 0 to 11 mostly add and 12 to 23
      // mostly erase.
      bool const adding = (op / turn) % 2 == 0;
      std::string const& name = names[random() % pool];
      // Eight in ten operations set a member in an adding turn, two in ten in an erasing one, so
      // both kinds are mixed throughout.
      if (random() % 10 < (adding ? 8u : 2u)) {
        // The number of the operation makes every stored value different, so a lookup that finds
        // an outdated value is noticed.
        std::string const value = std::to_string(op);
        t.setMember(name, Value::makeString(value));
        list.set(name, value);
      } else {
        // Both sides must do the erasure, and must agree on whether the name was there.
        ASSERT_EQ(t.eraseMember(name), list.erase(name)) << name;
      }
      if (op % checkEvery == 0) expectSameTable(t, list, names);
      // Happens once, halfway through turn 5, which is an erasing one: for 6 names at operation
      // 66. The original then goes through more than six further turns before the copy is
      // compared.
      if (op == 5 * turn + turn / 2) copy.emplace(t, list);
    }
    // The last operation need not fall on a check: for 40 names it is 959, and 959 % 5 is 4.
    expectSameTable(t, list, names);
    ASSERT_TRUE(copy);
    expectSameTable(copy->first, copy->second, names);
    // Changes the copy after both have been compared. The checks below want the change in the copy
    // and none in t.
    copy->first.setMember(names.front(), Value::makeString("in the copy"));
    copy->second.set(names.front(), "in the copy");
    expectSameTable(copy->first, copy->second, names);
    expectSameTable(t, list, names);
    // Assigning over a value that already holds a string covers replacing one kind by another,
    // unlike the copy construction above.
    Value assigned = Value::makeString("before");
    assigned = copy->first;
    expectSameTable(assigned, copy->second, names);

    // The members are handed over in order, and t must be left as an empty table that can still be
    // searched and compared, which the check against none confirms.
    std::vector<Entry> const taken = t.takeMembers();
    std::string takenShown;
    for (Entry const& e : taken) takenShown += e.name + "=" + e.value.text() + " ";
    EXPECT_EQ(takenShown, list.shown());
    ListTable none;
    expectSameTable(t, none, names);
  }
}

TEST(FhiclTable, RefusesANamelessMember) {
  Value t = Value::makeTable();
  // Only storing under an empty name throws. Looking it up or erasing it just finds nothing, and
  // the refused call must leave the table empty.
  EXPECT_THROW(t.setMember("", Value()), std::invalid_argument);
  EXPECT_TRUE(t.members().empty());
  EXPECT_EQ(t.member(""), nullptr);
  EXPECT_FALSE(t.eraseMember(""));
}

// The published outputs of SipHash-2-4 under the key 00 01 ... 0f for the
// messages 00 01 ... (n - 1): a weaker mix would still find members but
// would let a document choose names that collide.
TEST(FhiclTable, NameHashIsSipHash) {
  std::string message;
  // Appended byte by byte because the message starts with a zero byte, at which a string built
  // from a plain literal would end.
  for (char c = 0; c < 15; ++c) message += c;
  // The sixteen key bytes as two 64-bit words with the lowest byte first, so byte 00 is the last
  // pair of digits in k0 and byte 08 the last in k1.
  std::uint64_t const k0 = 0x0706050403020100, k1 = 0x0f0e0d0c0b0a0908;
  // The lengths cover the handling of the message end: nothing at all, a single byte, and 15
  // bytes, which make one full block of 8 and the longest possible remainder of 7.
  struct {
    std::size_t length;
    std::uint64_t hash;
  } const cases[] = {{0, 0x726fdb47dd0e0e31}, {1, 0x74f839c593dc67fd}, {15, 0xa129ca6149be45e5}};
  for (auto const& c : cases)
    EXPECT_EQ(fhicl::detail::sipHash24(std::string_view(message).substr(0, c.length), k0, k1),
              c.hash)
        << c.length << " bytes";
}

}  // namespace

namespace {

// Which members count as read: every way of asking marks the first name of
// the key, present or not; copies share the record, a nested set taken out
// starts its own, and puts are not reads.
TEST(FhiclReadRecord, MarksWhatWasAskedFor) {
  auto const ps =
      ParameterSet::make("a: 1 b: 2 c: { x: 1 } d: [1, 2] e: 5 f: 6 g: { y: 2 } untouched: 0");
  // One way of asking, with the two lists it must leave behind: unread in definition order, asked
  // in the order of asking.
  struct Ask {
    char const* what;
    std::function<void(ParameterSet const&)> ask;
    std::vector<std::string> unread;  // afterwards, on a fresh copy of ps
    std::vector<std::string> asked;
  };
  std::vector<std::string> const all = {"a", "b", "c", "d", "e", "f", "g", "untouched"};
  // Filters all without reordering it, because unread_names reports in definition order.
  auto without = [&all](std::vector<std::string> const& read) {
    std::vector<std::string> out;
    for (auto const& n : all)
      if (std::find(read.begin(), read.end(), n) == read.end()) out.push_back(n);
    return out;
  };
  // The lambdas are generic, so the type of p depends on a template parameter and get<T> needs the
  // word template in front. Absent keys appear among the asked names but take nothing off the
  // unread ones.
  std::vector<Ask> const asks = {
      {"get", [](auto const& p) { p.template get<int>("a"); }, without({"a"}), {"a"}},
      {"get with default of an absent key",
       [](auto const& p) { p.template get<int>("absent", 3); },
       all,
       {"absent"}},
      {"get_if_present",
       [](auto const& p) {
         int v = 0;
         p.get_if_present("b", v);
       },
       without({"b"}),
       {"b"}},
      {"has_key", [](auto const& p) { p.has_key("e"); }, without({"e"}), {"e"}},
      {"dotted and indexed keys mark their first name",
       [](auto const& p) {
         p.template get<int>("c.x");
         p.template get<int>("d[1]");
       },
       without({"c", "d"}),
       {"c", "d"}},
      {"a failed get still marks",
       [](auto const& p) { EXPECT_ANY_THROW(p.template get<ParameterSet>("f")); },
       without({"f"}),
       {"f"}},
      {"a copy shares the record",
       [](auto const& p) {
         // The copy is gone when the lists are checked; its mark remains because both sets point
         // to one record.
         ParameterSet copy = p;
         copy.template get<int>("a");
       },
       without({"a"}),
       {"a"}},
      {"a nested set read inside marks only its name in the outer set",
       [](auto const& p) { p.template get<ParameterSet>("g").template get<int>("y"); },
       without({"g"}),
       {"g"}},
      {"get_names reads every member", [](auto const& p) { p.get_names(); }, {}, all},
      {"get_pset_names and writing read nothing",
       [](auto const& p) {
         p.get_pset_names();
         p.to_string();
       },
       all,
       {}},
  };
  for (auto const& a : asks) {
    SCOPED_TRACE(a.what);
    // Made anew from text for every row. A plain copy of ps would share its record, and the marks
    // of one row would show up in the next.
    ParameterSet fresh = ParameterSet::make(ps.to_string());
    a.ask(fresh);
    EXPECT_EQ(fresh.unread_names(), a.unread);
    EXPECT_EQ(fresh.asked_names(), a.asked);
  }
}

TEST(FhiclReadRecord, NestedTablesShareTheRecordOfTheirParent) {
  auto ps =
      ParameterSet::make("m: { k: 1 typo: 2 } s: [ { a: 1 } ] other: { x: 1 } d: { y: 1 z: 2 }");
  auto const m = ps.get<ParameterSet>("m");
  // Taking m out marks m in the outer record, but none of the names inside it.
  EXPECT_EQ(m.unread_names(), (std::vector<std::string>{"k", "typo"}));
  m.get<int>("k");
  EXPECT_EQ(m.unread_names(), std::vector<std::string>{"typo"});
  // Another copy taken out of the outer set shares what the first one read.
  EXPECT_EQ(ps.get<ParameterSet>("m").unread_names(), std::vector<std::string>{"typo"});
  // Marks s itself. The sets in the vector keep records of their own, so nothing below s is ever
  // reported.
  ps.get<std::vector<ParameterSet>>("s");  // tables in sequences: not descended into
  ps.get<int>("d.y");                      // a dotted key marks the nested member
  // m and d were read as tables, so their unread members typo and z are listed by path. other was
  // never asked for and appears by its own name, without other.x.
  EXPECT_EQ(ps.unread_paths(), (std::vector<std::string>{"m.typo", "other", "d.z"}));
  // Each name is followed at once by those asked for below it. m.k comes from the set taken out
  // earlier, through the shared record.
  EXPECT_EQ(ps.asked_paths(), (std::vector<std::string>{"m", "m.k", "s", "d", "d.y"}));
  // Storing is not asking, so the new member joins the unread ones, last because it was defined
  // last. m and d are missing from the list since unread_names looks at the first level only.
  ps.put("added", 1);
  EXPECT_EQ(ps.unread_names(), (std::vector<std::string>{"other", "added"}));
}

}  // namespace
