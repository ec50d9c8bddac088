// TarnCompression: codes the samples of every raw digitizer fragment of one
// board model with a table read from a file (a prefix code, or for the
// lpc_ans mode an ANS frequency table), and puts the result
// into the event as one CompressedV172x under the same instance name. It can
// print a line per fragment with the compression ratios, and write a record of
// the sizes of every compressed fragment at the end of each run.
//
// The table travels with the data: each product carries the table's SHA-256
// hash, and the table itself is recorded once in every data file the job
// writes (RecordedTables.hh), so that decompression needs no table file and
// refuses a wrong one.
//
// Configuration:
//   module_label        (required)   printed in the per-fragment line
//   raw_label           ("daq")      module label of the raw fragments
//   instance_name       (required)   "V1720" or "V1724": input and output instance
//   table_file          (required)   code-table file: in table form, or for
//                                    coding "lpc_ans" the frequency file
//                                    (first word "ans_frequencies", the
//                                    statistics collector's
//                                    <prefix>_ans_lpc.txt); a table of the
//                                    other kind is a "Configuration" error
//   table_file_path     ("TARNDAQ_CONFIG_PATH")  variable holding the search
//                                    path, or the search path itself
//   use_diffs           (required)   code differences of successive samples
//                                    (16-bit symbols, a 65536-row table)
//   coding              (absent)     the coding mode: "values", "differences"
//                                    (also "diffs"), "order2", "order3",
//                                    "lpc" or "lpc_ans".
//                                    Absent, use_diffs alone chooses values
//                                    or differences. Given, use_diffs must
//                                    agree: true for differences, false for
//                                    every other mode (a contradiction is a
//                                    "Configuration" error). order2 and order3
//                                    code the residuals of the fixed predictor
//                                    of that order, each channel block from
//                                    its own first sample, as 16-bit values
//                                    with a 65536-row table (CodingMode.hh);
//                                    the product's bias names the mode (0
//                                    values, 1 differences, 2, 3). "lpc"
//                                    codes the residuals of the fitted linear
//                                    predictor of lpc_file (Lpc.hh) in the
//                                    same way; the product carries its
//                                    coefficients (bias 4). "lpc_ans" codes
//                                    the same residuals of lpc_file's
//                                    predictor with the ANS entropy coder and
//                                    the frequency table (Ans.hh), which comes
//                                    closer to their entropy than a prefix
//                                    code; the product carries the
//                                    coefficients too (bias 5)
//   lpc_file            (required with coding "lpc" or "lpc_ans", refused
//                                    without them)
//                                    the predictor file the statistics
//                                    collector wrote beside its tables
//                                    (<prefix>_lpc.txt), found as table_file
//                                    is, read with every check
//   perf_print          (false)      one line per fragment on standard output
//   record_compression  (false)      add the records of each run to compression_stats_<pid>.txt
//                                    at its end; every compressor of the process adds to
//                                    the one file, which the process's first write truncates
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/ArtModules/CodingMode.hh"
#include "tarndaq/ArtModules/ProcessFile.hh"
#include "tarndaq/ArtModules/RecordedTables.hh"
#include "tarndaq/ArtModules/TableFile.hh"
#include "tarndaq/Compression/Ans.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/Predictor.hh"
#include "tarndaq/Compression/StatsKeeper.hh"
#include "tarndaq/Compression/SymTable.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <unistd.h>

#include <iostream>
#include <list>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn {

namespace {

// The sizes of one compressed fragment, in 64-bit words.
struct compression_record {
  compression_record(art::EventID const& e, artdaq::Fragment const& frag, DataVec const& comp)
      : eid(e),
        fid(frag.fragmentID()),
        uncompressed_size(frag.dataSize()),
        compressed_size(comp.size()) {}

