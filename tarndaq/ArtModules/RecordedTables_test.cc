// Code tables travelling with the data: simulated events compressed with
// table A into data files, then decompressed with the recorded table (no
// table file: bit for bit), with A named again, with another table B (the
// job stops naming both and writes no event), from files in the format
// written before tables were recorded (decoded with the named table and one
// warning), and from files started mid-run by RootOutput's fileProperties
// (each holds the table once); the same for the residuals of a fitted
// predictor coded with a frequency table, and tables of the wrong kind
// refused. The reader's API is used on the files as a program outside a job
// would.
#include "CompressionJob_test.hh"

#include "art/Framework/IO/Root/Checksum.h"
#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "cetlib/exception.h"
#include "tarndaq/ArtModules/CodingMode.hh"
#include "tarndaq/ArtModules/RecordedTables.hh"
#include "tarndaq/Compression/Ans.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/SymTable.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using comptest::Job;
using comptest::linesWith;
using comptest::runJob;
using comptest::ScratchDir;
using Bytes = std::vector<unsigned char>;

std::string const simulation =
    "{ module_type: TarnDetectorSim seed: 5 numberEvents: 6 boards: 2 record_length: 200 "
    "noise_pool_samples: 4096 }";

// Two 12-bit tables of fixed-length codes: A codes s as s, B as 4095 - s, so
// that data coded with A decode with B into other, plausible samples.
std::string tableText(bool reversed) {
  std::ostringstream os;
  for (unsigned s = 0; s < 4096; ++s) os << s << " " << (reversed ? 4095 - s : s) << " 12\n";
  return os.str();
}

std::string hashOf(std::string const& path) {
  tarn::SymTable t;
  tarn::readTable(path.c_str(), t, 4096);
  return tarn::tableHash(t);
}

std::string decompressor(std::string const& label, std::string const& table_file = "") {
  std::string s = "{ module_type: TarnDecompression compressed_label: huff instance_name: V1720";
  if (!table_file.empty()) s += " table_file: \"" + table_file + "\"";
  return label + ": " + s + " }";
}

std::string comparison(std::string const& label) {
  return label + "cmp: { module_type: TarnTestCompare expected: \"daq:V1720\" actual: \"" + label +
         ":V1720\" }";
}

std::string const dump =
    "dump: { module_type: TarnEventDump raw_data_label: none uncompressed_V1720_label: none "
    "uncompressed_V1724_label: none compressed_label: huff }";

// The compressor's settings of the values coded with a.txt, and of the
// residuals of the first-order predictor of d_lpc.txt coded with the
// frequency table f.txt (RecordedTables::SetUp writes them).
std::string const values_a = "table_file: \"a.txt\" use_diffs: false";
std::string const lpc_ans_f =
    "table_file: \"f.txt\" use_diffs: false coding: \"lpc_ans\" lpc_file: \"d_lpc.txt\"";

// Compresses the simulated events with the settings into the files of the
// pattern.
void compress(ScratchDir const& dir, std::string const& pattern,
              std::string const& file_properties = "", std::string const& settings = values_a) {
  Job job;
  job.process = "Compress";
  job.source = simulation;
  job.producers = "huff: { module_type: TarnCompression instance_name: V1720 " + settings + " }";
  job.path = "huff";
  job.end_path = "out";
  job.outputs =
      "out: { module_type: RootOutput fileName: \"" + pattern + "\" " + file_properties + " }";
  auto const r = runJob(dir, job);
  ASSERT_EQ(r.status, 0) << r.err;
}

// ["a", "b"] of the file names.
std::string fileList(std::vector<std::string> const& files) {
  std::vector<std::string> q;
  for (auto const& f : files) q.push_back("\"" + f + "\"");
  return comptest::seq(q);
}

// A job reading the files that decompresses with each of decompressors and
// compares each output with the stored raw fragments, with the dump.
Job decompressJob(std::vector<std::string> const& files,
                  std::vector<std::pair<std::string, std::string>> const& decompressors) {
  Job job;
  job.process = "Decompress";
  job.source = "{ module_type: RootInput fileNames: " + fileList(files) + " }";
  job.analyzers = dump;
  job.end_path = "dump";
  for (auto const& [label, table] : decompressors) {
    job.producers += decompressor(label, table) + "\n";
    job.analyzers += "\n" + comparison(label);
    job.path += (job.path.empty() ? "" : ", ") + label;
    job.end_path += ", " + label + "cmp";
  }
  return job;
}

