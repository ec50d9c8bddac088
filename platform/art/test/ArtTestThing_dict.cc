// Dictionary library of arttest::Thing (named by the capability map
// libart_test_ArtTestThing_map.so): value as 32 bits, then the note.
#include "ArtTestThing.h"

#include "art/Persistency/Dictionary/DictionaryRegistry.h"

namespace {

void writeThing(arttest::Thing const& t, art::ByteWriter& out) {
  out.i32(t.value);
  out.string(t.note);
}

std::unique_ptr<arttest::Thing> readThing(art::ByteReader& in) {
  auto t = std::make_unique<arttest::Thing>();
  t->value = in.i32();
  t->note = in.string();
  return t;
}

art::DictionaryRegistrar<arttest::Thing> const thingDictionary(&writeThing, &readThing);

}  // namespace
