// The layout of the decoder's lookup tables and the bit-level steps of its
// fast loops: reading the stream a 64-bit load at a time and writing the
// symbols of a lookup entry. Used by the Decoder's own sources only; every
// function states what the caller must guarantee.
#ifndef tarndaq_Compression_LookupTable_hh
#define tarndaq_Compression_LookupTable_hh

#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/Properties.hh"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarn {
namespace lookup {

// Entry x of lookup_ describes the stream bits x, bit 0 first, lookup_bits of
// them:
//   bits  0..5   the stream bits the codes below take
//   bits  6..7   how many codes end within those bits (0 to lanes)
//   bit   8      set when there is none: the first code is longer than
//                lookup_bits bits (bits 16..63 then hold the node that those
//                bits lead to) or, with bit 9, leads into an empty slot
//   bits 16..63  the symbols of those codes, up to lanes of them, 16 bits each
//                in stream order; lanes without a symbol are 0, so the lanes
//                add up to the symbols' sum
//   bit  10      with bit 8, when the codes that go on from the node have a
//                table in long_: bits 0..5 then hold how many further stream
//                bits index it (1 to long_bits), bits 16..39 where it starts
//                in long_ and bits 40..63 the node
// An entry of long_ has bit 31 set when the further bits complete a code:
// bits 0..15 hold its symbol and bits 16..21 how many of those bits it takes.
// Otherwise (the code goes on past them, or leads into an empty slot) it is 0
// and the code is walked through the tree from the node.
// The bit count sits lowest so that the stream is shifted by the entry itself
// (a shift takes its count from the low 6 bits), one step less between one
// lookup and the next. The fast loop stops at an entry without codes and goes
// on through the tree.

constexpr unsigned lanes = 3;
constexpr reg_type lookup_mask = (reg_type{1} << Decoder::lookup_bits) - 1;
constexpr reg_type stop_flag = reg_type{1} << 8;
constexpr reg_type empty_flag = reg_type{1} << 9;
constexpr unsigned count_shift = 6;
constexpr unsigned lanes_shift = 16;
constexpr reg_type long_flag = reg_type{1} << 10;
constexpr unsigned node_shift = 40;
constexpr reg_type offset_mask = (reg_type{1} << (node_shift - lanes_shift)) - 1;
constexpr uint32_t long_done = uint32_t{1} << 31;
// Further bits a table in long_ is indexed by, at most, and the entries all
// of them may take together (128 KiB), which keeps a decoder's tables under
// 1 MiB for 65536 rows; codes beyond are walked through the tree.
constexpr unsigned long_bits = 8;
constexpr std::size_t long_budget = std::size_t{1} << 15;
// The fast loop takes its lookups (at most lookup_bits bits each) from loads
// of the stream of at least window_bits bits. The next load is started before
// the last lookup of a window, so that it runs beside that lookup rather than
// after it: a load serves the rest of the last lookup before it (at most
// lookup_bits bits) and then window_lookups more.
constexpr unsigned window_bits = 57;  // the fewest stream bits that window() gives
constexpr unsigned window_lookups = window_bits / Decoder::lookup_bits - 1;
static_assert(window_lookups >= 2, "a window must serve two lookups");
// group_windows windows between two checks of the stream's and the output's
// ends.
constexpr unsigned group_windows = 8;
constexpr unsigned group_lookups = group_windows * window_lookups;
// The stream bits a group may look at: its last load starts at most
// (group_lookups - 1) * lookup_bits bits on and covers 64 bits.
constexpr reg_type group_reach = (group_lookups - 1) * Decoder::lookup_bits + reg_size_bits;
// A group writes at most group_lookups * lanes samples and stores four lanes
// at a time, so it may touch the saved_lanes samples from its first one on.
// Their original values are saved first, and the four past the last sample
// written are put back before anything else writes or the fast loop ends, so
// that no sample beyond those decoded changes. Those four are carried from one
// group to the next in a register rather than stored and read back: a read of
// output just written by narrower stores would wait for the stores to retire.
constexpr std::size_t saved_lanes = group_lookups * lanes + 4;
constexpr std::size_t fast_room = saved_lanes;
constexpr std::size_t tail_lanes = 4;

inline unsigned entryBits(reg_type e) {
  return static_cast<unsigned>(e) & 63u;
}
inline unsigned entryCount(reg_type e) {
  return static_cast<unsigned>(e >> count_shift) & 3u;
}

// Writes the symbol lanes of e from out on, four lanes whatever the count
// (the caller overwrites or puts back those past the symbols); with
// differences the lanes are added to the last sample. Moves out past the
// symbols of e.
template <bool Diffs>
inline void putSymbols(reg_type e, adc_type*& out, reg_type& prev) {
  if (Diffs) {
    // Sums modulo 65536: only the low 16 bits of each sum are stored, and the
    // bits above a lane never carry into it.
    reg_type const a = prev + (e >> 16);
    reg_type const b = a + (e >> 32);
    prev = b + (e >> 48);
    out[0] = static_cast<adc_type>(a);
    out[1] = static_cast<adc_type>(b);
    out[2] = static_cast<adc_type>(prev);
  } else {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    reg_type const syms = e >> lanes_shift;
    std::memcpy(out, &syms, sizeof syms);
#else
    out[0] = static_cast<adc_type>(e >> 16);
    out[1] = static_cast<adc_type>(e >> 32);
    out[2] = static_cast<adc_type>(e >> 48);
#endif
  }
  out += entryCount(e);
}

// At least 57 stream bits from bit pos on, bit pos lowest. Precondition: the
// 64 bits from pos on lie within the words.
inline reg_type window(reg_type const* words, reg_type pos) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  reg_type bits;
  std::memcpy(&bits, reinterpret_cast<unsigned char const*>(words) + pos / 8, sizeof bits);
  return bits >> (pos % 8);
#else
  std::size_t const w = pos / reg_size_bits;
  unsigned const shift = pos % reg_size_bits;
  return (words[w] >> shift) | (words[w + 1] << 1 << (63 - shift));
#endif
}

}  // namespace lookup
}  // namespace tarn

#endif
