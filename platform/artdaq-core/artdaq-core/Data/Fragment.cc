/*
 * Builds fragments and edits their packed header words in place. The constructors zero the whole
 * array and then go through the setters, each of which replaces its own bits and keeps its
 * neighbours. The metadata count in the first word decides where the payload starts, so code that
 * inserts or accepts words must keep that count in step with the array.
 */
#include "artdaq-core/Data/Fragment.hh"

#include <ostream>

namespace artdaq {

Fragment::Fragment() : Fragment(0) {}

Fragment::Fragment(std::size_t payload_words)
    : Fragment(payload_words, InvalidSequenceID, InvalidFragmentID) {}

Fragment::Fragment(std::size_t payload_words, sequence_id_t seq, fragment_id_t frag, type_t type)
    : words_(num_words_header + payload_words, 0) {
  setUserType(type);
  setSequenceID(seq);
  setFragmentID(frag);
  // The zero fill has already set the metadata count to 0, so the payload starts right after the
  // header.
  words_[2] = InvalidTimestamp;
}

Fragment Fragment::dataFrag(sequence_id_t seq, fragment_id_t frag, RawDataType const* data,
                            std::size_t n) {
  Fragment f(n, seq, frag);
  // The guard lets an empty fragment be made from a null pointer, which memcpy must not be given
  // even for zero bytes.
  if (n != 0) std::memcpy(f.dataBegin(), data, n * sizeof(RawDataType));
  return f;
}

void Fragment::setSequenceID(sequence_id_t seq) {
  words_[1] = (words_[1] & ~InvalidSequenceID) | (seq & InvalidSequenceID);
}

void Fragment::setFragmentID(fragment_id_t id) {
  // The cast comes before the shift because a 16-bit value would otherwise be promoted to int, too
  // narrow to shift by 48.
  words_[1] = (words_[1] & InvalidSequenceID) | (static_cast<RawDataType>(id) << 48);
}

void Fragment::setUserType(type_t type) {
  words_[0] = (words_[0] & ~RawDataType{0xFF00}) | (static_cast<RawDataType>(type) << 8);
}

void Fragment::resize(std::size_t payload_words) {
  // The offset includes the metadata words, so only the tail of the array grows or shrinks.
  words_.resize(payloadOffset() + payload_words, 0);
}

void Fragment::insertMetadataWords(std::size_t n) {
  // The count has 16 bits in the header; a larger one would spill into the bits above.
  if (n > 0xFFFF)
    throw cet::exception("InvalidRequest") << "metadata of " << n << " words is too large";
  words_.insert(words_.begin() + num_words_header, n, 0);
  // Written after the insertion, so that a failed allocation leaves the old count with the old
  // words.
  words_[0] = (words_[0] & ~RawDataType{0xFFFF0000}) | (static_cast<RawDataType>(n) << 16);
}

void Fragment::checkMetadata(std::size_t bytes) const {
  if (!hasMetadata())
    throw cet::exception("InvalidRequest")
        << "No metadata has been stored in this fragment (sequence ID " << sequenceID()
        << ", fragment ID " << fragmentID() << ")";
  // The stored size is in whole words: metadata set from a 12-byte type counts as 16 bytes here.
  if (bytes > sizeBytesMetadata())
    throw cet::exception("InvalidRequest")
        << "Metadata of " << sizeBytesMetadata() << " bytes cannot be read as a type of " << bytes
        << " bytes (sequence ID " << sequenceID() << ", fragment ID " << fragmentID() << ")";
}

Fragment Fragment::fromRawWords(std::vector<RawDataType> words) {
  if (words.size() < num_words_header)
    throw cet::exception("InvalidFragment")
        << "fragment of " << words.size() << " words is shorter than its " << num_words_header
        << "-word header";
  std::size_t const md = static_cast<std::size_t>(words[0] >> 16) & 0xFFFF;
  // With 5 words, a count of 2 leaves an empty payload and 3 is refused. Without this check
  // dataSize() would wrap around to a huge number.
  if (num_words_header + md > words.size())
    throw cet::exception("InvalidFragment")
        << "fragment of " << words.size() << " words claims " << md << " metadata words";
  Fragment f;
  f.words_ = std::move(words);
  return f;
}

std::ostream& operator<<(std::ostream& os, Fragment const& f) {
  // The type is cast because a uint8_t would be printed as a character.
  return os << "Fragment(sequence ID " << f.sequenceID() << ", fragment ID " << f.fragmentID()
            << ", type " << static_cast<unsigned>(f.type()) << ", " << f.dataSize()
            << " payload words" << (f.hasMetadata() ? ", metadata" : "") << ")";
}

}  // namespace artdaq