  art::EventID eid;
  artdaq::Fragment::fragment_id_t fid;
  std::size_t uncompressed_size;
  std::size_t compressed_size;
};

// "run subrun event fragment_id uncompressed compressed".
std::ostream& operator<<(std::ostream& os, compression_record const& r) {
  return os << r.eid.run() << " " << r.eid.subRun() << " " << r.eid.event() << " " << r.fid << " "
            << r.uncompressed_size << " " << r.compressed_size;
}

// The coding mode: "coding" when given (which use_diffs must agree with),
// else differences or values by use_diffs. Throws cet::exception
// "Configuration" for an unknown mode or a contradiction.
unsigned codingOf(fhicl::ParameterSet const& ps, bool use_diffs) {
  if (!ps.has_key("coding")) return use_diffs ? 1 : 0;
  std::string const coding = ps.get<std::string>("coding");
  unsigned const order = parseCodingName(coding);
  if ((order == 1) != use_diffs)
    throw cet::exception("Configuration")
        << "TarnCompression: coding \"" << coding
        << "\" contradicts use_diffs: " << (use_diffs ? "true" : "false")
        << " (use_diffs is true for differences and false for values, order2, order3, lpc and "
           "lpc_ans)";
  return order;
}

// The fitted predictor of "lpc_file" for the modes of the fitted predictor
// (lpc, lpc_ans), nothing for the others. Throws cet::exception
// "Configuration" for an lpc_file with another mode or one of those modes
// without it, the file search's "FileOpenError" and the reader's
// "LpcFileError".
CompressedV172x::Predictor predictorOf(fhicl::ParameterSet const& ps, unsigned order,
                                       std::string const& table_file_path) {
  bool const has = ps.has_key("lpc_file");
  bool const needs = usesFittedPredictor(order);
  if (has && !needs)
    throw cet::exception("Configuration")
        << "TarnCompression: lpc_file is given for coding \"" << codingName(order)
        << "\", which has no fitted predictor";
  if (!has && needs)
    throw cet::exception("Configuration")
        << "TarnCompression: coding \"" << codingName(order)
        << "\" needs lpc_file, the predictor file of the statistics";
  if (!has) return {};
  std::string const file = findTableFile(ps.get<std::string>("lpc_file"), table_file_path);
  return predictorForProduct(readLpcFile(file));
}

// Symbol width: 16 when differences or predictor residuals are coded, else
// the digitizer's ADC width (0 for an unknown board kind).
int symbolBits(std::string const& instance, unsigned order) {
  if (order > 0) return 16;
  if (instance == "V1724") return 14;
  if (instance == "V1720") return 12;
  return 0;
}

// Refuses a table of the other kind than mode codes with: a frequency table
// for lpc_ans, a prefix code for every other mode. Throws cet::exception
// "Configuration" naming the table file.
void checkTableKindFor(CodeTable const& table, unsigned mode) {
  bool const needs = usesFrequencyTable(mode);
  if (isAnsRows(table.rows) == needs) return;
  throw cet::exception("Configuration")
      << "TarnCompression: coding \"" << codingName(mode) << "\" codes with " << tableKind(needs)
      << (needs ? " (an \"ans_frequencies\" file)" : "") << ", but table_file '" << table.name
      << "' is " << tableKind(!needs);
}

// The prefix-code encoder of table for every mode but lpc_ans. Throws as
// checkTableKindFor does, and the encoder's errors for an unusable table.
std::optional<Encoder> prefixEncoder(CodeTable const& table, unsigned mode) {
  checkTableKindFor(table, mode);
  if (usesFrequencyTable(mode)) return std::nullopt;
  return std::optional<Encoder>(std::in_place, table.rows, mode == 1);
}

// The ANS encoder of table for lpc_ans. Throws the frequency table's
// "AnsTable" for an invalid one.
std::optional<AnsEncoder> ansEncoder(CodeTable const& table, unsigned mode) {
  if (!usesFrequencyTable(mode)) return std::nullopt;
  return std::optional<AnsEncoder>(std::in_place, ansFromRows(table.rows, table.name));
}

}  // namespace

class TarnCompression : public art::EDProducer {
 public:
  // Reads the configuration, the code table and the predictor file; throws
  // cet::exception "Configuration" for an unknown "coding", one that
  // contradicts "use_diffs", a table of the other kind than the coding's or
  // an lpc_file that does not fit it, the
  // predictor file's "FileOpenError" and "LpcFileError", std::runtime_error "invalid instance name
  // given" for an unknown board kind coding values (after the table has been read), and the table
  // reader's and encoder's errors for an unusable table; records the table for the job's data files
  // ("CodeTableCorrupt" if an input file holds a damaged record of it).
  explicit TarnCompression(fhicl::ParameterSet const& ps);

  // Compresses the fragments of ("raw_label", "instance_name"); an event
  // without them is logged and gets no product.
  void produce(art::Event& e) override;
  void endSubRun(art::SubRun&) override {}
  // Adds the records kept since the last successful write to the process's
  // record file, when "record_compression" is set; a failure is reported on
  // standard error (an unopened file keeps the records for the next run's end).
  void endRun(art::Run& r) override;

 private:
  // Codes fragment i of frags into entry i of product and returns the entry.
  DataVec const& compressOne(std::vector<artdaq::Fragment> const& frags, std::size_t i,
                             CompressedV172x& product);
  void printRatios(art::Event const& e, std::size_t i, std::size_t uncompressed,
                   std::size_t compressed) const;

  std::string const mod_label_;
  std::string const raw_label_;
  std::string const inst_name_;
  std::string const table_file_;
  std::string const table_file_path_;
  bool use_diffs_;
  unsigned order_;
  bool perf_print_;
  int bits_;
  CodeTable table_;
  std::optional<Encoder> encode_;  // every mode but lpc_ans
  std::optional<AnsEncoder> ans_;  // lpc_ans
  bool record_compression_;
  std::list<compression_record> records_;
  StatsKeeper stats_;
  // The fitted predictor of the lpc mode (no coefficients for the others).
  CompressedV172x::Predictor predictor_;
  LpcPredictor lpc_;
  // The residuals of the fragment being coded with a predictor.
  ADCCountVec residuals_;
};

