/*
 * Decodes compressed products into fragments, choosing the code table by the hash each product
 * carries. The call operator checks the coding algorithm, gets a decoder from decoder() and runs
 * decodeProduct with it. decoder() uses the given table if there is one and otherwise the table
 * recorded in the file, and keep() stores what was built under the table's hash for later
 * products.
 */
#include "tarndaq/DataAccess/Decompress.hh"

#include "cetlib/exception.h"
#include "tarndaq/ArtModules/RecordedTables.hh"
#include "tarndaq/Compression/TableDecoder.hh"

namespace tarn {
namespace data {

Decompressor::Decompressor() = default;
Decompressor::Decompressor(CodeTable given) : given_(std::move(given)) {}
Decompressor::~Decompressor() = default;

TableDecoder const& Decompressor::keep(std::string const& hash, SymTable const& rows) {
  // Emptying the map destroys the decoders that earlier calls returned by reference, so a caller
  // must not hold one across calls. With a limit of 8, the ninth table drops the eight before it.
  if (decoders_.size() >= kMaxDecoders) decoders_.clear();
  auto& slot = decoders_[hash];
  slot = std::make_unique<TableDecoder const>(rows);
  return *slot;
}

TableDecoder const& Decompressor::decoder(art::DataFileReader& reader,
                                          CompressedV172x const& product, std::string const& what) {
  std::string const& hash = product.tableHash();
  // A given table takes the place of the file's record, which is then not consulted. A product
  // without a hash cannot be checked against it and is decoded with it as it stands.
  if (given_) {
    if (!hash.empty() && hash != given_->hash)
      throw cet::exception("CodeTableMismatch")
          << what << " was coded with code table " << hash << ", not with the table given, '"
          << given_->name << "' (" << given_->hash << ")";
    auto const it = decoders_.find(given_->hash);
    return it != decoders_.end() ? *it->second : keep(given_->hash, given_->rows);
  }
  if (hash.empty())
    throw cet::exception("DecompressionNeedsTable")
        << what << " was written before code tables were recorded in data files, so the "
        << "file does not say which table decodes it: name its table file (table_file)";
  auto const it = decoders_.find(hash);
  if (it != decoders_.end()) return *it->second;
  try {
    return keep(hash, recordedTable(reader, product)->rows);
  } catch (cet::exception const& e) {
    // Rethrown under the same category, so callers can still tell the errors apart, with the file,
    // event and product put in front.
    throw cet::exception(e.category()) << what << ": " << e.explain_self();
  }
}

std::vector<artdaq::Fragment> Decompressor::operator()(art::DataFileReader& reader,
                                                       CompressedV172x const& product,
                                                       std::string const& what) {
  // Checked before a table is looked for, so a product coded another way is reported as such and
  // not as lacking a table.
  if (product.getAlgo() != CompressedV172x::AlgoHuffman)
    throw cet::exception("DecompressionUnsupported")
        << what << " was coded with algorithm " << int(product.getAlgo())
        << ", not with a code table";
  TableDecoder const& d = decoder(reader, product, what);
  try {
    return decodeProduct(product, d);
  } catch (cet::exception const& e) {
    throw cet::exception(e.category()) << what << ": " << e.explain_self();
  }
}

}  // namespace data
}  // namespace tarn
