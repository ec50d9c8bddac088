// compression_bench: compares, on the same samples, the table encoder and
// decoder (sample values and sample differences), the run-length coder with the
// exponential code, zstd (levels 1 and 19) and FLAC, and prints one table of
// bits per sample and throughput, with the zero-order entropy of each coder's
// symbols as its limit. Data sets: Gaussian noise digitised as noisegen makes
// it (sd 2, 3 and 5) and photomultiplier waveforms.
// A second table sets the decoders against their bit-by-bit versions
// (Decoder::walk, decodePodBitwise) and against zstd -1 decompression, and a
// third gives the memory of each decoder's tables. A last table codes
// realistic sets (correlated noise, pickup, pulses, preamplifier decays; 12
// and 14 bits) with tables from the first half of each set, beside xz -6,
// FLAC -8 and zstd -1 (realistic_compression.hh), and a table after it codes
// them in every mode of the chain, the predictors of orders 2 and 3 included,
// with the main job's weighted tables, against the compression goals
// (predictive_compression.hh).
//
//   compression_bench            everything
//   compression_bench decode     the table and run-length coders and zstd -1
//                                only (no zstd -19, no FLAC, no realistic sets)
//   compression_bench realistic  the realistic sets only
//   ... [samples]                samples per data set (default 4 Mi), e.g. a
//                                small count to run under callgrind
//
// Every coder works block by block (32768 samples, one 64 KiB chunk, about a
// fragment's worth), except FLAC, which codes one stream per data set. Times
// are the best of several repetitions, in CPU time of the bench's thread. Every decoded block is
// compared with its input; a mismatch is flagged and makes the exit status 1.
#include "BenchTiming.hh"
#include "FlacBytes.hh"
#include "tarndaq/Compression/Codes.hh"
#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/ExpDecode.hh"
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/Simulation/GaussianNoise.hh"
#include "tarndaq/Simulation/PmtWaveform.hh"

#include "predictive_compression.hh"
#include "realistic_compression.hh"

#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tarn;

std::size_t total_samples = std::size_t{4} << 20;         // per data set; 4 Mi samples, 8 MiB
constexpr std::size_t block_samples = chunk_size_counts;  // 32768
constexpr std::size_t adc_bits = 12;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct DataSet {
  std::string name;
  ADCCountVec samples;
};

// One line of the table; NaN marks a figure that does not apply.
struct Row {
  std::string set, method;
  double bits_per_sample = nan;
  double entropy = nan;  // zero-order entropy of the coded symbols, bits per sample
  double enc_seconds = nan, dec_seconds = nan;
  double bitwise_seconds = nan;  // decoding one bit at a time (table and run-length coders)
  bool verified = true;
};

// The tables of one table decoder.
struct Memory {
  std::string set, method;
  std::size_t rows = 0;
  reg_type longest = 0;
  std::size_t lookup_bytes = 0, tree_bytes = 0;
};

// ---- timing ---------------------------------------------------------------

using benchtiming::bestSeconds;
using benchtiming::threadSeconds;

// ---- data -----------------------------------------------------------------

DataSet noise(double sd) {
  DataSet d{"noise sd " + std::to_string(static_cast<int>(sd)), {}};
  GaussianNoise gen(0.0, sd);
  d.samples.resize(total_samples);
  for (auto& s : d.samples) s = Properties_t<12>::signalToADC(gen.next());
  return d;
}

DataSet pmt() {
  DataSet d{"pmt waveform", {}};
  PmtWaveform::Config cfg;  // baseline 3600, noise sd 2.5, dark pulses, trigger, large pulses
  PmtWaveform(cfg).fill(total_samples, d.samples);
  return d;
}

std::size_t blockCount(ADCCountVec const& s) {
  return (s.size() + block_samples - 1) / block_samples;
}
adc_type const* blockBegin(ADCCountVec const& s, std::size_t b) {
  return s.data() + b * block_samples;
}
adc_type const* blockEnd(ADCCountVec const& s, std::size_t b) {
  return s.data() + std::min(s.size(), (b + 1) * block_samples);
}

