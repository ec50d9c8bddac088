// Rebuilding the fragments of a compressed digitizer product read from a data
// file, with the code table that the file records for the product
// (tarndaq/ArtModules/RecordedTables.hh), so that a reader of the file needs
// no table of its own. The decoder of each table (a prefix code or an ANS
// frequency table, tarndaq/Compression/TableDecoder.hh) is built once and
// kept.
#ifndef tarndaq_DataAccess_Decompress_hh
#define tarndaq_DataAccess_Decompress_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/ArtModules/RecordedTables.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace art {
class DataFileReader;
}

namespace tarn {

class TableDecoder;

namespace data {

class Decompressor {
 public:
  // Decoders kept at most; a file holds a table or two.
  static constexpr std::size_t kMaxDecoders = 8;

  // Decodes with the tables recorded in the file only.
  Decompressor();
  // Decodes also with `given` (a table file the reader names, of either
  // kind, as readCodeTable reads it): products
  // written before tables were recorded, and products whose recorded table it
  // is, whether or not the file holds the record.
  explicit Decompressor(CodeTable given);
  ~Decompressor();
  Decompressor(Decompressor const&) = delete;
  Decompressor& operator=(Decompressor const&) = delete;

  // The fragments of product, read from the file of reader (what: the file,
  // event and product, for messages), one per entry and in order, decoded
  // with the table the file records for it (or the given one, as above).
  // Throws cet::exception "DecompressionNeedsTable" when the product carries
  // no table hash (it was written before tables were recorded) and no table
  // was given, "CodeTableMismatch" naming both tables when the given table is
  // not the one the product was coded with or is not of the kind its coding
  // mode needs (a frequency table for bias 5, a prefix code otherwise),
  // "DecompressionUnsupported" when it was not coded with a code table, the
  // errors of recordedTable ("CodeTableMissing", "CodeTableCorrupt"), of the
  // decoder's construction ("AnsTable" and the prefix decoder's) and of
  // decodeProduct ("UnknownCodingMode", "BadCompressedProduct",
  // "DecodeError"), each with `what` in front.
  std::vector<artdaq::Fragment> operator()(art::DataFileReader& reader,
                                           CompressedV172x const& product, std::string const& what);

 private:
  TableDecoder const& decoder(art::DataFileReader& reader, CompressedV172x const& product,
                              std::string const& what);
  TableDecoder const& keep(std::string const& hash, SymTable const& rows);

  std::optional<CodeTable> given_;
  std::map<std::string, std::unique_ptr<TableDecoder const>> decoders_;  // by table hash
};

}  // namespace data
}  // namespace tarn

#endif
