// TableDecoder: the decoder of a code table of either kind, as the data
// files record them (RecordedTables.hh): a prefix code (Decoder.hh) or an
// ANS frequency table (Ans.hh, rows of length 0). The decompressors keep one
// per table and call it per compressed entry without caring which it is.
#ifndef tarndaq_Compression_TableDecoder_hh
#define tarndaq_Compression_TableDecoder_hh

#include "tarndaq/Compression/Ans.hh"
#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <optional>

namespace tarn {

class TableDecoder {
 public:
  // Builds the decoder of rows: an ANS decoder when isAnsRows(rows), else a
  // prefix-code decoder. Throws what Decoder's constructor throws for a
  // table that is not a prefix code, "AnsTable" for an invalid frequency
  // table.
  explicit TableDecoder(SymTable const& rows);

  // Whether the table is a frequency table.
  bool frequencies() const { return ans_.has_value(); }

  // Decodes one compressed entry of bit_count bits at in (ceil(bit_count /
  // 64) words) into out_ptr .. out_end and returns the samples written. A
  // prefix code decodes every code of the bits (Decoder's operator()); a
  // frequency table exactly out_end - out_ptr symbols (AnsDecoder's). Throws
  // cet::exception "DecodeError" as those do, and "CompressionArgument" when
  // use_diffs is asked of a frequency table (which codes no differences).
  reg_type operator()(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                      adc_type const* out_end, bool use_diffs) const;

 private:
  std::optional<Decoder> prefix_;
  std::optional<AnsDecoder> ans_;
};

}  // namespace tarn

#endif
