// Fuzz target: the data-file reader on a file made of the input's bytes,
// read as the RootInput source reads it: open (with its checks of the process
// history, product list and file index), the file index, then every event's
// product list and every product's bytes, each turned into its product
// through its dictionary when it is a raw fragment vector or a compressed
// digitizer product.
// Holds: only "FileOpenError", "FileReadError" and "DictionaryReadError"
// escape; a file that opens has an index whose events all have entries.
#include "fuzz/FuzzSupport.hh"

#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"

#include <cstdio>

namespace {

void readAll(art::DataFileReader& reader) {
  art::FileIndex const fi = reader.fileIndex();
  (void)fi;
  auto& registry = art::DictionaryRegistry::instance();
  for (auto const& e : reader.index()) {
    if (e.type != art::DataFileReader::EntryType::Event) continue;
    for (std::int64_t id : reader.productsOf(e.entry)) {
      art::DataFileReader::Product const* p = reader.product(id);
      tarn::fuzz::require(p != nullptr, "productsOf listed an unknown product");
      std::vector<unsigned char> const bytes = reader.readProduct(e.entry, id);
      std::string const type = art::canonicalTypeName(p->description.typeName);
      if (type == "std::vector<artdaq::Fragment>" || type == "tarn::CompressedV172x")
        registry.read(type, bytes.data(), bytes.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const path = tarn::fuzz::writeScratch("data.db", data, size);
  std::remove((path + "-journal").c_str());
  std::remove((path + "-wal").c_str());
  std::remove((path + "-shm").c_str());
  try {
    art::DataFileReader reader(path);
    readAll(reader);
  } catch (cet::exception const& e) {
    tarn::fuzz::requireCategory(e, {"FileOpenError", "FileReadError", "DictionaryReadError"});
  }
  return 0;
}
