// Capability map of the test dictionary library libart_test_ArtTestThing_dict.so.
extern "C" void SEAL_CAPABILITIES(const char**& names, int& n) {
  static const char* table[] = {"LCGReflex/arttest::Thing",
                                "LCGReflex/art::Wrapper<arttest::Thing>"};
  names = table;
  n = 2;
}
