// Friendly type names and input tags: the names under which products are
// matched between modules, capability maps and data files.
#include "art/Utilities/TypeName.h"
#include "art/Utilities/InputTag.h"

#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Gives the tests a type nested in a template inside an unnamed namespace; both parts must appear
// in its friendly name.
template <class T>
struct Outer {
  struct Inner {};
};

TEST(TypeName, FriendlyNamesOfTypesDropDefaultArguments) {
  // The allocator argument is dropped; likewise the string loses its character traits, and the map
  // below its comparator and allocator.
  EXPECT_EQ(art::typeName<std::vector<artdaq::Fragment>>(), "std::vector<artdaq::Fragment>");
  EXPECT_EQ(art::typeName<std::string>(), "std::string");
  EXPECT_EQ(art::typeName<std::vector<std::vector<unsigned long>>>(),
            "std::vector<std::vector<unsigned long>>");
  using IntStringMap = std::map<int, std::string>;
  EXPECT_EQ(art::typeName<IntStringMap>(), "std::map<int, std::string>");
  EXPECT_EQ(art::typeName<std::vector<bool>>(), "std::vector<bool>");
  EXPECT_EQ(art::typeName<Outer<int>::Inner>(), "(anonymous namespace)::Outer<int>::Inner");
}

TEST(TypeName, HandWrittenSpellingsMeetTheFriendlyName) {
  struct Case {
    char const* written;
    char const* canonical;
  };
  // Spellings differ in spacing, in written-out default arguments and in the library's internal
  // string name. A trailing const is kept, and a name with an unbalanced bracket comes back
  // unchanged instead of raising an error.
  Case const cases[] = {
      {"std::vector<std::vector<unsigned long> >", "std::vector<std::vector<unsigned long>>"},
      {"std::vector<artdaq::Fragment, std::allocator<artdaq::Fragment> >",
       "std::vector<artdaq::Fragment>"},
      {"  tarn::CompressedV172x ", "tarn::CompressedV172x"},
      {"std::vector<tarn::CompressedV172x::HeaderProxy>",
       "std::vector<tarn::CompressedV172x::HeaderProxy>"},
      {"art::Wrapper<tarn::CompressedV172x>", "art::Wrapper<tarn::CompressedV172x>"},
      {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
       "std::string"},
      {"std::map<int,std::string,std::less<int>,std::allocator<std::pair<int const,std::string> > "
       ">",
       "std::map<int, std::string>"},
      {"unsigned   long", "unsigned long"},
      {"Outer<int>::Inner<long> const", "Outer<int>::Inner<long> const"},
      {"broken<name", "broken<name"},
  };
  for (auto const& c : cases)
    EXPECT_EQ(art::canonicalTypeName(c.written), c.canonical) << c.written;
}

TEST(InputTag, ParsesOneToThreeFields) {
  struct Case {
    char const* text;
    char const* label;
    char const* instance;
    char const* process;
  };
  // Omitted trailing fields become empty strings. In "unhuff::RECO" the two colons enclose an
  // empty instance, so RECO still lands in the process field; an empty text gives three empty
  // fields.
  Case const cases[] = {{"daq", "daq", "", ""},
                        {"daq:V1720", "daq", "V1720", ""},
                        {"daq:V1720:DAQ", "daq", "V1720", "DAQ"},
                        {"unhuff::RECO", "unhuff", "", "RECO"},
                        {"", "", "", ""}};
  for (auto const& c : cases) {
    art::InputTag const t(c.text);
    EXPECT_EQ(t.label(), c.label) << c.text;
    EXPECT_EQ(t.instance(), c.instance) << c.text;
    EXPECT_EQ(t.process(), c.process) << c.text;
    // Encoding a tag and parsing the result must give an equal tag, also when the instance in the
    // middle is empty.
    EXPECT_EQ(art::InputTag(t.encode()), t) << c.text;
  }
  // Three colons would make four fields, which is an error rather than being cut to three.
  EXPECT_THROW(art::InputTag("a:b:c:d"), cet::exception);
}

}  // namespace
