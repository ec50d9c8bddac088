// FileStream: the events of the data files an aggregator wrote, read in the
// order the files are given as one stream. Each event comes with its ID and
// its raw fragment products: the std::vector<artdaq::Fragment> products of
// module label "daq", by product instance (the board kind, or "Missing").
#ifndef tests_daq_FileStream_hh
#define tests_daq_FileStream_hh

#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Persistency/Provenance/EventID.h"
#include "artdaq-core/Data/Fragment.hh"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarndaqtest {

using Fragments = std::vector<artdaq::Fragment>;

struct StreamEvent {
  art::EventID id;
  std::string file;                           // the file the event was read from
  std::map<std::string, Fragments> products;  // by product instance
};

class FileStream {
 public:
  explicit FileStream(std::vector<std::string> files);
  ~FileStream();

  // Reads the next event of the stream into e: false after the last event of
  // the last file. Throws cet::exception "FileOpenError" or "FileReadError"
  // for a file that is missing or damaged, "DictionaryReadError" for product
  // bytes that do not form their product, "DataCheck" for an event holding
  // two "daq" products of one instance.
  bool next(StreamEvent& e);

  // Files opened so far.
  std::size_t filesOpened() const { return opened_; }

 private:
  bool openNext();
  void readProducts(art::DataFileReader::IndexEntry const& entry, StreamEvent& e);

  std::vector<std::string> files_;
  std::size_t opened_ = 0;
  std::unique_ptr<art::DataFileReader> reader_;
  std::map<std::int64_t, std::string> instances_;  // product id -> instance, current file
};

}  // namespace tarndaqtest

#endif