// The reader's side: the products of a data file, read by their
// dictionaries as a program outside a job reads them.
class FileProducts {
 public:
  explicit FileProducts(std::string const& path) : file_(path) {
    static bool const pathSet = setenv("TARNDAQ_PLUGIN_PATH", TARN_LIB_DIR, 1) == 0;
    EXPECT_TRUE(pathSet);
  }
  art::DataFileReader& file() { return file_; }

  // The product of this label and instance "V1720" of every event, in order.
  template <class T>
  std::vector<T> all(std::string const& label) {
    std::vector<T> out;
    art::DataFileReader::IndexEntry e;
    while (file_.nextIndexEntry(e)) {
      if (e.type != art::DataFileReader::EntryType::Event) continue;
      for (std::int64_t id : file_.productsOf(e.entry)) {
        auto const& d = file_.product(id)->description;
        if (d.moduleLabel != label || d.instance != "V1720") continue;
        Bytes const b = file_.readProduct(e.entry, id);
        auto p = art::DictionaryRegistry::instance().read(d.typeName, b.data(), b.size());
        out.push_back(*dynamic_cast<art::Wrapper<T> const&>(*p).product());
      }
    }
    return out;
  }

 private:
  art::DataFileReader file_;
};

// Makes path a file as written before tables were recorded: the table hash
// (tag, length and 64 digits) cut from the end of every compressed product,
// its checksum made again, and no record table.
void makeOldFormat(std::string const& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::vector<std::pair<std::int64_t, Bytes>> rows;
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT e.rowid, e.data FROM EventProducts e JOIN Products p ON "
                               "p.id = e.product_id WHERE p.type_name = 'tarn::CompressedV172x'",
                               -1, &q, nullptr),
            SQLITE_OK);
  while (sqlite3_step(q) == SQLITE_ROW) {
    auto const* data = static_cast<unsigned char const*>(sqlite3_column_blob(q, 1));
    rows.emplace_back(sqlite3_column_int64(q, 0), Bytes(data, data + sqlite3_column_bytes(q, 1)));
  }
  sqlite3_finalize(q);
  ASSERT_FALSE(rows.empty());
  constexpr std::size_t trailer = 4 + 8 + 64;
  for (auto& [rowid, bytes] : rows) {
    ASSERT_GT(bytes.size(), trailer);
    ASSERT_EQ(bytes[bytes.size() - trailer], 1) << "tag of the table hash";
    bytes.resize(bytes.size() - trailer);
    sqlite3_stmt* u = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "UPDATE EventProducts SET data = ?, checksum = ? WHERE rowid = ?",
                           -1, &u, nullptr),
        SQLITE_OK);
    sqlite3_bind_blob(u, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    sqlite3_bind_int64(u, 2, art::crc32(bytes.data(), bytes.size()));
    sqlite3_bind_int64(u, 3, rowid);
    EXPECT_EQ(sqlite3_step(u), SQLITE_DONE);
    sqlite3_finalize(u);
  }
  EXPECT_EQ(sqlite3_exec(db, "DROP TABLE FileRecords", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

class RecordedTables : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("a.txt", tableText(false));
    dir_.write("b.txt", tableText(true));
    hash_a_ = hashOf(dir_.file("a.txt"));
    hash_b_ = hashOf(dir_.file("b.txt"));
    ASSERT_NE(hash_a_, hash_b_);
    // Differences of the simulated noise are small: a two-sided geometric
    // law of residuals; whatever else occurs is escaped.
    std::vector<std::uint64_t> counts(65536, 0);
    for (int r = -60; r <= 60; ++r)
      counts[static_cast<std::uint16_t>(r)] =
          static_cast<std::uint64_t>(1e6 * std::exp(-std::abs(r) / 3.0));
    frequencies_ = tarn::buildAnsFrequencies(counts, 0.001);
    tarn::writeAnsFile(frequencies_, dir_.file("f.txt"));
    hash_f_ = tarn::tableHash(tarn::ansRows(frequencies_));
    dir_.write("d_lpc.txt", "order 1\nshift 0\ncoefficients 1\n");
  }

  ScratchDir dir_;
  std::string hash_a_, hash_b_, hash_f_;
  tarn::AnsFrequencies frequencies_;
};

