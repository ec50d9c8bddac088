// TarnDecompression: turns a CompressedV172x product coded with a table back
// into digitizer fragments, one per compressed entry and in the same order,
// each holding the copied header and metadata and the decoded samples. It puts
// them as a std::vector<artdaq::Fragment> under its own module label and the
// input's instance name.
//
// The table is the one the product was coded with, recorded in the data
// (RecordedTables.hh): without "table_file" the module decodes with the
// recorded table; with one, the configured table must have the product's table
// hash, or the job stops with "CodeTableMismatch" naming both tables before
// anything of the event is put. Products written before tables were recorded
// carry no hash: they are decoded with the configured table, unchecked, with
// one warning per job.
//
// Configuration:
//   compressed_label  (required)  module label of the CompressedV172x
//   instance_name     (required)  its instance name, and that of the output
//   table_file        ("")        the code-table file the data were coded
//                                 with, a prefix-code table or (for lpc_ans)
//                                 a frequency table ("ans_frequencies"
//                                 file); "" (or absent): the recorded table
//   table_file_path   ("TARNDAQ_CONFIG_PATH")  variable holding the search
//                                 path, or the search path itself
// The product's bias names the coding mode (CodingMode.hh): sample values
// for 0 and below, differences for 1 (as products have always been decoded),
// the residuals of the fixed predictors of orders 2 and 3 and, for 4 and 5,
// of the fitted linear predictor whose coefficients the product carries
// (symbol width 16), decoded as values and turned back into samples channel
// block by block. Bias 5 is coded with a frequency table, every other bias
// with a prefix code: a table of the other kind is refused
// ("CodeTableMismatch"). A product naming any other mode is refused
// ("UnknownCodingMode", naming the product and its bias) before anything is
// decoded.
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/ArtModules/CodingMode.hh"
#include "tarndaq/ArtModules/RecordedTables.hh"
#include "tarndaq/Compression/TableDecoder.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

namespace {

// The warning about products without a table hash is given once per job,
// whatever the number of decompressors.
bool unchecked_warned = false;

// A table with the decoder built on it.
struct DecodingTable {
  explicit DecodingTable(CodeTable t) : table(std::move(t)), decode(table.rows) {}
  CodeTable table;
  TableDecoder decode;
};

}  // namespace

class TarnDecompression : public art::EDProducer {
 public:
  // Reads the configuration and, when "table_file" is given, the table (of
  // either kind); throws the table reader's errors and the decoder's for a
  // table that is neither a prefix code nor a valid frequency table.
  explicit TarnDecompression(fhicl::ParameterSet const& ps);

  // Rebuilds the fragments of the product ("compressed_label",
  // "instance_name"); a missing product ends the event with the framework's
  // product-not-found error, a damaged one with "BadCompressedProduct" or the
  // decoder's "DecodeError". A configured table other than the one the
  // product was coded with throws "CodeTableMismatch"; no table to decode with
  // (no hash and no "table_file", or a hash whose table the job does not hold)
  // throws "CodeTableMissing"; a damaged recorded table "CodeTableCorrupt"; a
  // coding mode this build does not know "UnknownCodingMode"; a table of the
  // other kind than the mode's (an unhashed product's configured table)
  // "CodeTableMismatch".
  void produce(art::Event& e) override;
  void endSubRun(art::SubRun&) override {}
  void endRun(art::Run&) override {}

 private:
  // The decoder for product's table, as described above.
  TableDecoder const& decoderFor(CompressedV172x const& product, art::Event const& e);
  TableDecoder const& recordedDecoder(std::string const& hash, art::Event const& e);
  // Throws "CodeTableMismatch" when the configured table is not of the kind
  // mode needs.
  void checkConfiguredKind(unsigned mode, art::Event const& e) const;
  // "label:instance in run R, subrun S, event E", for messages.
  std::string where(art::Event const& e) const;

  std::string compressed_label_;
  std::string inst_name_;
  std::string table_file_;
  std::string table_file_path_;
  std::optional<DecodingTable> configured_;
  // Recorded tables used so far, by hash.
  std::map<std::string, DecodingTable> recorded_;
};

