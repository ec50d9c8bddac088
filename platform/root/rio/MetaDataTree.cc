/*
 * Builds the one-entry tree over a data file's index, putting the reading off until the branch
 * asks for its bytes; the index is then rebuilt from the file and serialized through the
 * dictionary registry.
 */
#include "MetaDataTree.hh"

#include "TTree.h"
#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "art/Persistency/Provenance/FileIndex.h"

namespace tarn::rootlayer {
namespace {

// The dictionary bytes of the file index of the data file at path.
std::vector<unsigned char> fileIndexBytes(std::string const& path) {
  art::DataFileReader reader(path);
  auto index = std::make_unique<art::FileIndex>();
  for (auto const& e : reader.index()) index->addEntry(e.id, e.entry);
  return art::DictionaryRegistry::instance().write(art::typeName<art::FileIndex>(),
                                                   art::Wrapper<art::FileIndex>(std::move(index)));
}

}  // namespace

std::unique_ptr<TTree> makeMetaDataTree(std::string const& path) {
  auto tree = std::make_unique<TTree>("MetaData", "MetaData");
  // path is captured by value because the branch keeps this function and may call it long after
  // makeMetaDataTree has returned.
  tree->AddBranch(std::make_unique<TBranch>("FileIndex", art::typeName<art::FileIndex>().c_str(), 1,
                                            [path](Long64_t) { return fileIndexBytes(path); }));
  return tree;
}

}  // namespace tarn::rootlayer
