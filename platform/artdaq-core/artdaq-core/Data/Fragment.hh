// artdaq::Fragment: one board's readout of one trigger. A fragment is a single
// array of 64-bit words: a fixed header (sequence ID, fragment ID, type,
// metadata size), then an optional metadata block, then the payload.
//
// Pointers returned by dataBegin()/metadata() stay valid until the fragment is
// resized, given metadata, moved from or destroyed.
#ifndef artdaq_core_Data_Fragment_hh
#define artdaq_core_Data_Fragment_hh

#include "cetlib/exception.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <vector>

namespace artdaq {

class Fragment {
 public:
  typedef uint64_t RawDataType;
  typedef uint64_t sequence_id_t;
  typedef uint16_t fragment_id_t;
  typedef uint8_t type_t;
  typedef uint64_t timestamp_t;

  static constexpr sequence_id_t InvalidSequenceID = 0xFFFFFFFFFFFFull;
  static constexpr fragment_id_t InvalidFragmentID = 0xFFFF;
  static constexpr type_t InvalidFragmentType = 0;
  static constexpr timestamp_t InvalidTimestamp = 0xFFFFFFFFFFFFFFFFull;
  // Words of the fixed header that precede metadata and payload.
  static constexpr std::size_t num_words_header = 3;

  // An empty fragment: no payload, no metadata, invalid IDs.
  Fragment();
  // A fragment with payload_words zeroed payload words and invalid IDs.
  explicit Fragment(std::size_t payload_words);
  // A fragment with payload_words zeroed payload words and the given identity.
  Fragment(std::size_t payload_words, sequence_id_t seq, fragment_id_t frag,
           type_t type = InvalidFragmentType);

  // A fragment whose payload is a copy of the n words at data.
  static Fragment dataFrag(sequence_id_t seq, fragment_id_t frag, RawDataType const* data,
                           std::size_t n);

  sequence_id_t sequenceID() const { return words_[1] & InvalidSequenceID; }
  fragment_id_t fragmentID() const { return static_cast<fragment_id_t>(words_[1] >> 48); }
  type_t type() const { return static_cast<type_t>(words_[0] >> 8); }
  timestamp_t timestamp() const { return words_[2]; }
  // Keeps the low 48 bits of seq.
  void setSequenceID(sequence_id_t seq);
  void setFragmentID(fragment_id_t id);
  void setUserType(type_t type);
  void setTimestamp(timestamp_t ts) { words_[2] = ts; }

  // Total words: header, metadata and payload.
  std::size_t size() const { return words_.size(); }
  // Payload words.
  std::size_t dataSize() const { return words_.size() - payloadOffset(); }
  // Changes the payload to n words; new words are zero, metadata is kept.
  void resize(std::size_t payload_words);
  bool empty() const { return dataSize() == 0; }

  RawDataType* dataBegin() { return words_.data() + payloadOffset(); }
  RawDataType* dataEnd() { return words_.data() + words_.size(); }
  RawDataType const* dataBegin() const { return words_.data() + payloadOffset(); }
  RawDataType const* dataEnd() const { return words_.data() + words_.size(); }

  bool hasMetadata() const { return metadataWords() != 0; }
  std::size_t sizeBytesMetadata() const { return metadataWords() * sizeof(RawDataType); }

  // Attaches md as this fragment's metadata, reserving ceil(sizeof(T)/8) words
  // in front of the payload. Throws cet::exception "InvalidRequest" when the
  // fragment already has metadata.
  template <class T>
  void setMetadata(T const& md) {
    if (hasMetadata())
      throw cet::exception("InvalidRequest")
          << "Attempt to set metadata on a fragment that already has metadata"
          << " (sequence ID " << sequenceID() << ", fragment ID " << fragmentID() << ")";
    std::size_t const n = (sizeof(T) + sizeof(RawDataType) - 1) / sizeof(RawDataType);
    insertMetadataWords(n);
    std::memcpy(words_.data() + num_words_header, &md, sizeof(T));
  }

  // Pointer to the metadata, seen as a T. Throws cet::exception
  // "InvalidRequest" when the fragment has none or it is smaller than a T.
  template <class T>
  T* metadata() {
    checkMetadata(sizeof(T));
    return reinterpret_cast<T*>(words_.data() + num_words_header);
  }
  template <class T>
  T const* metadata() const {
    checkMetadata(sizeof(T));
    return reinterpret_cast<T const*>(words_.data() + num_words_header);
  }

  // The whole word array (header, metadata, payload), for persistence.
  std::vector<RawDataType> const& rawWords() const { return words_; }
  // Rebuilds a fragment from rawWords(); throws cet::exception "InvalidFragment"
  // when the words do not form a fragment (too short, metadata size too large).
  static Fragment fromRawWords(std::vector<RawDataType> words);

  friend bool operator==(Fragment const& a, Fragment const& b) { return a.words_ == b.words_; }
  friend bool operator!=(Fragment const& a, Fragment const& b) { return !(a == b); }

 private:
  std::size_t metadataWords() const { return static_cast<std::size_t>(words_[0] >> 16) & 0xFFFF; }
  std::size_t payloadOffset() const { return num_words_header + metadataWords(); }
  void insertMetadataWords(std::size_t n);
  void checkMetadata(std::size_t bytes) const;

  // words_[0]: bits 8-15 type, bits 16-31 metadata words; words_[1]: bits 0-47
  // sequence ID, bits 48-63 fragment ID; words_[2]: timestamp.
  std::vector<RawDataType> words_;
};

std::ostream& operator<<(std::ostream& os, Fragment const& f);

}  // namespace artdaq

#endif
