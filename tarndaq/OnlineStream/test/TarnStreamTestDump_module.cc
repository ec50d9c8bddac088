// TarnStreamTestDump: a test analyzer that describes the fragment vectors of
// each event on standard output, so that the stream tests can check that a
// monitoring job got every product intact:
//   StreamDump event <run> <subrun> <event>
//   StreamDump frags <tag> <event> n <fragments> hash <FNV-1a of every raw word>
//   StreamDump missing <tag> <event>
//   StreamDump record <name> <event> bytes <size> hash <FNV-1a of the bytes>
//   StreamDump record <name> <event> none
// Configuration: tags ([]), labels of std::vector<artdaq::Fragment> products
// ("label:instance"); records ([]), names of file records the job should
// hold (art::FileRecords) by each event.
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/IO/Root/FileRecords.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace tarn {

class TarnStreamTestDump : public art::EDAnalyzer {
 public:
  explicit TarnStreamTestDump(fhicl::ParameterSet const& ps)
      : tags_(ps.get<std::vector<std::string>>("tags", {})),
        records_(ps.get<std::vector<std::string>>("records", {})) {}

  void analyze(art::Event const& e) override {
    std::cout << "StreamDump event " << e.run() << " " << e.subRun() << " " << e.event() << "\n";
    for (auto const& tag : tags_) {
      art::Handle<std::vector<artdaq::Fragment>> h;
      if (!e.getByLabel(tag, h)) {
        std::cout << "StreamDump missing " << tag << " " << e.event() << "\n";
        continue;
      }
      std::uint64_t hash = 14695981039346656037ull;
      for (auto const& f : *h)
        for (auto w : f.rawWords()) hash = (hash ^ w) * 1099511628211ull;
      std::cout << "StreamDump frags " << tag << " " << e.event() << " n " << h->size() << " hash "
                << hash << "\n";
    }
    for (auto const& name : records_) printRecord(name, e.event());
    std::cout.flush();
  }

 private:
  static void printRecord(std::string const& name, std::uint32_t event) {
    auto const r = art::FileRecords::instance().find(name);
    std::cout << "StreamDump record " << name << " " << event;
    if (!r) {
      std::cout << " none\n";
      return;
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char b : r->bytes) hash = (hash ^ b) * 1099511628211ull;
    std::cout << " bytes " << r->bytes.size() << " hash " << hash << "\n";
  }

  std::vector<std::string> tags_;
  std::vector<std::string> records_;
};

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnStreamTestDump)
