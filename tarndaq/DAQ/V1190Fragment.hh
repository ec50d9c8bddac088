// V1190Fragment: a read-only view of a CAEN V1190 TDC readout, a stream of
// 32-bit words in the board's output-buffer format, two to each 64-bit artdaq
// word. Each Word knows its kind (bits 27-31); a field accessor checks that the
// word is of a kind that carries the field and throws cet::exception
// "WrongV1190Word" otherwise.
//
// Callers keep the fragment alive while the overlay and its word pointers are
// used.
#ifndef tarndaq_DAQ_V1190Fragment_hh
#define tarndaq_DAQ_V1190Fragment_hh

#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarn {

class V1190Fragment {
 public:
  typedef uint32_t word_t;

  // One TDC word.
  class Word {
   public:
    typedef uint8_t type_t;
    typedef uint32_t event_count_t;
    typedef uint8_t geo_t;
    typedef uint8_t tdc_t;
    typedef uint16_t event_id_t;
    typedef uint16_t bunch_id_t;
    typedef uint8_t channel_t;
    typedef uint32_t measurement_t;
    typedef uint16_t error_flags_t;
    typedef uint32_t extended_time_tag_t;
    typedef uint8_t status_t;

    // Word kinds, as held in bits 27-31.
    enum types : uint32_t {
      measurement_w = 0,
      tdc_header = 1,
      tdc_trailer = 3,
      tdc_error = 4,
      global_header = 8,
      trailer = 16,
      extended_time_tag_w = 17,
      filler = 24
    };

    // Bits 27-31: the word's kind, 0 to 31.
    type_t type() const { return static_cast<type_t>(word_ >> 27); }

    // Returns when type() is one of the given kinds; otherwise throws
    // cet::exception "WrongV1190Word" naming the word's kind and the first
    // requested kind.
    template <class... More>
    void check_type(types first, More... more) const {
      static_assert((std::is_same<More, types>::value && ...), "check_type takes word kinds");
      type_t const t = type();
      if (t == first || ((t == more) || ...)) return;
      throw cet::exception("WrongV1190Word")
          << "type is " << static_cast<unsigned>(t) << " while request is for "
          << static_cast<unsigned>(first);
    }

    // Global header, bits 5-26.
    event_count_t event_count() const {
      check_type(global_header);
      return bits(5, 22);
    }
    // Global header or trailer, bits 0-4.
    geo_t geo() const {
      check_type(global_header, trailer);
      return static_cast<geo_t>(bits(0, 5));
    }
    // TDC header, trailer or error word, bits 24-25.
    tdc_t tdc() const {
      check_type(tdc_header, tdc_trailer, tdc_error);
      return static_cast<tdc_t>(bits(24, 2));
    }
    // TDC header or trailer, bits 12-23.
    event_id_t event_id() const {
      check_type(tdc_header, tdc_trailer);
      return static_cast<event_id_t>(bits(12, 12));
    }
    // TDC header, bits 0-11.
    bunch_id_t bunch_id() const {
      check_type(tdc_header);
      return static_cast<bunch_id_t>(bits(0, 12));
    }
    // Measurement, bit 26: set for a trailing edge.
    bool trailing_edge() const {
      check_type(measurement_w);
      return bits(26, 1) != 0;
    }
    // Measurement, bits 19-25.
    channel_t channel() const {
      check_type(measurement_w);
      return static_cast<channel_t>(bits(19, 7));
    }
    // Measurement, bits 0-18.
    measurement_t measurement() const {
      check_type(measurement_w);
      return bits(0, 19);
    }
    // TDC trailer, bits 0-11.
    std::size_t tdc_word_count() const {
      check_type(tdc_trailer);
      return bits(0, 12);
    }
    // TDC error word, bits 0-14.
    error_flags_t error_flags() const {
      check_type(tdc_error);
      return static_cast<error_flags_t>(bits(0, 15));
    }
    // Extended trigger time tag, bits 0-26.
    extended_time_tag_t extended_time_tag() const {
      check_type(extended_time_tag_w);
      return bits(0, 27);
    }
    // Trailer, bits 24-26.
    status_t status() const {
      check_type(trailer);
      return static_cast<status_t>(bits(24, 3));
    }
    // Trailer, bits 5-20.
    std::size_t word_count() const {
      check_type(trailer);
      return bits(5, 16);
    }

   private:
    word_t bits(unsigned first, unsigned width) const {
      return (word_ >> first) & ((word_t{1} << width) - 1u);
    }

    word_t word_;
  };
  static_assert(sizeof(Word) == sizeof(word_t), "a Word is one 32-bit TDC word");

  // Binds the overlay to f; checks nothing. f must outlive the overlay.
  explicit V1190Fragment(artdaq::Fragment const& f) : data_(f) {}

  // The first TDC word, at the payload start.
  Word const* dataBegin() const { return reinterpret_cast<Word const*>(data_.dataBegin()); }
  // One past the last TDC word: two words per 64-bit payload word.
  Word const* dataEnd() const { return dataBegin() + 2 * data_.dataSize(); }

 private:
  artdaq::Fragment const& data_;
};

}  // namespace tarn

#endif
