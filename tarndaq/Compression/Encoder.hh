// Encoder: codes digitizer samples, or the differences between neighbouring
// samples, with a prefix-code table into a packed bit stream; and
// rleAndCompress, which codes the lengths of the runs of one bits in the
// samples' bit string (normally with the exponential code of `pod`).
// Callers size the output buffer themselves (a stream of T bits needs
// T / 64 + 1 words) and keep the returned bit count beside the stream.
#ifndef tarndaq_Compression_Encoder_hh
#define tarndaq_Compression_Encoder_hh

#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

class Accum;

class Encoder {
 public:
  // syms is a table in table form with one row for every symbol that can
  // occur, row k holding symbol k (what readTable gives for a file that lists
  // every symbol once). The encoder keeps its own copy in wire form.
  // Throws cet::exception "CompressionTable", naming the row, when a row's
  // symbol is not its index, its length is not 1..63, or the codes are not
  // prefix-free: such a table would silently write an undecodable stream.
  Encoder(SymTable const& syms, bool use_diffs);

  // Codes the samples [beg, end) into out (which is zeroed first and never
  // resized) and returns the number of bits written. With differences the
  // first sample is coded as its own value and every later one as the
  // difference from its predecessor modulo 65536.
  // Throws cet::exception "CompressionBufferSize" when out is empty (even with
  // no samples) or too small, and "CompressionTable" for a symbol without row.
  reg_type operator()(adc_type const* beg, adc_type const* end, DataVec& out) const;

  // The same over all samples of in.
  reg_type operator()(ADCCountVec const& in, DataVec& out) const;

 private:
  // Codes samples from beg on two at a time into out, from bit 0, while both
  // have rows (Checked: the table has fewer than 65536 rows, so that some
  // samples may have none) and the buffer has room to spare; written becomes
  // the number of bits written (the bits of out after them are left as they
  // were, past the word that holds the last) and prev the last sample coded.
  // Returns the first sample not coded, which the caller codes through an
  // accumulator.
  template <bool Diffs, bool Checked>
  adc_type const* packPairs(adc_type const* beg, adc_type const* end, DataVec& out,
                            reg_type& written, adc_type& prev) const;

  SymTable syms_;
  bool use_diffs_;
  // Row k's code and length, when every code has at most pair_bits bits;
  // else empty, and every sample goes through the accumulator.
  std::vector<uint32_t> codes_;
  std::vector<uint8_t> lengths_;
  // The bits that no sample below the largest power of two within the
  // table's rows has: packPairs leaves samples with any of them to the
  // accumulator.
  adc_type beyond_rows_ = 0;
};

// Codes the run lengths of the bit string made of the `bits` low bits of every
// sample of [in_start, in_end), bit 0 first: every 0 bit ends a run (the number
// of 1 bits before it) and a final run of trailing 1 bits is coded without a 0
// after it. syms is used as given: wire form, row r the code of run length r.
// Returns the number of bits written into out (zeroed first, never resized).
// Throws cet::exception "CompressionArgument" when bits is not 1..16,
// "CompressionRunLength" for a run longer than 65535 (no symbol can hold it),
// and the errors of Accum for the buffer and the table.
reg_type rleAndCompress(std::size_t bits, adc_type const* in_start, adc_type const* in_end,
                        DataVec& out, SymTable const& syms);

// The same over all samples of in.
reg_type rleAndCompress(std::size_t bits, ADCCountVec const& in, DataVec& out,
                        SymTable const& syms);

}  // namespace tarn

#endif
