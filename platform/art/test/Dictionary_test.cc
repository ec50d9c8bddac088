// Persistence dictionaries: the framework's own dictionary of fragment
// vectors, reading hostile bytes, and finding dictionary libraries through
// capability maps in the plug-in path.
#include "ArtJob_test.hh"
#include "ArtTestThing.h"

#include "art/Persistency/Dictionary/CapabilityMaps.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "art/Persistency/Provenance/FileIndex.h"
#include "artdaq-core/Data/Fragment.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using Frags = std::vector<artdaq::Fragment>;

// Takes the vector by value so that it can be moved into the wrapper, which is the form the
// registry writes. The friendly type name is the key that selects the dictionary, here and in
// readBack.
std::vector<unsigned char> bytesOf(Frags frags) {
  art::Wrapper<Frags> w(std::make_unique<Frags>(std::move(frags)));
  return art::DictionaryRegistry::instance().write(art::typeName<Frags>(), w);
}

Frags readBack(std::vector<unsigned char> const& bytes) {
  auto p =
      art::DictionaryRegistry::instance().read(art::typeName<Frags>(), bytes.data(), bytes.size());
  // The reference form of dynamic_cast throws std::bad_cast if the registry returns a wrapper of
  // another type. The vector is copied out here because p destroys the wrapper on return.
  return *dynamic_cast<art::Wrapper<Frags> const&>(*p).product();
}

// Covers three layouts: payload without metadata, metadata without payload, and a default fragment
// that is only a header with invalid IDs.
Frags sampleFragments() {
  Frags frags;
  frags.emplace_back(3, 42, 7, 3);
  frags.back().dataBegin()[1] = 0x0123456789ABCDEFull;
  struct Md {
    std::uint32_t a, b, c;
  } md{1, 2, 3};
  // Md has 12 bytes, so setMetadata reserves (12 + 7) / 8 = 2 words. With no payload, the fragment
  // is 3 + 2 = 5 words long.
  frags.emplace_back(0, 43, 8);
  frags.back().setMetadata(md);
  frags.emplace_back();
  return frags;
}

// Sets TARNDAQ_PLUGIN_PATH for the life of the object.
class PluginPath {
 public:
  explicit PluginPath(std::string const& value) {
    char const* old = std::getenv("TARNDAQ_PLUGIN_PATH");
    // Copies the text at once, since the setenv below may invalidate the pointer that getenv
    // returned.
    if (old) old_ = old;
    setenv("TARNDAQ_PLUGIN_PATH", value.c_str(), 1);
  }
  ~PluginPath() {
    // The optional tells a variable that was unset from one that was set but empty, so the
    // destructor restores either state exactly.
    if (old_)
      setenv("TARNDAQ_PLUGIN_PATH", old_->c_str(), 1);
    else
      unsetenv("TARNDAQ_PLUGIN_PATH");
  }

 private:
  std::optional<std::string> old_;
};

TEST(FragmentDictionary, RoundTripKeepsEveryWord) {
  // The empty vector covers a count of zero with nothing after it.
  for (Frags const& frags : {Frags{}, sampleFragments()}) {
    Frags const back = readBack(bytesOf(frags));
    ASSERT_EQ(back.size(), frags.size());
    // Fragment equality compares the whole word array, so header fields and metadata are checked
    // along with the payload.
    for (std::size_t i = 0; i < frags.size(); ++i) EXPECT_EQ(back[i], frags[i]) << i;
  }
}

TEST(FragmentDictionary, RejectsEveryTruncationAndTrailingBytes) {
  std::vector<unsigned char> const bytes = bytesOf(sampleFragments());
  // Tries each proper prefix, from no bytes at all up to one byte short, so a cut may fall inside
  // the count, a header, metadata or payload.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::vector<unsigned char> const cut(bytes.begin(), bytes.begin() + n);
    try {
      readBack(cut);
      ADD_FAILURE() << "a truncation to " << n << " bytes was accepted";
    } catch (cet::exception const& e) {
      // A read that runs out of bytes must surface as this category; any other exception type
      // would escape the handler and fail the test.
      EXPECT_EQ(e.category(), "DictionaryReadError") << n;
    }
  }
  // A complete encoding followed by one extra byte must fail too: the reader has to consume its
  // input exactly.
  std::vector<unsigned char> longer = bytes;
  longer.push_back(0);
  EXPECT_THROW(readBack(longer), cet::exception);
}

TEST(FragmentDictionary, RejectsHugeCountsAndBadFragmentsWithoutAllocating) {
  // A fragment count of 2^62 in 8 bytes.
  std::vector<unsigned char> huge(8, 0);
  // The count is little-endian, so byte 7 holds bits 56 to 63 and 0x40 there sets bit 62.
  huge[7] = 0x40;
  try {
    readBack(huge);
    FAIL() << "huge count accepted";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "DictionaryReadError");
    // The wording shows that the count itself was refused, rather than a later read running out of
    // bytes.
    EXPECT_NE(e.explain_self().find("exceeds"), std::string::npos) << e.what();
  }
  // One fragment of two words: shorter than a fragment header.
  std::vector<unsigned char> shortFrag;
  art::ByteWriter w(shortFrag);
  // Writes a vector count of one, then that fragment's words. Two words are fewer than the three
  // that Fragment::fromRawWords requires, and the message must name the index of the bad fragment.
  w.u64(1);
  w.integers(std::vector<std::uint64_t>{1, 2});
  try {
    readBack(shortFrag);
    FAIL() << "short fragment accepted";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "DictionaryReadError");
    EXPECT_NE(e.explain_self().find("fragment 0"), std::string::npos) << e.what();
  }
}

