// TarnExpDecomp: rebuilds digitizer fragments from a CompressedV172x product
// whose entries hold run-length streams in the built-in exponential code; no
// table file is needed. One output fragment per entry, in order, with the
// copied header and metadata, put as a std::vector<artdaq::Fragment> under the
// module's own label and the input's instance name. The product's algorithm
// field is not consulted; its symbol width gives the bits per sample. Its
// bias is consulted only to refuse the predictor modes (2 and 3, and 4 and 5,
// the fitted predictor with a prefix code or a frequency table) and unknown
// modes (above 5), which the exponential code never carries
// ("UnknownCodingMode", naming the product and the bias); 1 and below decode
// as they always have.
// A product that carries a code-table hash was coded with that table, not
// with the exponential code, and is refused ("CodeTableMismatch") rather than
// decoded into wrong samples.
//
// Configuration:
//   compressed_label  ("daq")     module label of the CompressedV172x
//   instance_name     (required)  its instance name, and that of the output
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/ArtModules/Rebuild.hh"
#include "tarndaq/Compression/ExpDecode.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"

#include <memory>
#include <string>
#include <vector>

namespace tarn {

class TarnExpDecomp : public art::EDProducer {
 public:
  explicit TarnExpDecomp(fhicl::ParameterSet const& ps);

  // Rebuilds the fragments of the product ("compressed_label",
  // "instance_name"). A missing product ends the event with the framework's
  // product-not-found error; a damaged one, or a stream that holds more sample
  // bits than its header announces, with "BadCompressedProduct" or
  // "DecodeError" (nothing is written outside the rebuilt fragment); one
  // coded with a table "CodeTableMismatch"; one whose bias names a predictor
  // or an unknown mode "UnknownCodingMode". A stream
  // with fewer leaves the remaining samples at 0; an entry without code words
  // comes out as its header alone.
  void produce(art::Event& e) override;
  void endSubRun(art::SubRun&) override {}
  void endRun(art::Run&) override {}

 private:
  std::string comp_label_;
  std::string inst_name_;
};

TarnExpDecomp::TarnExpDecomp(fhicl::ParameterSet const& ps)
    : comp_label_(ps.get<std::string>("compressed_label", "daq")),
      inst_name_(ps.get<std::string>("instance_name")) {
  produces<std::vector<artdaq::Fragment>>(inst_name_);
}

void TarnExpDecomp::produce(art::Event& e) {
  art::Handle<CompressedV172x> handle;
  e.getByLabel(comp_label_, inst_name_, handle);
  CompressedV172x const& product = *handle;
  if (product.getBias() > 1 || !product.predictor().coefficients.empty())
    throw cet::exception("UnknownCodingMode")
        << "compressed product " << comp_label_ << ":" << inst_name_ << " in run " << e.run()
        << ", subrun " << e.subRun() << ", event " << e.event() << " names coding mode "
        << product.getBias() << " (bias " << product.getBias() << "), "
        << (product.getBias() <= 5 ? "predictor residuals coded with a table, which the "
                                     "exponential-code decoder cannot decode: decompress it "
                                     "with TarnDecompression"
                                   : "which this build does not know")
        << "; nothing decoded";
  if (!product.tableHash().empty())
    throw cet::exception("CodeTableMismatch")
        << "compressed product " << comp_label_ << ":" << inst_name_ << " in run " << e.run()
        << ", subrun " << e.subRun() << ", event " << e.event()
        << " was coded with code table (sha256 " << product.tableHash()
        << "), not with the exponential code: decompress it with TarnDecompression";
  std::size_t const adc_bits = product.getAdcBits();
  auto decode = [adc_bits](reg_type bits, DataVec const& words, adc_type* out,
                           adc_type const* out_end) {
    decodePod(adc_bits, bits, words.data(), out, out_end);
  };
  auto frags = std::make_unique<std::vector<artdaq::Fragment>>(rebuildFragments(product, decode));
  e.put(std::move(frags), inst_name_);
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnExpDecomp)