// ---- symbols and entropy ---------------------------------------------------

// What a coder codes: sample values, differences (each block's first sample
// raw) or the lengths of the runs of one bits.
enum class Symbols { values, diffs, runs };

// The counts of the symbols that a coder codes.
std::map<uint32_t, uint64_t> symbolCounts(ADCCountVec const& s, Symbols what) {
  std::map<uint32_t, uint64_t> counts;
  for (std::size_t b = 0; b < blockCount(s); ++b) {
    adc_type const *p = blockBegin(s, b), *e = blockEnd(s, b);
    if (what == Symbols::values)
      for (; p != e; ++p) ++counts[*p];
    else if (what == Symbols::diffs)
      for (adc_type prev = 0; p != e; prev = *p++) ++counts[static_cast<adc_type>(*p - prev)];
    else {
      uint32_t run = 0;
      for (; p != e; ++p)
        for (std::size_t i = 0; i < adc_bits; ++i)
          if ((*p >> i) & 1u)
            ++run;
          else
            ++counts[run], run = 0;
      if (run) ++counts[run];
    }
  }
  return counts;
}

// Zero-order entropy of the symbols, in bits per sample.
double entropyPerSample(std::map<uint32_t, uint64_t> const& counts, std::size_t samples) {
  double n = 0;
  for (auto const& c : counts) n += static_cast<double>(c.second);
  double h = 0;
  for (auto const& c : counts) {
    double const p = static_cast<double>(c.second) / n;
    h -= p * std::log2(p);
  }
  return h * n / static_cast<double>(samples);
}

// ---- code tables -------------------------------------------------------------

