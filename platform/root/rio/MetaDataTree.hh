// The tree "MetaData" that a TFile shows for an art data file: one branch,
// "FileIndex", of class art::FileIndex, with one entry: the file's index of
// runs, subruns and events, read by the framework's data-file reader when the
// entry is read (every index row is checked against the run, subrun and event
// tables, so a damaged file gives a read error, not a wrong index).
#ifndef tarn_rootlayer_MetaDataTree_hh
#define tarn_rootlayer_MetaDataTree_hh

#include <memory>
#include <string>

class TTree;

namespace tarn::rootlayer {

// The tree for the data file at path (not read until an entry is).
std::unique_ptr<TTree> makeMetaDataTree(std::string const& path);

}  // namespace tarn::rootlayer

#endif