TarnCompression::TarnCompression(fhicl::ParameterSet const& ps)
    : mod_label_(ps.get<std::string>("module_label")),
      raw_label_(ps.get<std::string>("raw_label", "daq")),
      inst_name_(ps.get<std::string>("instance_name")),
      table_file_(ps.get<std::string>("table_file")),
      table_file_path_(ps.get<std::string>("table_file_path", "TARNDAQ_CONFIG_PATH")),
      use_diffs_(ps.get<bool>("use_diffs")),
      order_(codingOf(ps, use_diffs_)),
      perf_print_(ps.get<bool>("perf_print", false)),
      bits_(symbolBits(inst_name_, order_)),
      table_(readCodeTable(table_file_, table_file_path_, static_cast<std::size_t>(bits_))),
      encode_(prefixEncoder(table_, order_)),
      ans_(ansEncoder(table_, order_)),
      record_compression_(ps.get<bool>("record_compression", false)),
      predictor_(predictorOf(ps, order_, table_file_path_)),
      lpc_{predictor_.shift, predictor_.coefficients} {
  produces<CompressedV172x>(inst_name_);
  if (bits_ == 0) throw std::runtime_error("invalid instance name given");
  recordJobTable(table_);
}

void TarnCompression::produce(art::Event& e) {
  art::Handle<std::vector<artdaq::Fragment>> raw;
  e.getByLabel(raw_label_, inst_name_, raw);
  if (!raw.isValid()) {
    mf::LogInfo("TarnCompression")
        << "Run " << e.run() << ", subrun " << e.subRun() << ", event " << e.event() << " has no "
        << inst_name_ << " data." << std::endl;
    return;
  }
  std::vector<artdaq::Fragment> const& frags = *raw;
  auto product = std::make_unique<CompressedV172x>(frags);
  product->setMetadata(static_cast<std::size_t>(bits_), CompressedV172x::AlgoHuffman,
                       codingBias(order_));
  product->setTableHash(table_.hash);
  product->setPredictor(predictor_);
  for (std::size_t i = 0; i < frags.size(); ++i) {
    DataVec const& entry = compressOne(frags, i, *product);
    stats_.put(frags[i].dataSize(), entry.size());
    if (perf_print_) printRatios(e, i, frags[i].dataSize(), entry.size());
  }
  if (record_compression_)
    for (std::size_t i = 0; i < frags.size(); ++i)
      records_.emplace_back(e.id(), frags[i], product->fragment(i));
  e.put(std::move(product), inst_name_);
}

DataVec const& TarnCompression::compressOne(std::vector<artdaq::Fragment> const& frags,
                                            std::size_t i, CompressedV172x& product) {
  artdaq::Fragment const& frag = frags[i];
  // The samples are read in place through the overlay, so the header must
  // not point beyond the payload.
  checkV172xFragment(frag, false);
  V172xFragment const overlay(frag);
  DataVec& entry = product.fragment(i);
  reg_type bits = 0;
  if (order_ < 2) {
    entry.resize(2 * frag.dataSize());
    bits = (*encode_)(overlay.dataBegin(), overlay.dataEnd(), entry);
  } else {
    if (usesFittedPredictor(order_))
      fragmentResiduals(overlay, lpc_, residuals_);
    else
      fragmentResiduals(overlay, order_, residuals_);
    adc_type const* const first = residuals_.data();
    adc_type const* const last = first + residuals_.size();
    if (ans_) {
      bits = (*ans_)(first, last, entry);  // sizes the entry itself
    } else {
      entry.resize(2 * frag.dataSize());
      bits = (*encode_)(first, last, entry);
    }
  }
  entry.resize((bits + reg_size_bits - 1) / reg_size_bits);
  product.setFragmentBitCount(i, bits);
  return entry;
}

void TarnCompression::printRatios(art::Event const& e, std::size_t i, std::size_t uncompressed,
                                  std::size_t compressed) const {
  double const u = static_cast<double>(uncompressed);
  double const c = static_cast<double>(compressed);
  std::cout << "Compression " << mod_label_ << " " << inst_name_ << " " << raw_label_ << " "
            << e.event() << " " << i << " " << u / c << " " << c / u << " "
            << "\n";
}

void TarnCompression::endRun(art::Run&) {
  if (!record_compression_) return;
  std::string const name = "compression_stats_" + std::to_string(getpid()) + ".txt";
  std::cerr << "Attempting to open file: " << name << std::endl;
  std::ostringstream text;
  for (auto const& r : records_) text << r << "\n";
  switch (appendToProcessFile(name, text.str())) {
    case ProcessFileWrite::open_failed:
      std::cerr << "Failed to open the output file." << std::endl;
      return;
    case ProcessFileWrite::write_failed:
      std::cerr << "Failed to write the output file " << name << "." << std::endl;
      break;
    case ProcessFileWrite::ok:
      break;
  }
  records_.clear();
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnCompression)
