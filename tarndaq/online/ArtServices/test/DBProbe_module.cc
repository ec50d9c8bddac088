// Test analyzer: at each run start, prints the DBInterface service's current
// run and what the latest entry of a table holds, as a module sees them.
//   table ("calib.pmt_geometry")  table read with latest(table, "")
// Standard output: "DBProbe beginRun <run> current_run <n> r <count> not_normal <list>"
// (channels whose element of column "r" is negative). A failure is logged
// (category "DBProbe", "cannot read db: <text>") and printed as
// "DBProbe beginRun <run> current_run <n> failed".
#include "tarndaq/online/ArtServices/DBInterface.hh"

#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Run.h"
#include "art/Framework/Services/Registry/ServiceHandle.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <iostream>
#include <stdexcept>
#include <string>

namespace tarntest {

class DBProbe : public art::EDAnalyzer {
 public:
  explicit DBProbe(fhicl::ParameterSet const& ps)
      : table_(ps.get<std::string>("table", "calib.pmt_geometry")) {}

  void beginRun(art::Run const& run) override {
    std::string line = "DBProbe beginRun " + std::to_string(run.run());
    try {
      art::ServiceHandle<tarn::DBInterface> db;
      line += " current_run " + std::to_string(db->current_run());
      tarn::db::result const r = db->latest(table_, "");
      std::size_t const n = r.cell_elements("r", 0);
      line += " r " + std::to_string(n) + " not_normal";
      for (std::size_t i = 0; i < n; ++i)
        if (r.get<float>("r", 0, i) < 0) line += " " + std::to_string(i);
    } catch (std::runtime_error const& e) {
      mf::LogError("DBProbe") << "cannot read db: " << e.what();
      line += " failed";
    } catch (cet::exception const& e) {
      mf::LogError("DBProbe") << "cannot read db: " << e.what();
      line += " failed";
    }
    std::cout << line << std::endl;
  }

  void analyze(art::Event const&) override {}

 private:
  std::string table_;
};

}  // namespace tarntest

DEFINE_ART_MODULE(tarntest::DBProbe)
