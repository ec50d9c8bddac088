// TarnDecompression: turns a CompressedV172x product coded with a table back
// into digitizer fragments, one per compressed entry and in the same order,
// each holding the copied header and metadata and the decoded samples. It puts
// them as a std::vector<artdaq::Fragment> under its own module label and the
// input's instance name.
//
// Configuration:
//   compressed_label  (required)  module label of the CompressedV172x
//   instance_name     (required)  its instance name, and that of the output
//   table_file        (required)  the code-table file the data were coded with
//   table_file_path   ("TARNDAQ_CONFIG_PATH")  variable holding the search
//                                 path, or the search path itself
// Samples are decoded as differences when the product's bias is above 0.
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/ArtModules/Rebuild.hh"
#include "tarndaq/ArtModules/TableFile.hh"
#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/SymTable.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"

#include <memory>
#include <string>
#include <vector>

namespace tarn {

class TarnDecompression : public art::EDProducer {
 public:
  // Reads the configuration and the table; throws the table reader's errors
  // and the decoder's for a table that is not a prefix code.
  explicit TarnDecompression(fhicl::ParameterSet const& ps);

  // Rebuilds the fragments of the product ("compressed_label",
  // "instance_name"); a missing product ends the event with the framework's
  // product-not-found error, a damaged one with "BadCompressedProduct" or the
  // decoder's "DecodeError".
  void produce(art::Event& e) override;
  void endSubRun(art::SubRun&) override {}
  void endRun(art::Run&) override {}

 private:
  std::string compressed_label_;
  std::string inst_name_;
  std::string table_file_;
  std::string table_file_path_;
  SymTable table_;
  Decoder decode_;
};

TarnDecompression::TarnDecompression(fhicl::ParameterSet const& ps)
    : compressed_label_(ps.get<std::string>("compressed_label")),
      inst_name_(ps.get<std::string>("instance_name")),
      table_file_(ps.get<std::string>("table_file")),
      table_file_path_(ps.get<std::string>("table_file_path", "TARNDAQ_CONFIG_PATH")),
      table_(readAndSortTable(table_file_, table_file_path_)),
      decode_(table_) {
  produces<std::vector<artdaq::Fragment>>(inst_name_);
}

void TarnDecompression::produce(art::Event& e) {
  art::Handle<CompressedV172x> handle;
  e.getByLabel(compressed_label_, inst_name_, handle);
  CompressedV172x const& product = *handle;
  bool const use_diffs = product.getBias() > 0;
  auto decode = [this, use_diffs](reg_type bits, DataVec const& words, adc_type* out,
                                  adc_type const* out_end) {
    decode_(bits, words.begin(), out, out_end, use_diffs);
  };
  auto frags = std::make_unique<std::vector<artdaq::Fragment>>(rebuildFragments(product, decode));
  e.put(std::move(frags), inst_name_);
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnDecompression)
