/*
 * Loads the built capability map library at run time, calls its exported function and compares the
 * returned table with the expected names, order included.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

TEST(DAQMap, NamesTheNineDictionaryTypesInOrder) {
  std::string const path = std::string(TARN_LIB_DIR) + "/libtarndaq_DAQ_map.so";
  // RTLD_NOW resolves the library's symbols at once, so an unresolved one fails here with a
  // dlerror text.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  typedef void (*capabilities_fn)(const char**&, int&);
  auto fn = reinterpret_cast<capabilities_fn>(dlsym(lib, "SEAL_CAPABILITIES"));
  ASSERT_NE(fn, nullptr) << dlerror();

  const char** names = nullptr;
  int n = 0;
  fn(names, n);
  std::vector<std::string> const expected{
      "LCGReflex/tarn::CompressedV172x",
      "LCGReflex/art::Wrapper<tarn::CompressedV172x>",
      "LCGReflex/tarn::CompressedV172x::MetadataProxy",
      "LCGReflex/tarn::CompressedV172x::HeaderProxy",
      "LCGReflex/std::vector<unsigned long>",
      "LCGReflex/std::vector<tarn::CompressedV172x::HeaderProxy>",
      "LCGReflex/std::vector<tarn::CompressedV172x::MetadataProxy>",
      "LCGReflex/std::vector<bool>",
      "LCGReflex/std::vector<std::vector<unsigned long> >",
  };
  ASSERT_EQ(n, 9);
  ASSERT_NE(names, nullptr);
  // The table lives inside the library, so its names are copied into strings and compared before
  // dlclose.
  EXPECT_EQ(std::vector<std::string>(names, names + n), expected);
  dlclose(lib);
}

}  // namespace
