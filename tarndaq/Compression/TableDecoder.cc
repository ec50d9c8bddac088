// The decoder of a code table of either kind.
#include "tarndaq/Compression/TableDecoder.hh"

#include "cetlib/exception.h"

namespace tarn {

// Exactly one of the two optionals is filled here, and the call operator relies on that when it
// dereferences ans_ without testing it.
TableDecoder::TableDecoder(SymTable const& rows) {
  if (isAnsRows(rows))
    ans_.emplace(ansFromRows(rows, "frequency table"));
  else
    prefix_.emplace(rows);
}

reg_type TableDecoder::operator()(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                                  adc_type const* out_end, bool use_diffs) const {
  if (prefix_) return (*prefix_)(bit_count, in, out_ptr, out_end, use_diffs);
  // Refused here because the ANS call below takes no use_diffs and would drop the request
  // silently.
  if (use_diffs)
    throw cet::exception("CompressionArgument")
        << "an ANS frequency table codes residuals or values, not differences";
  return (*ans_)(bit_count, in, out_ptr, out_end);
}

}  // namespace tarn
