// Decoder: turns a bit stream written by the table encoder back into samples.
// It builds, from a code table in table form, a binary decoding tree held in
// one flat array, and from the tree a lookup table that decodes up to three
// codes per look at the next lookup_bits stream bits. Codes longer than that
// continue through the tree one bit at a time, and so does the last stretch
// of a stream, so that decoding gives exactly what walking the tree bit by
// bit (walk) gives: the same samples, counts and errors.
//
// Layout of table_: entries 0 .. n-1 hold the symbols of syms_ (n rows, sorted
// by code length, shortest first; the low 32 bits of each, of which decoding
// uses the low 16); from index n on every node takes two entries, followed for
// a 0 and a 1 stream bit. An entry holds empty_slot (no code continues here,
// shown as neg_one), the index of the next node (at least n), or a leaf number
// k < n (the code of row k ends here). The root is the node at n = head_.
// Entries take 32 bits, so that the tree of a 65536-row table takes 768 KiB.
//
// Tables are checked at construction: a row of length 0 or above 63, or a code
// that runs through the end of a shorter code, is refused with cet::exception
// "DecoderTable" naming the row; a code whose final slot is already taken (two
// equal codes) is refused by throwing the plain string "bad run!" after a
// diagnostic line on the standard error stream; a tree that would need more
// entries than 32-bit indices reach (billions of rows) is refused with
// "DecoderTable".
// Decoding reads only the ceil(bit_count / 64) words that hold the bits asked
// for (none for 0 bits) and writes only the samples it returns, never at or
// past the output end; a stream that leads into an empty slot, or holds more
// samples than there is room for, is refused with cet::exception "DecodeError".
#ifndef tarndaq_Compression_Decoder_hh
#define tarndaq_Compression_Decoder_hh

#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace tarn {

// The value of an empty slot of the decoding tree.
constexpr reg_type neg_one = ~reg_type{0};

class Decoder {
 public:
  // Stream bits that one look into the lookup table covers.
  static constexpr unsigned lookup_bits = 12;

  // Builds the decoder from a table in table form (rows in any order, lengths
  // 1..63, no code a prefix of another). Throws as described above.
  explicit Decoder(SymTable const& s);

  // Decodes the first bit_count bits of the stream whose first word is at in,
  // writing samples from out_ptr on; with use_diffs the symbols are
  // differences and the samples their running sum modulo 65536. Returns the
  // number of samples written. Bits after the last complete code are consumed
  // without output. The caller supplies ceil(bit_count / 64) words at in.
  // Throws cet::exception "DecodeError" naming the bit position when the
  // stream leads into an empty slot, and with the check "out_ptr != out_end"
  // when a sample is due with no room left; samples already written stay.
  reg_type operator()(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                      adc_type const* out_end, bool use_diffs) const;

  // Decodes the first bit_count bits of in without differences; out is
  // replaced by the decoded symbols (only when decoding succeeds). Returns
  // their number. Throws cet::exception "DecodeError" when bit_count exceeds
  // the 64 * in.size() bits that in holds, and as the form above.
  reg_type operator()(reg_type bit_count, DataVec const& in, ADCCountVec& out) const;

  // The same as the iterator form, decoded one stream bit at a time through
  // the tree alone: several times slower, kept as the plain statement of what
  // decoding gives, to check the lookup tables against and to measure them.
  reg_type walk(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                adc_type const* out_end, bool use_diffs) const;

  // Writes the tree for inspection: one line per entry from head_ on, "L<k>
  // sym=<row k>" for a leaf and "B<v>" otherwise, then "table size=<entries>
  // last=<last_>".
  void printTable(std::ostream& os) const;

  // Bytes held by the decoding tree (table_, at its capacity) and by the
  // lookup table.
  std::size_t treeBytes() const { return table_.capacity() * sizeof(entry_type); }
  std::size_t lookupBytes() const {
    return lookup_.capacity() * sizeof(reg_type) + long_.capacity() * sizeof(uint32_t);
  }

 private:
  using entry_type = uint32_t;
  static constexpr entry_type empty_slot = ~entry_type{0};

  // Where decoding stands: the next stream bit, the next output sample and
  // the last sample (the running sum of differences).
  struct Cursor {
    reg_type pos;
    adc_type* out;
    reg_type prev;
  };
  // The stream being decoded: its words and its length in bits and words.
  struct Stream {
    reg_type const* words;
    reg_type bit_count;
    std::size_t word_count;
  };

  // Appends an empty node (two neg_one entries) and returns its index.
  std::size_t addNode();
  // Adds the code of every row of syms_ to the tree.
  void buildTable();
  // Adds the code of row i, starting at the root.
  void addCode(std::size_t i);
  [[noreturn]] void rejectRow(std::size_t i, char const* why) const;

  // Fills lookup_ from the tree; entry x describes the codes that start the
  // stream bits x (bit 0 first).
  void buildLookup();
  reg_type lookupEntry(reg_type bits) const;
  // Gives the entry e of lookup_ that stops at internal node `node` a table
  // of its own in long_, when the budget allows: the codes that go on from
  // node, looked up by their next bits. Returns e, changed when it got one.
  reg_type addLongTable(reg_type e, std::size_t node);
  // The number of levels below node down to its deepest leaf, at most cap.
  unsigned depthBelow(std::size_t node, unsigned cap) const;

  // Decodes through the lookup table, several lookups from each load of the
  // stream, while the stream before end_bit and the output are far enough
  // from their ends; codes longer than lookup_bits bits go on through their
  // own tables or the tree. Leaves the cursor at a code boundary.
  template <bool Diffs>
  void decodeFast(Stream const& s, Cursor& c, adc_type* out_begin, adc_type const* out_end,
                  reg_type end_bit) const;
  // How decodeFast and decodeTwo take the code a lane whose output is the
  // caller's stopped at: through its table in long_ or through the tree.
  // Returns whether the tree was walked (DecoderFast.cc).
  template <bool Diffs>
  bool takeStopped(Stream const& s, reg_type stop, Cursor& c, reg_type& tail,
                   adc_type next_original, adc_type* out_begin, adc_type const* out_end) const;
  // decodeFast over two lanes at once (DecoderFast.cc).
  template <bool Diffs>
  void decodeTwo(Stream const& s, Cursor& a, reg_type a_end_bit, adc_type* a_begin,
                 adc_type const* a_end, Cursor& b, adc_type const* b_end) const;
  // Decodes a long stream from its start in two lanes, the second from the
  // middle, and leaves c where decoding in order goes on (DecoderFast.cc).
  template <bool Diffs>
  void decodeSplit(Stream const& s, Cursor& c, adc_type* out_begin, adc_type const* out_end) const;
  // Decodes what one lookup gives when it lies wholly within the stream and
  // the output, else one code through the tree (careful end of a stream).
  void decodeStep(Stream const& s, Cursor& c, adc_type* out_begin, adc_type const* out_end,
                  bool use_diffs) const;
  // Follows one code through the tree from node, whose path so far ended at
  // bit c.pos - 1, and writes its sample; stops at the stream's end when the
  // code is cut off there. Throws as the decoding operator does.
  void walkCode(std::size_t node, Stream const& s, Cursor& c, adc_type* out_begin,
                adc_type const* out_end, bool use_diffs) const;

  SymTable syms_;
  std::vector<entry_type> table_;
  std::size_t head_;
  std::size_t last_;
  // 2^lookup_bits entries; the layout is described in Decoder.cc.
  DataVec lookup_;
  // The tables of the codes longer than lookup_bits bits, one after another.
  std::vector<uint32_t> long_;
};

}  // namespace tarn

#endif