TarnDecompression::TarnDecompression(fhicl::ParameterSet const& ps)
    : compressed_label_(ps.get<std::string>("compressed_label")),
      inst_name_(ps.get<std::string>("instance_name")),
      table_file_(ps.get<std::string>("table_file", "")),
      table_file_path_(ps.get<std::string>("table_file_path", "TARNDAQ_CONFIG_PATH")) {
  if (!table_file_.empty()) configured_.emplace(readCodeTable(table_file_, table_file_path_, 12));
  produces<std::vector<artdaq::Fragment>>(inst_name_);
}

void TarnDecompression::produce(art::Event& e) {
  art::Handle<CompressedV172x> handle;
  e.getByLabel(compressed_label_, inst_name_, handle);
  CompressedV172x const& product = *handle;
  std::string const what = where(e);
  unsigned const order = codingOrder(product, what);  // refuses a mode this build cannot decode
  if (configured_) checkConfiguredKind(order, e);
  TableDecoder const& decoder = decoderFor(product, e);
  checkTableKind(product, decoder, what);  // a recorded table of the other kind
  auto frags = std::make_unique<std::vector<artdaq::Fragment>>(decodeProduct(product, decoder));
  e.put(std::move(frags), inst_name_);
}

TableDecoder const& TarnDecompression::decoderFor(CompressedV172x const& product,
                                                  art::Event const& e) {
  std::string const& hash = product.tableHash();
  if (hash.empty()) {
    if (!configured_)
      throw cet::exception("CodeTableMissing")
          << where(e)
          << " carries no code-table hash (written before tables were recorded with the "
             "data) and no table_file is configured: name the table it was coded with in "
             "table_file";
    if (!unchecked_warned)
      mf::LogWarning("TarnDecompression")
          << where(e) << " and any other products written before code tables were recorded "
          << "with the data cannot be checked: decoding with the configured table '" << table_file_
          << "' (sha256 " << configured_->table.hash << ") unchecked";
    unchecked_warned = true;
    return configured_->decode;
  }
  if (!configured_) return recordedDecoder(hash, e);
  if (hash == configured_->table.hash) return configured_->decode;
  std::optional<CodeTable> const recorded = jobTable(hash);
  throw cet::exception("CodeTableMismatch")
      << where(e) << " was coded with code table "
      << (recorded ? "'" + recorded->name + "' " : std::string("")) << "(sha256 " << hash
      << "), but table_file '" << table_file_ << "' is another table (sha256 "
      << configured_->table.hash
      << "); nothing decoded: leave table_file out to use the recorded table";
}

TableDecoder const& TarnDecompression::recordedDecoder(std::string const& hash,
                                                       art::Event const& e) {
  auto it = recorded_.find(hash);
  if (it != recorded_.end()) return it->second.decode;
  std::optional<CodeTable> table = jobTable(hash);
  if (!table)
    throw cet::exception("CodeTableMissing")
        << where(e) << " was coded with code table (sha256 " << hash
        << "), which the input files do not hold, and no table_file is configured";
  return recorded_.emplace(hash, DecodingTable(std::move(*table))).first->second.decode;
}

void TarnDecompression::checkConfiguredKind(unsigned order, art::Event const& e) const {
  bool const needs = usesFrequencyTable(order);
  if (configured_->decode.frequencies() == needs) return;
  throw cet::exception("CodeTableMismatch")
      << where(e) << " is coded in mode " << codingName(order) << ", which needs "
      << tableKind(needs) << ", but table_file '" << table_file_ << "' is " << tableKind(!needs)
      << "; nothing decoded";
}

std::string TarnDecompression::where(art::Event const& e) const {
  return "compressed product " + compressed_label_ + ":" + inst_name_ + " in run " +
         std::to_string(e.run()) + ", subrun " + std::to_string(e.subRun()) + ", event " +
         std::to_string(e.event());
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnDecompression)
