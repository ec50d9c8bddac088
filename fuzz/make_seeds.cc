// make_seeds <dir> [source dir]: writes a seed corpus of valid inputs for
// every fuzz target into <dir>/<target>/, made with the project's own writers:
// code tables from HuffmanTable, streams from Encoder, AnsEncoder and rleAndCompress,
// fragments from the simulation's fragment builders, compressed products and
// fragment vectors through their dictionaries, data files through the
// data-file writer, XML-RPC requests as text, fragments and events as the
// transport encodes them, event streams framed as an aggregator serves them,
// histogram files in ROOT's format written by TFile, and FHiCL documents (the
// job files under <source dir>/jobs, the source directory defaulting to the
// one this program was built from, and a few written here).
// Seeds are small, so that replaying them takes seconds.
#include "fuzz/FixedTable.hh"

#include "art/Framework/IO/Root/DataFileWriter.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/Compression/Codes.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/Lpc.hh"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"
#include "tarndaq/OnlineStream/StreamFrame.hh"
#include "tarndaq/Simulation/GaussianNoise.hh"
#include "tarndaq/Simulation/SimFragments.hh"
#include "tarndaq/Transport/EventMessage.hh"
#include "tarndaq/Transport/FragmentWire.hh"

#include "TF1.h"
#include "TFile.h"
#include "TGraphErrors.h"
#include "TH1I.h"
#include "TH2D.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tarn;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One target's seed directory. The generator functions below each build one of these from the
// corpus root and add named files to it.
class Seeds {
 public:
  // Missing parents are created too, and an existing directory is no error, so the program can run
  // again over an old corpus. Files of the same name are then replaced, while seeds under other
  // names stay where they are.
  Seeds(fs::path root, char const* target) : dir_(root / target) { fs::create_directories(dir_); }

  void add(std::string const& name, Bytes const& b) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(b.data()), static_cast<std::streamsize>(b.size()));
    // This also catches a file that could not be opened, because writing to a stream in a failed
    // state leaves it failed.
    if (!out) throw std::runtime_error("cannot write seed " + (dir_ / name).string());
  }
  // Copies by length and not up to a terminator, so text with embedded NUL characters, such as the
  // request seeds, reaches the file whole.
  void add(std::string const& name, std::string const& text) {
    add(name, Bytes(text.begin(), text.end()));
  }
  fs::path const& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// Appends the low n bytes of v, least significant first, and drops the rest: put(b, 300, 2)
