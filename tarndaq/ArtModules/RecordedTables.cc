// Code tables recorded with the data: hashing, record bytes, lookup in a
// data file and in the job, and decoding a whole product.
#include "tarndaq/ArtModules/RecordedTables.hh"

#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Framework/IO/Root/FileRecords.h"
#include "art/Persistency/Dictionary/ByteStream.h"
#include "cetlib/exception.h"
#include "tarndaq/ArtModules/CodingMode.hh"
#include "tarndaq/ArtModules/Rebuild.hh"
#include "tarndaq/ArtModules/TableFile.hh"
#include "tarndaq/Compression/Ans.hh"

#include <openssl/evp.h>

#include <algorithm>
#include <tuple>

namespace tarn {

namespace {

constexpr char record_prefix[] = "tarn::CodeTable/";
// The version of the record bytes.
constexpr std::uint32_t record_version = 1;
// Bounds what a damaged row count can make readRecord reserve: 2^20 rows of three 64-bit fields.
constexpr std::size_t max_rows = std::size_t{1} << 20;
// Applied on both sides: recordedName cuts a longer name when writing, readRecord refuses one when
// reading.
constexpr std::size_t max_name_bytes = 4096;
constexpr std::size_t row_bytes = 3 * sizeof(std::uint64_t);

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be negative
// there and count as control characters.
bool isControl(char c) {
  auto const u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// The name as a record holds it: at most max_name_bytes, control characters
// (which would garble a message or a dump line) as '?'.
std::string recordedName(std::string name) {
  name.resize(std::min(name.size(), max_name_bytes));
  std::replace_if(name.begin(), name.end(), isControl, '?');
  return name;
}

// Compares all three fields, so that rows sharing a symbol also have one fixed order. The hash
// then does not depend on the order in which a table file lists its rows.
SymTable canonical(SymTable rows) {
  std::sort(rows.begin(), rows.end(), [](SymCode const& a, SymCode const& b) {
    return std::tie(a.sym_, a.code_, a.bit_count_) < std::tie(b.sym_, b.code_, b.bit_count_);
  });
  return rows;
}

// The rows as the hash and the record hold them: each field as 8
// little-endian bytes, in canonical order.
void writeRows(SymTable const& sorted, art::ByteWriter& out) {
  for (SymCode const& r : sorted) {
    out.u64(r.sym_);
    out.u64(r.code_);
    out.u64(r.bit_count_);
  }
}

// High half of each byte first, so 0x3A becomes "3a"; the 32 bytes of a SHA-256 digest give 64
// digits.
std::string hexDigest(unsigned char const* digest, unsigned size) {
  static char const digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0xF];
  }
  return hex;
}

// The rows must already be in canonical order, since nothing is sorted here. Only rows are hashed,
// not the table's name, so the same code read from two differently named files has one hash.
std::string sortedHash(SymTable const& sorted) {
  std::vector<unsigned char> bytes;
  bytes.reserve(sorted.size() * row_bytes);
  art::ByteWriter out(bytes);
  writeRows(sorted, out);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw cet::exception("CodeTableHash")
        << "SHA-256 of a code table of " << sorted.size() << " rows failed in libcrypto";
  return hexDigest(digest, size);
}

// Reads the fields in the order encodeTable writes them: version, name, row count, rows. A change
// to either function needs the same change in the other and a new record_version. The hash stays
// empty; decodeTable fills it in.
CodeTable readRecord(art::ByteReader& in) {
  std::uint32_t const version = in.u32();
  if (version != record_version)
    in.fail("code-table record version " + std::to_string(version) + " is unknown");
  CodeTable t;
  t.name = in.string();
  // The same limits that recordedName imposes on writing, so a name that breaks them was not
  // written by encodeTable.
  if (t.name.size() > max_name_bytes || std::any_of(t.name.begin(), t.name.end(), isControl))
    in.fail("code-table name longer than 4096 bytes or holding control characters");
  std::size_t const n = in.count(row_bytes);
  // Checked before the reserve, which would otherwise trust a count from the file.
  if (n > max_rows) in.fail("code table of " + std::to_string(n) + " rows, more than 2^20");
  t.rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    SymCode r;
    r.sym_ = in.u64();
    r.code_ = in.u64();
    r.bit_count_ = in.u64();
    t.rows.push_back(r);
  }
  in.expectEnd();
  return t;
}

}  // namespace

std::string tableHash(SymTable const& rows) {
  return sortedHash(canonical(rows));
}

// The file found decides the format: an ANS file is turned into rows, anything else is read as a
// prefix-code table, and only that reader uses bits. The name kept is the configured one, not the
// path where the file was found.
CodeTable readCodeTable(std::string const& table_file, std::string const& table_file_path,
                        std::size_t bits) {
  std::string const found = findTableFile(table_file, table_file_path);
  CodeTable t{table_file, {}, {}};
  t.rows = isAnsFile(found) ? ansRows(readAnsFile(found))
                            : callReadTable(table_file, table_file_path, bits);
  t.hash = tableHash(t.rows);
  return t;
}

std::string recordName(std::string const& hash) {
  return record_prefix + hash;
}

// Stores the rows sorted, as decodeTable demands on reading. table.hash is not written: it belongs
// in the record's name, against which decodeTable checks the rows.
std::vector<unsigned char> encodeTable(CodeTable const& table) {
  std::vector<unsigned char> bytes;
  art::ByteWriter out(bytes);
  out.u32(record_version);
  out.string(recordedName(table.name));
  SymTable const sorted = canonical(table.rows);
  out.u64(sorted.size());
  writeRows(sorted, out);
  return bytes;
}

