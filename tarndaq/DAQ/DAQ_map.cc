// Capability map for the framework's dictionary loader: the types of the
// compressed digitizer product that have persistence dictionaries.

extern "C" void SEAL_CAPABILITIES(const char**& names, int& n) {
  static const char* table[] = {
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
  names = table;
  n = 9;
}