// The compared output of a decompressor: all six events, twelve fragments,
// none differing.
void expectBitExact(comptest::JobResult const& r, std::string const& label, unsigned events = 6) {
  EXPECT_EQ(linesWith(r.out, "TestCompare " + label + ":V1720 events " + std::to_string(events) +
                                 " fragments " + std::to_string(2 * events) + " differing 0")
                .size(),
            1u)
      << r.out << r.err;
}

// Sample values with a prefix code, and the fitted predictor's residuals
// with a frequency table.
TEST_F(RecordedTables, WithoutATableFileTheRecordedTableDecodesBitForBit) {
  struct Coding {
    std::string settings, table, hash, product;  // product: symbol width and bias
  };
  for (Coding const& c : {Coding{values_a, "a.txt", hash_a_, "bits 12 bias 0"},
                          Coding{lpc_ans_f, "f.txt", hash_f_, "bits 16 bias 5"}}) {
    SCOPED_TRACE(c.table);
    ScratchDir dir;
    dir.write("a.txt", tableText(false));
    std::filesystem::copy_file(dir_.file("f.txt"), dir.file("f.txt"));
    std::filesystem::copy_file(dir_.file("d_lpc.txt"), dir.file("d_lpc.txt"));
    compress(dir, "a.art", "", c.settings);
    // Named again, the same table is checked and used.
    auto const named = runJob(dir, decompressJob({"a.art"}, {{"unhuff", c.table}}));
    ASSERT_EQ(named.status, 0) << named.err;
    expectBitExact(named, "unhuff");
    EXPECT_EQ(named.err.find("cannot be checked"), std::string::npos) << named.err;
    // Without the table file on disk, from the file alone.
    std::filesystem::remove(dir.file(c.table));
    auto const r = runJob(dir, decompressJob({"a.art"}, {{"unhuff", ""}}));
    ASSERT_EQ(r.status, 0) << r.err;
    expectBitExact(r, "unhuff");
    EXPECT_EQ(linesWith(r.out, "  Compressed product huff:V1720 coded with code table '" + c.table +
                                   "' (sha256 " + c.hash + ").")
                  .size(),
              6u)
        << r.out;

    // A reader outside a job finds the table in the file and decodes with it.
    FileProducts in(dir.file("a.art"));
    auto const compressed = in.all<tarn::CompressedV172x>("huff");
    ASSERT_EQ(compressed.size(), 6u);
    EXPECT_EQ("bits " + std::to_string(compressed[0].getAdcBits()) + " bias " +
                  std::to_string(compressed[0].getBias()),
              c.product);
    std::optional<tarn::CodeTable> const t = tarn::recordedTable(in.file(), compressed[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, c.table);
    EXPECT_EQ(t->hash, c.hash);
    tarn::TableDecoder const decoder(t->rows);
    FileProducts raw(dir.file("a.art"));
    auto const frags = raw.all<std::vector<artdaq::Fragment>>("daq");
    ASSERT_EQ(frags.size(), 6u);
    // The compressed product keeps no fragment type or time stamp: compared
    // without them.
    for (std::size_t i = 0; i < 6; ++i) {
      std::vector<artdaq::Fragment> decoded = tarn::decodeProduct(compressed[i], decoder);
      ASSERT_EQ(decoded.size(), frags[i].size());
      for (std::size_t k = 0; k < decoded.size(); ++k) {
        decoded[k].setUserType(frags[i][k].type());
        decoded[k].setTimestamp(frags[i][k].timestamp());
      }
      EXPECT_EQ(decoded, frags[i]) << "event " << i;
    }
  }
}

TEST_F(RecordedTables, TheJobThatCompressesDecompressesWithItsOwnTable) {
  Job job;
  job.process = "Both";
  job.source = simulation;
  job.producers =
      "huff: { module_type: TarnCompression instance_name: V1720 table_file: \"a.txt\" "
      "use_diffs: false }\n" +
      decompressor("unhuff");
  job.analyzers = comparison("unhuff");
  job.path = "huff, unhuff";
  job.end_path = "unhuffcmp";
  auto const r = runJob(dir_, job);
  ASSERT_EQ(r.status, 0) << r.err;
  expectBitExact(r, "unhuff");
}

TEST_F(RecordedTables, AnotherTableStopsTheJobBeforeAnyEventIsWritten) {
  compress(dir_, "a.art");
  compress(dir_, "f.art", "", lpc_ans_f);
  std::string const exp_decomp =
      "unhuff: { module_type: TarnExpDecomp compressed_label: huff instance_name: V1720 }";
  struct Case {
    std::string name;
    std::string input;
    std::string decompressor;
    std::vector<std::string> expected;  // in the standard error
  };
  std::vector<Case> const cases{
      {"table B named",
       "a.art",
       decompressor("unhuff", "b.txt"),
       {"CodeTableMismatch", "'a.txt' (sha256 " + hash_a_ + ")",
        "table_file 'b.txt' is another table (sha256 " + hash_b_ + ")"}},
      {"exponential decoder",
       "a.art",
       exp_decomp,
       {"CodeTableMismatch", "sha256 " + hash_a_, "not with the exponential code"}},
      {"a frequency table for a prefix-coded product",
       "a.art",
       decompressor("unhuff", "f.txt"),
       {"CodeTableMismatch",
        "is coded in mode values, which needs a prefix-code table, but "
        "table_file 'f.txt' is an ANS frequency table"}},
      {"a prefix-code table for a product coded with frequencies",
       "f.art",
       decompressor("unhuff", "a.txt"),
       {"CodeTableMismatch",
        "is coded in mode lpc_ans, which needs an ANS frequency table, but "
        "table_file 'a.txt' is a prefix-code table"}},
      {"exponential decoder on frequency-coded residuals",
       "f.art",
       exp_decomp,
       {"UnknownCodingMode", "(bias 5)", "decompress it with TarnDecompression"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.process = "Decompress";
    job.source = "{ module_type: RootInput fileNames: [\"" + c.input + "\"] }";
    job.producers = c.decompressor;
    job.path = "unhuff";
    job.end_path = "out";
    job.outputs = "out: { module_type: RootOutput fileName: \"out.art\" }";
    auto const r = runJob(dir_, job);
    EXPECT_EQ(r.status, 1) << r.err;
    for (auto const& text : c.expected) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    if (std::filesystem::exists(dir_.file("out.art"))) {
      EXPECT_EQ(art::DataFileReader(dir_.file("out.art")).eventCount(), 0u);
    }
  }
}

TEST_F(RecordedTables, FilesWrittenBeforeTablesWereRecordedDecodeWithOneWarning) {
  compress(dir_, "old.art");
  makeOldFormat(dir_.file("old.art"));
  FileProducts in(dir_.file("old.art"));
  auto const compressed = in.all<tarn::CompressedV172x>("huff");
  ASSERT_EQ(compressed.size(), 6u);
  EXPECT_EQ(compressed[0].tableHash(), "");
  EXPECT_EQ(tarn::recordedTable(in.file(), compressed[0]), std::nullopt);

  // Two decompressors over six events: one warning in the job.
  auto const r =
      runJob(dir_, decompressJob({"old.art"}, {{"unhuff", "a.txt"}, {"again", "a.txt"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  expectBitExact(r, "unhuff");
  expectBitExact(r, "again");
  std::size_t warnings = 0;
  for (std::size_t at = r.err.find("cannot be checked"); at != std::string::npos;
       at = r.err.find("cannot be checked", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << r.err;
  EXPECT_EQ(linesWith(r.out, "  Compressed product huff:V1720 carries no code-table hash").size(),
            6u)
      << r.out;

  auto const none = runJob(dir_, decompressJob({"old.art"}, {{"unhuff", ""}}));
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("CodeTableMissing"), std::string::npos) << none.err;
}

TEST_F(RecordedTables, EveryFileOfARotatingOutputHoldsTheTableOnce) {
  compress(dir_, "r_%#.art", "fileProperties: { maxEvents: 2 }");
  std::vector<std::string> const files{"r_1.art", "r_2.art", "r_3.art"};
  // A job that copies the files carries the table on into its own.
  Job copy;
  copy.process = "Copy";
  copy.source = "{ module_type: RootInput fileNames: " + fileList(files) + " }";
  copy.end_path = "out";
  copy.outputs =
      "out: { module_type: RootOutput fileName: \"c_%#.art\" fileProperties: { maxEvents: 4 } }";
  auto const c = runJob(dir_, copy);
  ASSERT_EQ(c.status, 0) << c.err;
  for (std::string const f : {"r_1.art", "r_2.art", "r_3.art", "c_1.art", "c_2.art"}) {
    SCOPED_TRACE(f);
    FileProducts in(dir_.file(f));
    EXPECT_EQ(in.file().recordNames(), std::vector<std::string>{tarn::recordName(hash_a_)});
    auto const compressed = in.all<tarn::CompressedV172x>("huff");
    ASSERT_FALSE(compressed.empty());
    EXPECT_EQ(tarn::recordedTable(in.file(), compressed.back())->hash, hash_a_);
  }
  // The last file, started in the middle of the run, decodes on its own.
  auto const r = runJob(dir_, decompressJob({"r_3.art"}, {{"unhuff", ""}}));
  ASSERT_EQ(r.status, 0) << r.err;
  expectBitExact(r, "unhuff", 2);
}

// The hash is that of the rows alone; records that do not hold the rows of
// their hash are refused.
TEST(RecordedTableBytes, HashesContentAndRefusesDamagedRecords) {
  tarn::SymTable const rows{{0, 0, 1}, {1, 2, 2}, {2, 6, 3}, {3, 7, 3}};
  std::string const hash = "c03ba7561ff808a085228750327d0adf3cd252139442657197d9df56eda09b38";
  EXPECT_EQ(tarn::tableHash(rows), hash);
  EXPECT_EQ(tarn::tableHash({rows[3], rows[1], rows[0], rows[2]}), hash);
  EXPECT_NE(tarn::tableHash({{0, 0, 1}, {1, 2, 2}, {2, 7, 3}, {3, 6, 3}}), hash);

  Bytes const good = tarn::encodeTable({"small.txt", rows, hash});
  tarn::CodeTable const back = tarn::decodeTable(good, hash, "test");
  EXPECT_EQ(back.name, "small.txt");
  EXPECT_EQ(back.rows, rows);
  EXPECT_EQ(back.hash, hash);
  EXPECT_EQ(tarn::decodeTable(tarn::encodeTable({"a\nb", rows, hash}), hash, "test").name, "a?b");

  Bytes changed_row = good;
  changed_row[changed_row.size() - 9] ^= 1;  // the code of the last row
  Bytes longer = good;
  longer.push_back(0);
  Bytes control = good;
  control[4 + 8] = '\n';  // the name's first character, after version and length
  std::vector<std::pair<std::string, Bytes>> const bad{
      {"a row changed", changed_row},
      {"cut short", Bytes(good.begin(), good.end() - 1)},
      {"a byte more", longer},
      {"a control character in the name", control},
      {"empty", {}},
  };
  for (auto const& [name, bytes] : bad) {
    try {
      tarn::decodeTable(bytes, hash, "test record");
      ADD_FAILURE() << name << ": accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "CodeTableCorrupt") << name;
      EXPECT_NE(std::string(e.what()).find("test record"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(tarn::decodeTable(good, tarn::tableHash({{0, 0, 1}}), "test"), cet::exception);
}

// A V1720 fragment of 8 channels whose samples are a slow swing with a
// pulse: 1998 samples, so 8 channel blocks of 249 and a short last one of 6.
artdaq::Fragment swingFragment() {
  std::size_t const samples = 1998;
  artdaq::Fragment f(2 + (samples * 2 + 7) / 8, 3, 2);
  uint32_t const header[4] = {4 + samples / 2, (2u << 27) | 0xFFu, 3u, 77u};
  std::memcpy(f.dataBegin(), header, sizeof header);
  auto* s = reinterpret_cast<uint16_t*>(f.dataBegin() + 2);
  for (std::size_t i = 0; i < samples; ++i)
    s[i] = static_cast<uint16_t>(
        std::lround(2000 + 900 * std::sin(i * 0.02) - (i % 249 > 50 && i % 249 < 60 ? 700 : 0)));
  return f;
}

// A table of fixed-length codes: symbol s codes as s in `bits` bits.
tarn::SymTable fixedRows(unsigned bits) {
  tarn::SymTable rows;
  for (unsigned v = 0; v < (1u << bits); ++v) rows.emplace_back(v, v, bits);
  return rows;
}

// frag compressed in the coding of `order` into a product with this bias
// and symbol width, with the prefix code or (rows of a frequency table) the
// ANS coder of rows.
// Orders 4 and 5 code the residuals of the fitted predictor test_lpc; the
// product carries `lpc` when it has coefficients.
tarn::LpcPredictor const test_lpc{12, {6000, -2500, 700, -100}};

tarn::CompressedV172x compressedAs(artdaq::Fragment const& frag, unsigned order, int bias,
                                   std::size_t bits, tarn::SymTable const& rows,
                                   tarn::LpcPredictor const& lpc = {}) {
  std::vector<artdaq::Fragment> const frags{frag};
  tarn::CompressedV172x product(frags);
  product.setMetadata(bits, tarn::CompressedV172x::AlgoHuffman, bias);
  product.setPredictor(tarn::predictorForProduct(lpc));
  tarn::V172xFragment const overlay(frag);
  tarn::ADCCountVec symbols;
  if (tarn::usesFittedPredictor(order))
    tarn::fragmentResiduals(overlay, test_lpc, symbols);
  else if (order >= 2)
    tarn::fragmentResiduals(overlay, order, symbols);
  else
    symbols.assign(overlay.dataBegin(), overlay.dataEnd());
  tarn::DataVec& entry = product.fragment(0);
  entry.resize(2 * frag.dataSize());
  tarn::reg_type const n = tarn::isAnsRows(rows)
                               ? tarn::AnsEncoder(tarn::ansFromRows(rows, "test"))(
                                     symbols.data(), symbols.data() + symbols.size(), entry)
                               : tarn::Encoder(rows, order == 1)(symbols, entry);
  entry.resize((n + 63) / 64);
  product.setFragmentBitCount(0, n);
  return product;
}

std::vector<uint16_t> samplesOf(artdaq::Fragment const& f) {
  tarn::V172xFragment const o(f);
  return {o.dataBegin(), o.dataEnd()};
}

// The frequency table of the residuals of frag under test_lpc.
tarn::SymTable residualFrequencies(artdaq::Fragment const& frag) {
  tarn::ADCCountVec r;
  tarn::fragmentResiduals(tarn::V172xFragment(frag), test_lpc, r);
  std::vector<std::uint64_t> counts(65536, 0);
  for (auto v : r) ++counts[v];
  return tarn::ansRows(tarn::buildAnsFrequencies(counts, 0.001));
}

TEST(DecodeProduct, DecodesEveryCodingTheBiasNamesAndRefusesOthers) {
  artdaq::Fragment const frag = swingFragment();
  tarn::SymTable const rows12 = fixedRows(12), rows16 = fixedRows(16);
  tarn::SymTable const frequencies = residualFrequencies(frag);
  struct Mode {
    char const* name;
    unsigned order;
    int bias;
    std::size_t bits;
  };
  // bias 0 and 1 (and below 0) are what products have always carried.
  for (Mode const& m : std::vector<Mode>{{"values", 0, 0, 12},
                                         {"values, negative bias", 0, -3, 12},
                                         {"differences", 1, 1, 16},
                                         {"order2", 2, 2, 16},
                                         {"order3", 3, 3, 16},
                                         {"lpc", 4, 4, 16},
                                         {"lpc_ans", 5, 5, 16}}) {
    SCOPED_TRACE(m.name);
    tarn::SymTable const& rows = m.bits == 12 ? rows12 : m.bias == 5 ? frequencies : rows16;
    tarn::CompressedV172x const product =
        compressedAs(frag, m.order, m.bias, m.bits, rows,
                     tarn::usesFittedPredictor(m.order) ? test_lpc : tarn::LpcPredictor{});
    std::vector<artdaq::Fragment> const back = tarn::decodeProduct(product, rows);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(samplesOf(back[0]), samplesOf(frag));
  }
  // Residuals of one order read as another would give wrong samples: the
  // mode must come from the product.
  tarn::CompressedV172x mislabelled = compressedAs(frag, 2, 3, 16, rows16);
  EXPECT_NE(samplesOf(tarn::decodeProduct(mislabelled, rows16)[0]), samplesOf(frag));
  // The fitted predictor's residuals decode only with its own coefficients.
  tarn::LpcPredictor other = test_lpc;
  other.coefficients[1] += 1;
  other.coefficients[2] -= 1;
  EXPECT_NE(samplesOf(tarn::decodeProduct(compressedAs(frag, 4, 4, 16, rows16, other), rows16)[0]),
            samplesOf(frag));
  EXPECT_NE(samplesOf(tarn::decodeProduct(compressedAs(frag, 5, 5, 16, frequencies, other),
                                          frequencies)[0]),
            samplesOf(frag));

  // A table of the other kind than the bias names is refused before a word
  // is read: the ANS coder's words are no prefix codes, nor the other way.
  struct Mismatch {
    int bias;
    tarn::SymTable const& coded_with;
    tarn::SymTable const& decoded_with;
    std::string message;
  };
  for (Mismatch const& m : std::vector<Mismatch>{
           {5, frequencies, rows16,
            "mode lpc_ans (bias 5), which needs an ANS frequency table, but the table to decode "
            "it with is a prefix-code table"},
           {4, rows16, frequencies,
            "mode lpc (bias 4), which needs a prefix-code table, but the table to decode it with "
            "is an ANS frequency table"},
           {1, rows16, frequencies, "mode differences (bias 1), which needs a prefix-code"}}) {
    tarn::CompressedV172x const product =
        compressedAs(frag, static_cast<unsigned>(m.bias), m.bias, 16, m.coded_with,
                     m.bias >= 4 ? test_lpc : tarn::LpcPredictor{});
    try {
      tarn::decodeProduct(product, m.decoded_with);
      ADD_FAILURE() << "bias " << m.bias << " decoded";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "CodeTableMismatch");
      EXPECT_NE(std::string(e.what()).find(m.message), std::string::npos) << e.what();
    }
  }

  tarn::LpcPredictor const too_long{3, std::vector<std::int32_t>(9, 1)};
  struct Refused {
    int bias;
    std::size_t bits;
    tarn::LpcPredictor lpc;
    std::string message;
  };
  for (Refused const& r : std::vector<Refused>{
           {6,
            16,
            {},
            "names coding mode 6 (bias 6, symbol width 16), which this build does not know"},
           {1000, 16, {}, "names coding mode 1000"},
           {2, 12, {}, "names predictor order 2 (bias 2) with a symbol width of 12 bits"},
           {4, 12, test_lpc, "names predictor order 4 (bias 4) with a symbol width of 12 bits"},
           {4,
            16,
            {},
            "names the fitted predictor (bias 4) but its predictor is unusable (no "
            "coefficients)"},
           {4, 16, too_long, "predictor order 9 is not 1 .. 8"},
           {5, 12, test_lpc, "names predictor order 5 (bias 5) with a symbol width of 12 bits"},
           {5,
            16,
            {},
            "names the fitted predictor (bias 5) but its predictor is unusable (no "
            "coefficients)"},
           {4, 16, {21, {1}}, "predictor shift 21 is above 20"},
           {2, 16, test_lpc, "carries predictor coefficients but names coding mode 2"},
           {0, 12, test_lpc, "carries predictor coefficients but names coding mode 0"}}) {
    int const bias = r.bias;
    tarn::CompressedV172x const product = compressedAs(frag, 2, bias, r.bits, rows16, r.lpc);
    std::string const& message = r.message;
    try {
      tarn::decodeProduct(product, rows16);
      ADD_FAILURE() << "bias " << bias << " decoded";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "UnknownCodingMode");
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