CodeTable decodeTable(std::vector<unsigned char> const& bytes, std::string const& expected_hash,
                      std::string const& where) {
  CodeTable t;
  // Errors of the byte reader are rethrown under the one category CodeTableCorrupt, with the place
  // the record came from.
  try {
    art::ByteReader in(bytes.data(), bytes.size(), where);
    t = readRecord(in);
  } catch (cet::exception const& e) {
    throw cet::exception("CodeTableCorrupt")
        << where << ": the code-table record is malformed: " << e.explain_self();
  }
  // Rows are stored in canonical order; a record that is not is damaged too.
  SymTable sorted = canonical(t.rows);
  t.hash = sortedHash(sorted);
  // The hash is taken over sorted rows, so two swapped rows would still match it; comparing with
  // the stored order catches that case too.
  if (t.hash != expected_hash || sorted != t.rows)
    throw cet::exception("CodeTableCorrupt")
        << where << ": the code-table record named after table " << expected_hash
        << " holds rows whose hash is " << t.hash;
  // Sorted by symbol, as the table readers give tables.
  std::stable_sort(t.rows.begin(), t.rows.end(),
                   [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  return t;
}

// An empty result means only that the product names no table. A product that names one whose
// record the file lacks is an error, as its table could not be identified otherwise.
std::optional<CodeTable> recordedTable(art::DataFileReader& file, CompressedV172x const& product) {
  std::string const& hash = product.tableHash();
  if (hash.empty()) return std::nullopt;
  std::string const name = recordName(hash);
  auto bytes = file.record(name);
  if (!bytes)
    throw cet::exception("CodeTableMissing")
        << "data file '" << file.path() << "' holds no record of code table " << hash
        << ", with which its compressed products were coded";
  return decodeTable(*bytes, hash, "data file '" + file.path() + "', record '" + name + "'");
}

// table.hash must already be set, as readCodeTable and decodeTable do, because it forms the
// record's name.
void recordJobTable(CodeTable const& table) {
  std::string const name = recordName(table.hash);
  if (!art::FileRecords::instance().add(name, encodeTable(table)))
    throw cet::exception("CodeTableCorrupt")
        << "code table '" << table.name << "' (sha256 " << table.hash
        << "): the job already holds a different record '" << name
        << "', read from an input file whose record is damaged";
}

// Unlike recordedTable, a missing record is no error here: the caller gets an empty result. A
// record that is found is still checked against the hash.
std::optional<CodeTable> jobTable(std::string const& hash) {
  std::string const name = recordName(hash);
  auto const record = art::FileRecords::instance().find(name);
  if (!record) return std::nullopt;
  return decodeTable(record->bytes, hash, "file record '" + name + "' of this job");
}

std::string tableKind(bool frequencies) {
  return frequencies ? "an ANS frequency table" : "a prefix-code table";
}

// Returns quietly when the product's coding and the decoder agree on the kind of table. The text
// in what opens the message, so callers can say which product is meant.
void checkTableKind(CompressedV172x const& product, TableDecoder const& decoder,
                    std::string const& what) {
  unsigned const order = codingOrder(product, what);
  bool const needs = usesFrequencyTable(order);
  if (needs == decoder.frequencies()) return;
  std::string const& hash = product.tableHash();
  throw cet::exception("CodeTableMismatch")
      << what << " is coded in mode " << codingName(order) << " (bias " << product.getBias()
      << (hash.empty() ? std::string() : ", code table sha256 " + hash) << "), which needs "
      << tableKind(needs) << ", but the table to decode it with is " << tableKind(!needs)
      << ": nothing decoded";
}

std::vector<artdaq::Fragment> decodeProduct(CompressedV172x const& product,
                                            TableDecoder const& decoder) {
  // Done before any fragment is rebuilt, so a table of the wrong kind gives an error and no
  // partial result.
  checkTableKind(product, decoder, "compressed product");
  unsigned const order = codingOrder(product, "compressed product");
  // Order 1, plain differences, is undone by the decoder while it writes. The other orders are
  // decoded as values, and predictor residuals then need the second pass below.
  bool const use_diffs = order == 1;
  auto decode = [&decoder, use_diffs](reg_type bits, DataVec const& words, adc_type* out,
                                      adc_type const* out_end) {
    // The decoder gets only the start of the words, not their end; the check in rebuildShell that
    // the bit count fits the words held has already run for this entry.
    decoder(bits, words.begin(), out, out_end, use_diffs);
  };
  std::vector<artdaq::Fragment> frags = rebuildFragments(product, decode);
  // The predictor residuals decoded as values become the samples again.
  if (usesFittedPredictor(order)) {
    // One predictor, taken from the product, serves all its fragments; each is restored in place.
    LpcPredictor const p = productPredictor(product);
    for (artdaq::Fragment& f : frags) restoreSamples(f, p);
  } else if (order >= 2) {
    for (artdaq::Fragment& f : frags) restoreSamples(f, order);
  }
  return frags;
}

// Builds a decoder for this one call; with several products of the same table, build a
// TableDecoder once and use the overload above.
std::vector<artdaq::Fragment> decodeProduct(CompressedV172x const& product, SymTable const& table) {
  TableDecoder const decoder(table);
  return decodeProduct(product, decoder);
}

}  // namespace tarn