// The Huffman table (table form, row k for symbol k) of the counts.
SymTable huffman(SymsVec const& counts) {
  SymTable t;
  HuffmanTable(counts).extractTable(t);
  std::sort(t.begin(), t.end(), [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  return t;
}

SymTable valueTable(ADCCountVec const& s) {
  std::size_t const top = *std::max_element(s.begin(), s.end());
  SymsVec counts;
  calculateProbs(s, counts, std::max<std::size_t>(Properties_t<12>::count_max(), top + 1));
  return huffman(counts);
}

SymTable diffTable(ADCCountVec const& s) {
  ProbCalculator calc(adc_bits, true);
  for (std::size_t b = 0; b < blockCount(s); ++b) calc.apply(blockBegin(s, b), blockEnd(s, b));
  SymsVec counts;
  calc.get(counts);
  return huffman(counts);
}

// ---- coders -----------------------------------------------------------------

// Per-block compressed streams: buffers sized to fit after a first pass.
struct Streams {
  std::vector<DataVec> words;
  std::vector<reg_type> bits;
  double bitsPerSample(std::size_t samples) const {
    double t = 0;
    for (reg_type b : bits) t += static_cast<double>(b);
    return t / static_cast<double>(samples);
  }
};

// Runs code(block, buffer) -> bits once with generous buffers, then sizes each
// buffer to its stream (bits / 64 + 1 words) and times the coding.
double timeCoding(ADCCountVec const& s, std::size_t worst_bits_per_sample, Streams& st,
                  std::function<reg_type(std::size_t, DataVec&)> const& code) {
  std::size_t const n = blockCount(s);
  st.words.assign(n, DataVec(block_samples * worst_bits_per_sample / reg_size_bits + 2));
  st.bits.assign(n, 0);
  for (std::size_t b = 0; b < n; ++b) {
    st.bits[b] = code(b, st.words[b]);
    st.words[b].resize(st.bits[b] / reg_size_bits + 1);
  }
  return bestSeconds([&] {
    for (std::size_t b = 0; b < n; ++b) code(b, st.words[b]);
  });
}

void tableCoder(DataSet const& d, bool diffs, std::vector<Row>& rows, std::vector<Memory>& mem) {
  SymTable const table = diffs ? diffTable(d.samples) : valueTable(d.samples);
  reg_type longest = 0;
  for (auto const& r : table) longest = std::max(longest, r.bit_count_);
  Encoder const enc(table, diffs);
  Decoder const dec(table);
  ADCCountVec const& s = d.samples;
  Row row{d.name, diffs ? "table diffs" : "table values"};
  Streams st;
  row.enc_seconds = timeCoding(s, longest, st, [&](std::size_t b, DataVec& out) {
    return enc(blockBegin(s, b), blockEnd(s, b), out);
  });
  ADCCountVec back(s.size()), walked(s.size());
  row.dec_seconds = bestSeconds([&] {
    for (std::size_t b = 0; b < st.bits.size(); ++b)
      dec(st.bits[b], st.words[b].cbegin(), back.data() + b * block_samples,
          back.data() + (blockEnd(s, b) - s.data()), diffs);
  });
  row.bitwise_seconds = bestSeconds([&] {
    for (std::size_t b = 0; b < st.bits.size(); ++b)
      dec.walk(st.bits[b], st.words[b].cbegin(), walked.data() + b * block_samples,
               walked.data() + (blockEnd(s, b) - s.data()), diffs);
  });
  row.verified = back == s && walked == s;
  row.bits_per_sample = st.bitsPerSample(s.size());
  row.entropy =
      entropyPerSample(symbolCounts(s, diffs ? Symbols::diffs : Symbols::values), s.size());
  rows.push_back(row);
  mem.push_back(
      Memory{d.name, row.method, table.size(), longest, dec.lookupBytes(), dec.treeBytes()});
}

void runLengthCoder(DataSet const& d, std::vector<Row>& rows) {
  SymTable podTable;
  generateTable(pod, podTable, 65536);
  ADCCountVec const& s = d.samples;
  Row row{d.name, "rle + exp code"};
  Streams st;
  // At most 4 code bits per 3 sample bits (a run of 2 and its 0 bit).
  row.enc_seconds = timeCoding(s, adc_bits * 2, st, [&](std::size_t b, DataVec& out) {
    return rleAndCompress(adc_bits, blockBegin(s, b), blockEnd(s, b), out, podTable);
  });
  ADCCountVec back(s.size()), bitwise(s.size());
  row.dec_seconds = bestSeconds([&] {
    for (std::size_t b = 0; b < st.bits.size(); ++b)
      decodePod(adc_bits, st.bits[b], st.words[b].data(), back.data() + b * block_samples,
                back.data() + (blockEnd(s, b) - s.data()));
  });
  row.bitwise_seconds = bestSeconds([&] {
    for (std::size_t b = 0; b < st.bits.size(); ++b)
      decodePodBitwise(adc_bits, st.bits[b], st.words[b].data(), bitwise.data() + b * block_samples,
                       bitwise.data() + (blockEnd(s, b) - s.data()));
  });
  row.verified = back == s && bitwise == s;
  row.bits_per_sample = st.bitsPerSample(s.size());
  row.entropy = entropyPerSample(symbolCounts(s, Symbols::runs), s.size());
  rows.push_back(row);
}

void zstdCoder(DataSet const& d, int level, std::vector<Row>& rows) {
  ADCCountVec const& s = d.samples;
  std::size_t const n = blockCount(s);
  std::size_t const bound = ZSTD_compressBound(block_samples * sizeof(adc_type));
  std::vector<std::vector<char>> packed(n, std::vector<char>(bound));
  std::vector<std::size_t> sizes(n);
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  Row row{d.name, "zstd -" + std::to_string(level)};
  row.enc_seconds = bestSeconds([&] {
    for (std::size_t b = 0; b < n; ++b) {
      std::size_t const bytes = (blockEnd(s, b) - blockBegin(s, b)) * sizeof(adc_type);
      sizes[b] = ZSTD_compressCCtx(cctx, packed[b].data(), bound, blockBegin(s, b), bytes, level);
      if (ZSTD_isError(sizes[b])) throw std::runtime_error(ZSTD_getErrorName(sizes[b]));
    }
  });
  ADCCountVec back(s.size());
  row.dec_seconds = bestSeconds([&] {
    for (std::size_t b = 0; b < n; ++b) {
      std::size_t const cap = (blockEnd(s, b) - blockBegin(s, b)) * sizeof(adc_type);
      std::size_t const r = ZSTD_decompressDCtx(dctx, back.data() + b * block_samples, cap,
                                                packed[b].data(), sizes[b]);
      if (ZSTD_isError(r)) throw std::runtime_error(ZSTD_getErrorName(r));
    }
  });
  ZSTD_freeCCtx(cctx);
  ZSTD_freeDCtx(dctx);
  double bytes = 0;
  for (std::size_t z : sizes) bytes += static_cast<double>(z);
  row.bits_per_sample = 8.0 * bytes / static_cast<double>(s.size());
  row.verified = back == s;
  rows.push_back(row);
}

// FLAC level 5 (its default) on one mono 16-bit stream; the compressed bytes
// are counted, not kept.
void flacCoder(DataSet const& d, std::vector<Row>& rows) {
  std::vector<FLAC__int32> pcm(d.samples.begin(), d.samples.end());
  std::size_t bytes = 0;
  Row row{d.name, "FLAC -5"};
  row.enc_seconds = bestSeconds([&] { bytes = flacbytes::encodedBytes(pcm, 5); });
  row.bits_per_sample = 8.0 * static_cast<double>(bytes) / static_cast<double>(d.samples.size());
  rows.push_back(row);
}

// ---- report -----------------------------------------------------------------

std::string fixed(double v, int width, int decimals) {
  char buf[64];
  if (std::isnan(v))
    std::snprintf(buf, sizeof buf, "%*s", width, "-");
  else
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
  return buf;
}

void printTable(std::vector<Row> const& rows) {
  double const n = static_cast<double>(total_samples);
  std::printf("%-13s %-15s %8s %8s %10s %9s %10s %9s  %s\n", "data set", "coder", "bits/sa",
              "H0 limit", "enc Msa/s", "enc MB/s", "dec Msa/s", "dec MB/s", "check");
  for (auto const& r : rows) {
    std::printf("%-13s %-15s %s %s %s %s %s %s  %s\n", r.set.c_str(), r.method.c_str(),
                fixed(r.bits_per_sample, 8, 3).c_str(), fixed(r.entropy, 8, 3).c_str(),
                fixed(n / r.enc_seconds / 1e6, 10, 1).c_str(),
                fixed(2 * n / r.enc_seconds / 1e6, 9, 1).c_str(),
                fixed(n / r.dec_seconds / 1e6, 10, 1).c_str(),
                fixed(2 * n / r.dec_seconds / 1e6, 9, 1).c_str(),
                r.method.rfind("FLAC", 0) == 0 ? "-"
                : r.verified                   ? "ok"
                                               : "MISMATCH");
  }
}

Row const& find(std::vector<Row> const& rows, std::string const& set, std::string const& method) {
  for (auto const& r : rows)
    if (r.set == set && r.method == method) return r;
  throw std::logic_error("no row " + set + " / " + method);
}

// The targets for table coding of differences: encoding faster than zstd -1
// compressing, and bits per sample within 3 % of the zero-order entropy.
bool printTargets(std::vector<Row> const& rows, std::vector<std::string> const& sets) {
  bool all = true;
  std::printf("\ntargets for table coding of differences:\n");
  for (auto const& set : sets) {
    Row const& t = find(rows, set, "table diffs");
    Row const& z = find(rows, set, "zstd -1");
    bool const faster = t.enc_seconds < z.enc_seconds;
    double const excess = 100.0 * (t.bits_per_sample / t.entropy - 1.0);
    bool const close = excess <= 3.0;
    std::printf(
        "  %-13s encode %7.1f MB/s vs zstd -1 %7.1f MB/s: %-4s  %.3f bits vs H0 %.3f "
        "(+%.2f %%): %s\n",
        set.c_str(), 2 * total_samples / t.enc_seconds / 1e6,
        2 * total_samples / z.enc_seconds / 1e6, faster ? "met" : "MISSED", t.bits_per_sample,
        t.entropy, excess, close ? "met" : "MISSED");
    all = all && faster && close;
  }
  std::printf("all targets %s\n", all ? "met" : "NOT met");
  return all;
}

// The decoders against their bit-by-bit versions and zstd -1 decompression.
void printDecoding(std::vector<Row> const& rows, std::vector<std::string> const& sets) {
  double const n = static_cast<double>(total_samples);
  std::printf("\ndecoding against the bit-by-bit versions and zstd -1 decompression:\n");
  std::printf("%-13s %-15s %10s %9s %15s %9s %13s %10s\n", "data set", "coder", "dec Msa/s",
              "dec MB/s", "bit-by-bit Msa/s", "speed-up", "zstd -1 MB/s", "vs zstd -1");
  for (auto const& set : sets) {
    Row const& z = find(rows, set, "zstd -1");
    for (char const* method : {"table values", "table diffs", "rle + exp code"}) {
      Row const& r = find(rows, set, method);
      std::printf("%-13s %-15s %s %s %s %s %s %s\n", set.c_str(), method,
                  fixed(n / r.dec_seconds / 1e6, 10, 1).c_str(),
                  fixed(2 * n / r.dec_seconds / 1e6, 9, 1).c_str(),
                  fixed(n / r.bitwise_seconds / 1e6, 16, 1).c_str(),
                  fixed(r.bitwise_seconds / r.dec_seconds, 9, 2).c_str(),
                  fixed(2 * n / z.dec_seconds / 1e6, 13, 1).c_str(),
                  fixed(z.dec_seconds / r.dec_seconds, 10, 2).c_str());
    }
  }
}

void printMemory(std::vector<Memory> const& mem) {
  std::printf("\ndecoding tables per decoder (lookup table and decoding tree):\n");
  std::printf("%-13s %-15s %6s %8s %11s %9s %10s\n", "data set", "coder", "rows", "longest",
              "lookup KiB", "tree KiB", "total KiB");
  for (auto const& m : mem)
    std::printf("%-13s %-15s %6zu %8llu %11.1f %9.1f %10.1f\n", m.set.c_str(), m.method.c_str(),
                m.rows, static_cast<unsigned long long>(m.longest), m.lookup_bytes / 1024.0,
                m.tree_bytes / 1024.0, (m.lookup_bytes + m.tree_bytes) / 1024.0);
}

// One target line; returns met.
bool target(char const* what, std::string const& set, double value, double goal, bool at_least) {
  bool const met = at_least ? value >= goal : value <= goal;
  std::printf("  %-13s %-44s %8.2f (goal %s %.2f): %s\n", set.c_str(), what, value,
              at_least ? ">=" : "<=", goal, met ? "met" : "MISSED");
  return met;
}

// The decoding targets: table decoding at least as fast as zstd -1
// decompression on photomultiplier waveforms and 6 times the bit-by-bit walk,
// decodePod 5 times its bit-by-bit version, decoding tables (lookup table and
// tree) under 1 MiB; and the encoder within a third of zstd -1's compression
// time.
bool printDecodingTargets(std::vector<Row> const& rows, std::vector<Memory> const& mem,
                          std::vector<std::string> const& sets) {
  bool all = true;
  std::printf("\ndecoding targets:\n");
  for (auto const& set : sets) {
    Row const& z = find(rows, set, "zstd -1");
    for (char const* method : {"table values", "table diffs"}) {
      Row const& r = find(rows, set, method);
      std::string const m(method);
      if (set == "pmt waveform")
        all &= target((m + ": decoding MB/s / zstd -1's").c_str(), set,
                      z.dec_seconds / r.dec_seconds, 1.0, true);
      all &= target((m + ": decoding speed-up on the walk").c_str(), set,
                    r.bitwise_seconds / r.dec_seconds, 6.0, true);
      all &= target((m + ": encoding time / zstd -1's").c_str(), set, r.enc_seconds / z.enc_seconds,
                    1.0 / 3.0, false);
    }
    Row const& p = find(rows, set, "rle + exp code");
    all &= target("decodePod speed-up on its bit-by-bit version", set,
                  p.bitwise_seconds / p.dec_seconds, 5.0, true);
  }
  for (auto const& m : mem)
    all &= target((m.method + ": decoding tables KiB").c_str(), m.set,
                  (m.lookup_bytes + m.tree_bytes) / 1024.0, 1024.0, false);
  std::printf("all decoding targets %s\n", all ? "met" : "NOT met");
  return all;
}

struct Options {
  bool decode_only = false;
  bool realistic_only = false;
};

int runBench(Options const& opt) {
  if (opt.realistic_only) {
    bool const ok = benchsets::printRealisticSets(total_samples);
    return benchsets::printPredictiveModes(total_samples) && ok ? 0 : 1;
  }
  auto const t0 = std::chrono::steady_clock::now();
  std::printf(
      "compression_bench: %zu samples of %zu bits per data set, blocks of %zu samples "
      "(FLAC: one stream per set); best of repeated runs in thread CPU time; MB = 10^6 bytes of "
      "raw 16-bit samples\n\n",
      total_samples, adc_bits, block_samples);
  std::vector<Row> rows;
  std::vector<Memory> mem;
  std::vector<std::string> sets;
  for (auto const& make : std::vector<std::function<DataSet()>>{
           [] { return noise(2); }, [] { return noise(3); }, [] { return noise(5); }, pmt}) {
    DataSet const d = make();
    sets.push_back(d.name);
    tableCoder(d, false, rows, mem);
    tableCoder(d, true, rows, mem);
    runLengthCoder(d, rows);
    zstdCoder(d, 1, rows);
    if (opt.decode_only) continue;
    zstdCoder(d, 19, rows);
    flacCoder(d, rows);
  }
  printTable(rows);
  if (!opt.decode_only) printTargets(rows, sets);
  printDecoding(rows, sets);
  printMemory(mem);
  printDecodingTargets(rows, mem, sets);
  bool verified = std::all_of(rows.begin(), rows.end(), [](Row const& r) { return r.verified; });
  if (!opt.decode_only) {
    verified = benchsets::printRealisticSets(total_samples) && verified;
    verified = benchsets::printPredictiveModes(total_samples) && verified;
  }
  std::printf("round trips %s; run time %.1f s\n", verified ? "verified" : "FAILED",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  return verified ? 0 : 1;
}

// Reads "decode" or "realistic" and a sample count, in any order.
Options parseArgs(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string const a = argv[i];
    if (a == "decode") {
      opt.decode_only = true;
    } else if (a == "realistic") {
      opt.realistic_only = true;
    } else {
      bool const digits = !a.empty() && a.find_first_not_of("0123456789") == std::string::npos;
      unsigned long long const n = digits ? std::stoull(a) : 0;
      if (n < block_samples)
        throw std::invalid_argument(
            "expected \"decode\", \"realistic\" or a sample count of at least " +
            std::to_string(block_samples) + ", not \"" + a + "\"");
      total_samples = n;
    }
  }
  return opt;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return runBench(parseArgs(argc, argv));
  } catch (std::exception const& e) {
    std::fprintf(stderr, "compression_bench: %s\n", e.what());
    return 2;
  }
}
