// RecordedTables: the code tables that travel with compressed data.
// Part of libtarndaq_ArtModules (which links art_Framework_IO_Root for the
// data-file reader and OpenSSL's libcrypto for SHA-256).
//
// The compression producer records the table it codes with in every data file
// its products go to: once per table per file, as a file record (see
// art/Framework/IO/Root/FileRecords.h) named recordName(hash), whose bytes
// are encodeTable's. Each CompressedV172x it writes carries the table's hash
// (CompressedV172x::tableHash()); products written before tables were
// recorded carry none. A frequency table of the ANS coding travels the same
// way, as its rows (tarndaq/Compression/Ans.hh), and TableDecoder builds the
// decoder of either kind from the rows.
//
// Reading a data file outside a job (a Python reader, a tool):
//
//   art::DataFileReader file("run1.art");
//   tarn::CompressedV172x const& product = ...;  // read by its dictionary
//   std::optional<tarn::CodeTable> table = tarn::recordedTable(file, product);
//   if (!table) { /* written before tables were recorded: the caller must name
//                    the table, e.g. tarn::readAndSortTable(name, path) */ }
//   tarn::TableDecoder const decoder(table->rows);  // once per table, not per
//                                                   // event (keep it by table->hash)
//   std::vector<artdaq::Fragment> frags = tarn::decodeProduct(product, decoder);
//
// Inside a job, jobTable(hash) finds the tables that a compressor of the job
// recorded or that RootInput read from the job's input files.
#ifndef tarndaq_ArtModules_RecordedTables_hh
#define tarndaq_ArtModules_RecordedTables_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/Compression/SymTable.hh"
#include "tarndaq/Compression/TableDecoder.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"

#include <optional>
#include <string>
#include <vector>

namespace art {
class DataFileReader;
}

namespace tarn {

// A code table and what identifies it.
struct CodeTable {
  std::string name;  // the table file it was read from, as configured (for messages)
  SymTable rows;     // in table form, sorted by symbol (a frequency table's rows
                     // have bit count 0: Ans.hh's ansRows)
  std::string hash;  // tableHash(rows)
};

// SHA-256 of the rows, as 64 lower-case hexadecimal digits. The rows are
// hashed in (symbol, code, bit count) order, each field as 8 little-endian
// bytes, so the hash depends on the table's content only, not on the order
// or spacing of its file. Throws cet::exception "CodeTableHash" if libcrypto
// fails.
std::string tableHash(SymTable const& rows);

// The table of a table file with its name and hash, found as the producers
// find it (findTableFile). A file whose first word is "ans_frequencies" is a
// frequency table (isAnsFile), read by readAnsFile and kept as its rows
// (ansRows); any other file is a prefix-code table, read by readTable. Throws
// what readTable throws ("FileOpenError", "TableFormatError") or what
// readAnsFile throws ("FileOpenError", "AnsFileError").
CodeTable readCodeTable(std::string const& table_file, std::string const& table_file_path,
                        std::size_t bits);

// The file-record name of the table with this hash: "tarn::CodeTable/" + hash.
std::string recordName(std::string const& hash);

// A table's record bytes, and back. encodeTable keeps at most 4096 bytes of
// the name, control characters as '?'. decodeTable treats its bytes as
// hostile: a short, over-long or malformed record (at most 2^20 rows, a name
// of at most 4096 bytes without control characters), or one whose rows do
// not give expected_hash, throws cet::exception "CodeTableCorrupt" naming
// where (a file, a record).
std::vector<unsigned char> encodeTable(CodeTable const& table);
CodeTable decodeTable(std::vector<unsigned char> const& bytes, std::string const& expected_hash,
                      std::string const& where);

// The table product was coded with, as recorded in file; std::nullopt when
// product carries no table hash (written before tables were recorded).
// Throws cet::exception "CodeTableMissing" naming the file and hash when the
// file holds no record of that table, "CodeTableCorrupt" when the record is
// damaged, and the reader's "FileReadError".
std::optional<CodeTable> recordedTable(art::DataFileReader& file, CompressedV172x const& product);

// Records table for every data file this job writes (once per file), and
// for jobTable. Recording the same table again does nothing.
void recordJobTable(CodeTable const& table);

// The table with this hash among those recorded by this job or read from its
// input files; std::nullopt when there is none. Throws "CodeTableCorrupt" when
// the record of that name is damaged.
std::optional<CodeTable> jobTable(std::string const& hash);

// "an ANS frequency table" or "a prefix-code table", for messages.
std::string tableKind(bool frequencies);

// Checks that decoder is of the kind of table product's coding mode needs:
// a frequency table for bias 5, a prefix code for every other bias. Throws
// codingOrder's "UnknownCodingMode" for a mode it does not know, and
// cet::exception "CodeTableMismatch" naming `what` (the product), the kind
// it needs and the kind of decoder when they differ.
void checkTableKind(CompressedV172x const& product, TableDecoder const& decoder,
                    std::string const& what);

// The fragments of product decoded with decoder (built from the table it
// was coded with): one per entry, in order, each with the copied header and
// metadata and the decoded samples, in the coding mode the product's bias
// names (CodingMode.hh: values for 0 and below, differences for 1, the
// predictor residuals of orders 2 and 3, the fitted predictor's residuals for
// 4 and 5, with the coefficients the product carries). Throws, before
// decoding anything, checkTableKind's "UnknownCodingMode" (any other bias, a
// predictor field that does not fit the bias) and "CodeTableMismatch" (a
// decoder of the other kind than the mode's); then the rebuild's
// "BadCompressedProduct" and the decoder's "DecodeError".
// It does not check the table's hash: callers compare tableHash() first.
std::vector<artdaq::Fragment> decodeProduct(CompressedV172x const& product,
                                            TableDecoder const& decoder);
// The same with a decoder built from table (throws the decoder's table
// errors as well); build a TableDecoder once instead when decoding many
// products.
std::vector<artdaq::Fragment> decodeProduct(CompressedV172x const& product, SymTable const& table);

}  // namespace tarn

#endif
