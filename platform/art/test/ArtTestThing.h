// Test product whose persistence dictionary lives in its own dictionary
// library (libart_test_ArtTestThing_dict.so), found through the capability
// map libart_test_ArtTestThing_map.so.
#ifndef art_test_ArtTestThing_h
#define art_test_ArtTestThing_h

#include <string>

namespace arttest {

struct Thing {
  int value = 0;
  std::string note;
};

// A product type that has no dictionary anywhere.
struct NoDict {
  int value = 0;
};

}  // namespace arttest

#endif