TEST(FileIndexDictionary, SortedIndexSurvivesTheRoundTrip) {
  art::FileIndex index;
  // Entries go in out of order. Sorting puts an invalid number after the valid ones, so a subrun
  // follows its events and a run follows its subruns: entries 1, 2, 0 of run 1, then entry 3 of
  // run 2.
  index.addEntry(art::EventID(2, 1, 5), 3);
  index.addEntry(art::EventID(1, art::kInvalidNumber, art::kInvalidNumber), 0);
  index.addEntry(art::EventID(1, 1, 9), 1);
  index.addEntry(art::EventID(1, 1, art::kInvalidNumber), 2);
  index.sortBy_Run_SubRun_Event();
  std::vector<art::FileIndex::EntryType> types;
  for (auto const& e : index) types.push_back(e.getEntryType());
  EXPECT_EQ(types,
            (std::vector<art::FileIndex::EntryType>{art::FileIndex::kEvent, art::FileIndex::kSubRun,
                                                    art::FileIndex::kRun, art::FileIndex::kEvent}));
  auto& registry = art::DictionaryRegistry::instance();
  art::Wrapper<art::FileIndex> w(std::make_unique<art::FileIndex>(index));
  std::vector<unsigned char> const bytes = registry.write("art::FileIndex", w);
  auto back = registry.read("art::FileIndex", bytes.data(), bytes.size());
  auto const& copy = *dynamic_cast<art::Wrapper<art::FileIndex> const&>(*back).product();
  // Must be an ASSERT, because the loop below advances an iterator of the copy in step with the
  // original and would run past the end of a shorter copy.
  ASSERT_EQ(copy.size(), index.size());
  auto it = copy.begin();
  for (auto const& e : index) {
    EXPECT_EQ(it->eventID_, e.eventID_);
    EXPECT_EQ(it->entry_, e.entry_);
    ++it;
  }
  EXPECT_THROW(registry.read("art::FileIndex", bytes.data(), bytes.size() - 1), cet::exception);
}

TEST(CapabilityMaps, LoadTheDictionaryLibraryOfAMappedType) {
  // The path has to be set before the lookup, which searches it for capability maps; the old value
  // returns when the test ends.
  PluginPath path(TARN_LIB_DIR);
  auto& registry = art::DictionaryRegistry::instance();
  art::Dictionary const* d = registry.find("arttest::Thing");
  ASSERT_NE(d, nullptr);
  arttest::Thing t;
  // A negative value checks that the sign survives the 32-bit encoding.
  t.value = -5;
  t.note = "five";
  art::Wrapper<arttest::Thing> w(std::make_unique<arttest::Thing>(t));
  std::vector<unsigned char> const bytes = registry.write("arttest::Thing", w);
  auto back = registry.read("arttest::Thing", bytes.data(), bytes.size());
  // Points into the wrapper owned by back, which must therefore outlive it.
  auto const* thing = dynamic_cast<art::Wrapper<arttest::Thing> const&>(*back).product();
  EXPECT_EQ(thing->value, -5);
  EXPECT_EQ(thing->note, "five");
}

TEST(CapabilityMaps, UnmappedTypesAndBrokenMapsAreReported) {
  arttest::ScratchDir dir;
  // Not a shared library at all.
  dir.write("libbroken_map.so", "this is not an ELF file");
  // A real map whose dictionary library is missing beside it.
  std::filesystem::copy_file(std::string(TARN_LIB_DIR) + "/libart_test_ArtTestThing_map.so",
                             dir.file("libnodict_map.so"));
  // Scanning reports only the file that cannot be loaded. The copied map is accepted although its
  // dictionary library is absent, because that library is merely named at this stage.
  art::CapabilityMaps maps({dir.path()});
  ASSERT_EQ(maps.problems().size(), 1u);
  EXPECT_NE(maps.problems()[0].find("libbroken_map.so"), std::string::npos);
  ASSERT_NE(maps.find("arttest::Thing"), nullptr);
  // The library name follows from the map's own file name and directory: libnodict_map.so leads to
  // libnodict_dict.so beside it.
  EXPECT_EQ(maps.find("arttest::Thing")->dictLibrary, dir.file("libnodict_dict.so"));
  // The space before the closing bracket must not matter to the lookup.
  EXPECT_EQ(maps.find("art::Wrapper<arttest::Thing >")->dictLibrary, dir.file("libnodict_dict.so"));
  EXPECT_EQ(maps.find("arttest::NoDict"), nullptr);

  PluginPath path(dir.path());
  auto& registry = art::DictionaryRegistry::instance();
  // For an unknown type find returns null, while get throws and lists the searched path and the
  // broken map to help diagnosis.
  EXPECT_EQ(registry.find("arttest::NoDict"), nullptr);
  try {
    registry.get("arttest::NoDict");
    FAIL() << "a type without dictionary was found";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "DictionaryNotFound");
    EXPECT_NE(e.explain_self().find(dir.path()), std::string::npos) << e.what();
    EXPECT_NE(e.explain_self().find("libbroken_map.so"), std::string::npos) << e.what();
  }
  // This type is mapped but its library cannot be loaded, which has to be distinguishable from a
  // type that no map mentions.
  try {
    registry.get("art::Wrapper<arttest::Thing>");
    FAIL() << "a missing dictionary library was loaded";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "DictionaryLoadError");
    EXPECT_NE(e.explain_self().find("libnodict_dict.so"), std::string::npos) << e.what();
  }
}

}  // namespace