// appends 0x2C, 0x01. n must not exceed 8, since a shift of a 64-bit value by 64 is undefined.
void put(Bytes& b, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Appends the first bits of a word stream, rounded up to whole bytes, lowest byte of each word
// first. With 70 bits it writes 9 bytes: eight from words[0] and the lowest of words[1]. The
// vector must hold at least that many bits, as nothing here checks its length.
void putWords(Bytes& b, DataVec const& words, reg_type bits) {
  for (std::size_t i = 0; i < (bits + 7) / 8; ++i)
    b.push_back(static_cast<std::uint8_t>(words[i / 8] >> (8 * (i % 8))));
}

// Noise samples around mean, clamped to the width.
ADCCountVec noise(std::size_t n, double mean, double sd, unsigned bits, std::uint32_t seed) {
  GaussianNoise g(mean, sd, seed);
  ADCCountVec v;
  double const top = (1u << bits) - 1;
  // Adding 0.5 makes the truncating cast round to nearest, and clamping before the cast keeps the
  // value representable. With 4 bits, 7.6 becomes 8.1 and is stored as 8, while 17.2 becomes 17.7
  // and is held at 15.
  for (std::size_t i = 0; i < n; ++i)
    v.push_back(static_cast<adc_type>(std::clamp(g.next() + 0.5, 0.0, top)));
  return v;
}

// Builds a code table from the samples' own statistics. The calls in this program pass a countmax
// above their largest sample, for example 16 for 4-bit noise.
SymTable huffman(ADCCountVec const& samples, std::size_t countmax) {
  HuffmanTable const h(samples, countmax);
  SymTable t;
  h.extractTable(t);
  // Sorting by symbol makes the row order in a seed independent of the order in which extractTable
  // delivers the codes.
  std::sort(t.begin(), t.end(), [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  return t;
}

// One line per row, in decimal, as symbol, code, bit count. decoderInput writes its binary rows in
// another order, with the bit count before the code.
std::string tableText(SymTable const& t) {
  std::string s;
  for (auto const& r : t)
    s += std::to_string(r.sym_) + " " + std::to_string(r.code_) + " " +
         std::to_string(r.bit_count_) + "\n";
  return s;
}

void tables(fs::path const& root) {
  Seeds s(root, "table");
  // In binary the four codes are 0, 10, 110 and 111, so none is the beginning of another. The
  // "spaced" seed holds the same rows in a different order, with tabs, a blank line, doubled
  // spaces and no final newline.
  s.add("example", std::string("0 0 1\n1 2 2\n2 6 3\n3 7 3\n"));
  s.add("empty", std::string());
  s.add("spaced", std::string("3 7 3\t\n\n 0  0 1\n1 2 2\n2 6 3"));
  s.add("noise16", tableText(huffman(noise(2000, 8, 2, 4, 1), 16)));
  s.add("noise256", tableText(huffman(noise(4000, 128, 12, 8, 2), 256)));
}

// Decoder input: flags, room, rows, the rows, bit count, stream.
Bytes decoderInput(SymTable const& t, ADCCountVec const& samples, bool diffs) {
  Encoder const enc(t, diffs);
  // The encoder writes into a buffer of fixed size, so it is made large enough beforehand: one
  // 64-bit word per sample and two to spare.
  DataVec out(samples.size() + 2);
  reg_type const bits = enc(samples, out);
  Bytes b;
  // The fields ahead of the stream take 9 bytes plus 11 per table row, so the four-row example
  // table puts the stream at byte 53. Sample and row counts have two bytes each, which limits both
  // to 65535.
  put(b, diffs ? 1 : 0, 1);
  put(b, samples.size(), 2);
  put(b, t.size(), 2);
  for (auto const& r : t) {
    put(b, r.sym_, 2);
    put(b, r.bit_count_, 1);
    put(b, r.code_, 8);
  }
  put(b, bits, 4);
  putWords(b, out, bits);
  return b;
}

void decoder(fs::path const& root) {
  Seeds s(root, "decoder");
  SymTable const ex{{0, 0, 1}, {1, 2, 2}, {2, 6, 3}, {3, 7, 3}};
  s.add("example", decoderInput(ex, {1, 0, 3, 2, 2, 1}, false));
  // Coded as differences, these samples give the symbols 1, 1, 1, 0, 2 (the first one standing for
  // itself), all of which have a row in the example table. A larger or a negative step would need
  // a symbol the table lacks.
  s.add("example-diffs", decoderInput(ex, {1, 2, 3, 3, 5}, true));
  ADCCountVec const n16 = noise(300, 8, 2, 4, 3);
  s.add("noise16", decoderInput(huffman(n16, 16), n16, false));
  ADCCountVec const n64 = noise(300, 32, 6, 6, 4);
  s.add("noise64", decoderInput(huffman(n64, 64), n64, false));
  // Differences of a slow wave: small symbols near 0 and near 65535.
  ADCCountVec wave;
  // One period is 16 samples: 20 up to 27, then 28 down to 21, so neighbours differ by one. The
  // largest value, 28, stays below the 32 passed to huffman.
  for (int i = 0; i < 200; ++i)
    wave.push_back(static_cast<adc_type>(20 + (i % 16 < 8 ? i % 8 : 8 - i % 8)));
  s.add("wave", decoderInput(huffman(wave, 32), wave, false));
  // Differences that stay within a small table: 20, then +1, +1, 0, +2.
  s.add("wave-diffs",
        decoderInput(huffman(ADCCountVec{20, 1, 1, 0, 2}, 32), {20, 21, 22, 22, 24}, true));
}

// An ans input: the table (fixed, or given as rows), the room and the
// stream AnsEncoder makes of samples.
Bytes ansInput(std::optional<AnsFrequencies> const& own, ADCCountVec const& samples) {
  AnsFrequencies const table = own ? *own : fuzz::fixedAnsFrequencies();
  Bytes b;
  // This byte tells the two forms apart. With 0 no table follows, and the reader has to use the
  // same fixed table that coded the stream here.
  put(b, own ? 1 : 0, 1);
  if (own) {
    put(b, own->symbols.size(), 2);
    // symbols and freqs are parallel arrays, so they must have equal length. The escape frequency
    // has no symbol and follows the rows.
    for (std::size_t i = 0; i < own->symbols.size(); ++i) {
      put(b, own->symbols[i], 2);
      put(b, own->freqs[i], 2);
    }
    put(b, own->escape, 2);
  }
  // Left empty on purpose: AnsEncoder sizes its output itself, unlike Encoder, which decoderInput
  // hands a buffer already large enough.
  DataVec words;
  reg_type const bits = AnsEncoder(table)(samples.data(), samples.data() + samples.size(), words);
  put(b, samples.size(), 2);
  put(b, bits, 4);
  putWords(b, words, bits);
  return b;
}

void ans(fs::path const& root) {
  Seeds s(root, "ans");
  ADCCountVec residuals(300);
  std::uint32_t x = 1;
  for (auto& r : residuals) {
    // The product wraps modulo 2^32, so the sequence is the same on every platform. The top four
    // bits give 0 to 15. From x = 1 the first step gives 1103527590, whose top bits are 4, so the
    // first residual is -4, stored as 65532.
    x = x * 1103515245u + 12345u;
    r = static_cast<adc_type>(static_cast<int>(x >> 28) - 8);  // -8 .. 7
  }
  residuals[17] = 30000;  // escaped
  residuals[100] = 65000;
  s.add("fixed_table_300", ansInput(std::nullopt, residuals));
  // The three frequencies and the 96 for the escape add up to 4096. The symbols are 0, 1 and -1
  // (65535), so the other residuals among the first 77, including the 30000 at index 17, have to
  // go through the escape.
  s.add("own_table_77", ansInput(AnsFrequencies{{0, 1, 65535}, {2000, 1000, 1000}, 96},
                                 ADCCountVec(residuals.begin(), residuals.begin() + 77)));
  s.add("empty", ansInput(std::nullopt, {}));
}

// Built on the first call and shared afterwards by expDecode and compressed, so the 65536-symbol
// table is generated once per run.
SymTable const& podTable() {
  static SymTable const t = [] {
    SymTable x;
    generateTable(pod, x, 65536);
    return x;
  }();
  return t;
}

void expDecode(fs::path const& root) {
  Seeds s(root, "exp_decode");
  struct Case {
    char const* name;
    unsigned bits;
    ADCCountVec samples;
  };
  // Sample values must fit the stated width: at most 15 for 4 bits and 4095 for 12. The noise
  // cases pass the same width to noise, which clamps to it.
  std::vector<Case> const cases{
      {"bits4", 4, {7, 0, 15, 15, 1, 2, 4, 8}},   {"bits12", 12, {512, 513, 511, 0, 4095}},
      {"noise12", 12, noise(64, 2000, 8, 12, 5)}, {"noise14", 14, noise(64, 8000, 20, 14, 6)},
      {"bits16", 16, {0xFFFF, 0, 0x8000, 1}},
  };
  for (auto const& c : cases) {
    DataVec out(2 * c.samples.size() + 4);
    reg_type const bits = rleAndCompress(c.bits, c.samples, out, podTable());
    Bytes b;
    put(b, c.bits, 1);
    // The second byte selects the form. 0 means a bit count and an encoded stream follow; 1, used
    // for the "-samples" seed below, means the plain samples follow, two bytes each, with no bit
    // count.
    put(b, 0, 1);
    put(b, c.samples.size(), 2);
    put(b, bits, 4);
    putWords(b, out, bits);
    s.add(std::string(c.name) + "-stream", b);
    Bytes r;
    put(r, c.bits, 1);
    put(r, 1, 1);
    put(r, c.samples.size(), 2);
    for (adc_type v : c.samples) put(r, v, 2);
    s.add(std::string(c.name) + "-samples", r);
  }
}

// A small simulated event: two digitizer boards, the trigger and the TDC.
std::vector<artdaq::Fragment> digitizers(std::uint32_t event) {
  std::vector<artdaq::Fragment> v;
  for (unsigned board = 0; board < 2; ++board) {
    DigitizerLayout layout;
    layout.board_id = board;
    // Bits 0 and 2 are set in 0x05, so board 1 has two channels. The channel count below is
    // written out separately and must be changed together with this mask.
    layout.channel_mask = board == 0 ? 0xFF : 0x05;
    // The literal 8s below are this record length: the sample count per channel, the stride of the
    // copies and the argument of channelBlock have to follow it.
    layout.record_length = 8;
    artdaq::Fragment f = makeDigitizerFragment(layout, event, 1000 + event);
    unsigned const channels = board == 0 ? 8 : 2;
    ADCCountVec const samples = noise(channels * 8, 2000, 4, 12, 7 + board + event);
    // k counts the blocks present and is not a channel number: for board 1 it runs over 0 and 1,
    // although the mask names channels 0 and 2.
    for (unsigned k = 0; k < channels; ++k)
      std::copy(samples.begin() + 8 * k, samples.begin() + 8 * (k + 1), channelBlock(f, k, 8));
    v.push_back(std::move(f));
  }
  return v;
}

artdaq::Fragment triggerFragment(std::uint32_t event) {
  TriggerRecord r;
  r.run = 12;
  r.type = V1495Fragment::tpc;
  r.event = event;
  r.gps_ticks = 50000000ull * 3 + 77;
  // Bits 0, 8 and 39 are set, which includes both ends of the 40 channels that the trigger check
  // walks.
  r.pattern = 0x8000000101ull;
  r.readout_time = timeval{1700000000, 250000};
  return makeV1495Fragment(r);
}

artdaq::Fragment tdcFragment(std::uint32_t event) {
  return makeV1190Fragment(event, {{3, 1000}, {64, 2000}, {127, 524287}});
}

// The selector goes through % 3 in the fragment target: 0 reaches the digitizer check, 1 the
// trigger and 2 the TDC. It must stay below 0x80, because bit 7 switches to the product form.
Bytes rawWords(std::uint8_t selector, artdaq::Fragment const& f) {
  Bytes b{selector};
  for (auto w : f.rawWords()) put(b, w, 8);
  return b;
}

// The type string selects the dictionary entry and must name the type that the wrapper p holds.
// Readers have to ask for the same string.
Bytes productBytes(std::string const& type, art::EDProduct const& p) {
  std::vector<unsigned char> const v = art::DictionaryRegistry::instance().write(type, p);
  return Bytes(v.begin(), v.end());
}

void fragments(fs::path const& root) {
  Seeds s(root, "fragment");
  std::vector<artdaq::Fragment> const d = digitizers(5);
  s.add("v1720-all-channels", rawWords(0, d[0]));
  s.add("v1720-two-channels", rawWords(0, d[1]));
  s.add("v1495", rawWords(1, triggerFragment(5)));
  s.add("v1190", rawWords(2, tdcFragment(5)));
  std::vector<artdaq::Fragment> all = d;
  all.push_back(triggerFragment(5));
  all.push_back(tdcFragment(5));
  art::Wrapper<std::vector<artdaq::Fragment>> const w(
      std::make_unique<std::vector<artdaq::Fragment>>(all));
  // Bit 7 set makes the target hand everything after this byte to the dictionary, and then check
  // each fragment as all three kinds.
  Bytes p{0x80};
  Bytes const body = productBytes("std::vector<artdaq::Fragment>", w);
  p.insert(p.end(), body.begin(), body.end());
  s.add("product", p);
}

// The digitizers of an event compressed with the fixed table (sample
// values) or with the exponential code.
CompressedV172x compressed(std::vector<artdaq::Fragment> const& frags,
                           CompressedV172x::Algo_t algo) {
  CompressedV172x p(frags);
  static SymTable const table = fuzz::fixedCodeTable();
  for (std::size_t i = 0; i < frags.size(); ++i) {
    V172xFragment const overlay(frags[i]);
    DataVec& out = p.fragment(i);
    // Oversized and zeroed before encoding, as the final length is not known until the encoder
    // returns its bit count.
    out.assign(4 * overlay.total_adc_values() + 4, 0);
    reg_type bits = 0;
    if (algo == CompressedV172x::AlgoPod) {
      // The 12 is the sample width. It matches the width digitizers gives to noise and the one
      // recorded in setMetadata below.
      bits = rleAndCompress(12, overlay.dataBegin(), overlay.dataEnd(), out, podTable());
    } else {
      Encoder const enc(table, false);
      bits = enc(overlay.dataBegin(), overlay.dataEnd(), out);
    }
    // Cuts the buffer to the words in use, rounding up: 130 bits keep (130 + 63) / 64 = 3 words.
    // The exact bit count is stored beside it, since the last word may be partly filled.
    out.resize((bits + 63) / 64);
    p.setFragmentBitCount(i, bits);
  }
  p.setMetadata(12, algo, 0);
  return p;
}

// The digitizers of an event as the lpc_ans coding codes them: the residuals
// of p, channel block by channel block, coded with the fixed frequency table.
CompressedV172x ansCompressed(std::vector<artdaq::Fragment> const& frags, LpcPredictor const& p) {
  CompressedV172x product(frags);
  AnsEncoder const enc(fuzz::fixedAnsFrequencies());
  for (std::size_t i = 0; i < frags.size(); ++i) {
    V172xFragment const overlay(frags[i]);
    ADCCountVec residuals(overlay.total_adc_values());
    // The block length is passed along so that prediction follows the channel blocks instead of
    // running on from one channel into the next.
    toLpcRecordResiduals(overlay.dataBegin(), overlay.dataEnd(), residuals.data(), p,
                         overlay.adc_values_for_channel());
    DataVec& out = product.fragment(i);
    product.setFragmentBitCount(i, enc(residuals.data(), residuals.data() + residuals.size(), out));
  }
  product.setMetadata(16, CompressedV172x::AlgoHuffman, 5);
  // This must be the predictor that produced the residuals above. Decoding with other coefficients
  // would rebuild different samples.
  product.setPredictor(CompressedV172x::Predictor{p.shift, p.coefficients});
  return product;
}

void compressedProducts(fs::path const& root) {
  Seeds s(root, "compressed");
  std::vector<artdaq::Fragment> const d = digitizers(9);
  auto write = [&](char const* name, CompressedV172x p) {
    art::Wrapper<CompressedV172x> const w(std::make_unique<CompressedV172x>(std::move(p)));
    s.add(name, productBytes("tarn::CompressedV172x", w));
  };
  write("huffman", compressed(d, CompressedV172x::AlgoHuffman));
  write("pod", compressed(d, CompressedV172x::AlgoPod));
  // With no fragments the encoding loop does not run, but the metadata is still set, which gives a
  // product with zero entries.
  write("empty", compressed({}, CompressedV172x::AlgoHuffman));
  // The fitted-predictor mode (bias 4, 16-bit symbols, the coefficients in the
  // product's trailing field): the entries' codes decode as residuals, which
  // the predictor turns into samples.
  CompressedV172x lpc = compressed(d, CompressedV172x::AlgoHuffman);
  // Replaces the width of 12 and the bias of 0 that compressed set. The stream itself is
  // untouched; just its interpretation changes.
  lpc.setMetadata(16, CompressedV172x::AlgoHuffman, 4);
  // The coefficients add up to 6000 - 2500 + 700 - 104 = 4096, which is 1 << 12, so after the
  // shift of 12 the weights sum to one.
  lpc.setPredictor(CompressedV172x::Predictor{12, {6000, -2500, 700, -104}});
  write("lpc", std::move(lpc));
  // The same predictor's residuals coded with the ANS coder and the fixed
  // frequency table (bias 5): every entry decodes with that table.
  write("lpc_ans", ansCompressed(d, LpcPredictor{12, {6000, -2500, 700, -104}}));
}

void fhiclDocuments(fs::path const& root, fs::path const& source) {
  Seeds s(root, "fhicl");
  // With an error code, a missing jobs directory yields an empty iteration instead of an
  // exception, so the documents written below are still made. A failing copy_file does throw and
  // ends the run.
  std::error_code ec;
  for (auto const& e : fs::directory_iterator(source / "jobs", ec))
    if (e.path().extension() == ".fcl")
      fs::copy_file(e.path(), s.dir() / e.path().filename(), fs::copy_options::overwrite_existing);
  // References, table and sequence splices, an erase, a hexadecimal number and both comment styles
  // in one document. The change to t.b[1] affects t's copy of base, so s still takes its elements
  // from the prolog: 1, 2.5, "x", then 4.
  s.add("prolog.fcl",
        std::string(
            "BEGIN_PROLOG\nbase: { a: 1 b: [1, 2.5, \"x\"] c: { d: true e: nil } }\nEND_PROLOG\n"
            "t: @local::base\nt.a: 2\nt.b[1]: -3e2\nu: { @table::base f: 0x10 }\n"
            "s: [ @sequence::base.b, 4 ]\nv: @erase\nname: 'single' # comment\n// another\n"));
  s.add(
      "nested.fcl",
      std::string(
          "physics: { producers: { huff: { module_type: TarnCompression table_file: \"t.txt\" } }\n"
          "  p1: [ huff ] trigger_paths: [ p1 ] }\nprocess_name: Fuzz\nsource: { module_type: "
          "EmptyEvent maxEvents: 3 }\n"
          "services.scheduler.wantSummary: true\nx::y: 1\nempty: {} none: []\n"));
}

// The writer uses 64 KiB pages; the same file with 512-byte pages is a
// hundredth of the size, which the fuzzer can mutate far faster. The reader
// takes any page size.
void shrinkPages(fs::path const& file) {
  sqlite3* db = nullptr;
  bool ok =
      sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM;", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Closed before the result is tested, so the handle is released on failure as well. sqlite3_open
  // can leave a handle behind even when it fails, and closing a null one does nothing.
  sqlite3_close(db);
  if (!ok) throw std::runtime_error("cannot shrink the pages of " + file.string());
}

void dataFiles(fs::path const& root) {
  Seeds s(root, "datafile");
  fs::path const tmp = s.dir() / "job.db";
  {
    // The inner scope ends the writer's life before shrinkPages opens the same file, as VACUUM
    // needs the database to itself.
    art::DataFileWriter w(tmp.string());
    w.writeProcessHistory({"Sim", "Compress"});
    // The returned ids tie each event's bytes to a product description, so both products are
    // registered before the first writeEvent.
    std::int64_t const raw = w.addProduct({"std::vector<artdaq::Fragment>", "daq", "V1720", "Sim"});
    std::int64_t const comp = w.addProduct({"tarn::CompressedV172x", "huff", "V1720", "Compress"});
    w.writeRun(art::RunID(1));
    w.writeSubRun(art::SubRunID(1, 0));
    for (std::uint32_t e = 1; e <= 2; ++e) {
      std::vector<artdaq::Fragment> const d = digitizers(e);
      art::Wrapper<std::vector<artdaq::Fragment>> const wr(
          std::make_unique<std::vector<artdaq::Fragment>>(d));
      art::Wrapper<CompressedV172x> const wc(
          std::make_unique<CompressedV172x>(compressed(d, CompressedV172x::AlgoHuffman)));
      std::vector<unsigned char> const rb =
          art::DictionaryRegistry::instance().write("std::vector<artdaq::Fragment>", wr);
      std::vector<unsigned char> const cb =
          art::DictionaryRegistry::instance().write("tarn::CompressedV172x", wc);
      w.writeEvent(art::EventID(1, 0, e), {{raw, rb}, {comp, cb}});
    }
    w.close();
  }
  shrinkPages(tmp);
  fs::rename(tmp, s.dir() / "two-events");
  // Clears whatever else is in the directory, such as side files of the temporary database. A
  // further seed for this target has to be added after this loop, or it would be deleted.
  for (auto const& e : fs::directory_iterator(s.dir()))
    if (e.path().filename() != "two-events") fs::remove(e.path());
}

std::string call(std::string const& method, std::string const& params = "") {
  return "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" +
         params + "</params></methodCall>";
}
// The text goes in without XML escaping, so v must not contain < or &. The quotes in the request
// seeds are fine inside element text.
std::string stringParam(std::string const& v) {
  return "<param><value><string>" + v + "</string></value></param>";
}
std::string intParam(int v) {
  return "<param><value><i4>" + std::to_string(v) + "</i4></value></param>";
}

void requests(fs::path const& root) {
  Seeds s(root, "rpc");
  // Separates the requests within a seed. It is built with a count because the literal "\0" would
  // convert to an empty string.
  std::string const nul(1, '\0');
  std::string const init = call("daq.init", stringParam("daq: { run: 1 }"));
  // The order matters: the calls walk one run from init through start, pause, resume and stop to
  // shutdown.
  s.add("run-cycle", init + nul + call("daq.start", intParam(7)) + nul + call("daq.pause") + nul +
                         call("daq.resume") + nul + call("daq.stop") + nul + call("daq.shutdown"));
  s.add("queries", call("daq.status") + nul + call("daq.legal_commands") + nul +
                       call("daq.report") + nul + call("daq.metrics"));
  // A negative run number, a pause with no run started, an #include in the configuration and a
  // table that is never closed.
  s.add("refused", call("daq.start", intParam(-1)) + nul + call("daq.pause") + nul +
                       call("daq.init", stringParam("#include \"x.fcl\"")) + nul +
                       call("daq.soft_init", stringParam("a: {")));
  s.add("reinit", init + nul + call("daq.soft_init", stringParam("b: [1, 2]")) + nul +
                      call("daq.reinit", stringParam("c: @local::b")) + nul +
                      call("system.listMethods"));
}

// Fragments as a board reader sends them.
void fragmentWire(fs::path const& root) {
  Seeds s(root, "fragment_wire");
  std::vector<artdaq::Fragment> const d = digitizers(3);
  auto add = [&](char const* name, artdaq::Fragment const& f) {
    Bytes b;
    // Low byte first, eight bytes per word, so the file length is a multiple of 8 and its bytes
    // equal the words in memory on a little-endian machine, which the wire target compares.
    for (auto w : transport::encodeFragment(f)) put(b, w, 8);
    s.add(name, b);
  };
  add("v1720", d[0]);
  add("v1495", triggerFragment(3));
  add("v1190", tdcFragment(3));
  add("header-only", artdaq::Fragment(0, 3, 1, 2));
}

// An event as an event builder sends it: the fragments of one event as a
// product, and a small product beside it.
transport::EventMessage eventMessage(std::uint32_t event) {
  std::vector<artdaq::Fragment> all = digitizers(event);
  all.push_back(triggerFragment(event));
  using Fragments = std::vector<artdaq::Fragment>;
  art::Wrapper<Fragments> const w(std::make_unique<Fragments>(all));
  transport::EventMessage m;
  m.id = art::EventID(12, 0, event);
  m.products.push_back(
      {{"std::vector<artdaq::Fragment>", "daq", "V1720", "DAQ"},
       art::DictionaryRegistry::instance().write("std::vector<artdaq::Fragment>", w)});
  // encode takes products as ready-made bytes, so this second one needs no dictionary. Its three
  // bytes are not a written CompressedV172x, unlike the fragment product above.
  m.products.push_back({{"tarn::CompressedV172x", "huff", "", "Compress"}, {1, 2, 3}});
  return m;
}

// Events as an event builder sends them, with products and without.
void eventMessages(fs::path const& root) {
  Seeds s(root, "event_message");
  transport::EventMessage m = eventMessage(4);
  std::vector<unsigned char> const full = transport::encode(m);
  s.add("two-products", Bytes(full.begin(), full.end()));
  // The event id is kept, so the two seeds differ in their products alone.
  m.products.clear();
  std::vector<unsigned char> const empty = transport::encode(m);
  s.add("no-products", Bytes(empty.begin(), empty.end()));
}

// The header carries the type and the payload's length, and frames follow each other with no
// separator. The length must therefore come from the very payload appended after it, or a reader
// would lose its place in the rest of the stream.
void putFrame(Bytes& b, stream::FrameType type, std::vector<unsigned char> const& payload) {
  auto const header = stream::encodeHeader(type, payload.size());
  b.insert(b.end(), header.begin(), header.end());
  b.insert(b.end(), payload.begin(), payload.end());
}

// Event streams as an aggregator serves them: the product list first, then
// events, and a new list when the products change.
void streamFrames(fs::path const& root) {
  Seeds s(root, "stream_frame");
  using stream::FrameType;
  transport::EventMessage m = eventMessage(6);
  std::vector<art::ProductDescription> list;
  // Descriptions are taken in the order of m.products, which lets the pop_back calls below remove
  // the same product from both.
  for (auto const& p : m.products) list.push_back(p.description);
  Bytes b;
  putFrame(b, FrameType::Products, stream::encodeProducts(list));
  putFrame(b, FrameType::Event, transport::encode(m));
  m.products.pop_back();
  m.id = art::EventID(12, 0, 7);
  putFrame(b, FrameType::Event, transport::encode(m));
  // From here list and m both hold just the fragment product, and the records seed below reuses
  // them in that state.
  list.pop_back();
  putFrame(b, FrameType::Products, stream::encodeProducts(list));
  s.add("list-events-new-list", b);
  // File records (a code table) before the list, and one more before a later event.
  Bytes withRecords;
  auto const rec = [](char const* name, Bytes bytes) {
    return std::make_shared<stream::Record const>(stream::Record{name, std::move(bytes)});
  };
  // One record has 40 bytes and one has none, so a zero-length record is covered too.
  putFrame(withRecords, FrameType::Records,
           stream::encodeRecords({rec("tarn::CodeTable/a", Bytes(40, 3)), rec("empty", {})}));
  putFrame(withRecords, FrameType::Products, stream::encodeProducts(list));
  putFrame(withRecords, FrameType::Event, transport::encode(m));
  putFrame(withRecords, FrameType::Records, stream::encodeRecords({rec("b", {1, 2, 3})}));
  // The same message again: both events in this stream have the same id, with a Records frame
  // between them.
  putFrame(withRecords, FrameType::Event, transport::encode(m));
  s.add("records-list-events", withRecords);
  // The smallest events: no products.
  m.products.clear();
  Bytes small;
  putFrame(small, FrameType::Products, stream::encodeProducts({}));
  for (std::uint32_t e = 1; e <= 3; ++e) {
    m.id = art::EventID(3, 1, e);
    putFrame(small, FrameType::Event, transport::encode(m));
  }
  s.add("empty-list-small-events", small);
}

// The signature TF1 expects of a fit function: x[0] is the coordinate, p[0] the offset and p[1]
// the slope. The 2 at the end of the TF1 constructor call below is this parameter count.
double line(double* x, double* p) {
  return p[0] + p[1] * x[0];
}

// Small histogram files: every class, a fit, directories; compressed and raw.
void rootFiles(fs::path const& root) {
  Seeds s(root, "rootfile");
  for (int compress : {0, 1}) {
    fs::path const tmp = s.dir() / "tmp.root";
    {
      // Declared before the objects written to it, so it is destroyed after them. Leaving the
      // scope closes the file, which must happen before it is read back below.
      TFile f(tmp.c_str(), "RECREATE", "", compress);
      TH1I counts("counts", "counts;x;n", 80, 0, 80);  // above the compression threshold
      // The axis ends at 80, so the values 80, 81 and 82 land in the overflow bin, twice each in
      // 200 fills. Bins for 0 to 33 get three entries and those for 34 to 79 get two.
      for (int i = 0; i < 200; ++i) counts.Fill(i % 83);
      TF1 fit("line", line, 0, 80, 2);
      // Q silences the fit and 0 stops it from being drawn. The fitted function still joins the
      // histogram's list of functions, so it is written along with counts.
      counts.Fit(&fit, "Q0");
      f.WriteTObject(&counts);
      double const edges[] = {0, 1, 3}, x[] = {1, 2}, y[] = {3, 4};
      TDirectory* d = f.mkdir("dir", "a directory");
      TH2D map("map", "map", 2, edges, 2, edges);
      // With edges 0, 1, 3 the bins have unequal widths. The point (0.5, 2) falls in x bin 1 and y
      // bin 2, with weight 3.
      map.Fill(0.5, 2, 3);
      d->WriteTObject(&map);
      // The arrays serve twice: the x errors are the y values 3 and 4, and the y errors are the x
      // values 1 and 2.
      TGraphErrors g(2, x, y, y, x);
      g.SetName("g");
      d->mkdir("graphs")->WriteTObject(&g);
      f.mkdir("empty");
    }
    std::ifstream in(tmp, std::ios::binary);
    s.add(compress ? "zlib" : "raw", Bytes(std::istreambuf_iterator<char>(in), {}));
    // Without this the scratch file would stay in the directory as a third seed.
    fs::remove(tmp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: make_seeds <dir> [source dir]\n";
    return 2;
  }
  // The generators do not depend on each other's output. The first exception ends the run with
  // status 1 and leaves the seeds already written in place; a usage error returns 2.
  try {
    fs::path const root(argv[1]);
    fs::path const source(argc == 3 ? argv[2] : TARN_SOURCE_DIR);
    tables(root);
    decoder(root);
    ans(root);
    expDecode(root);
    fragments(root);
    compressedProducts(root);
    fhiclDocuments(root, source);
    dataFiles(root);
    requests(root);
    fragmentWire(root);
    eventMessages(root);
    streamFrames(root);
    rootFiles(root);
  } catch (std::exception const& e) {
    std::cerr << "make_seeds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
