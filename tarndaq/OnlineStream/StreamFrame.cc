/*
 * Turns frame headers, product lists and file records into little-endian bytes and back, throwing
 * cet::exception "StreamFormat" for input outside the limits. The list encoders check sizes and
 * append fields through putLE; the list decoders pull the same fields in the same order from a
 * ListReader, whose position moves only after a bounds check. A count or length found in a payload
 * is compared with its limit before memory is set aside for it, and bytes left after the last
 * entry are an error. Event payloads are known here only by their type and longest length.
 */
#include "tarndaq/OnlineStream/StreamFrame.hh"

#include "cetlib/exception.h"

#include <string>

namespace tarn {
namespace stream {
namespace {

// Appends the low n bytes of v, lowest first: 4097 with n = 2 gives 0x01, 0x10. Higher bytes are
// dropped without an error, so a caller has to bound the value to its field first.
void putLE(std::vector<unsigned char>& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint64_t getLE(unsigned char const* p, int n) {
  std::uint64_t v = 0;
  // Each byte is widened before the shift, since a plain int cannot be shifted by the 32 bits and
  // more that an eight-byte field needs. n must not exceed 8.
  for (int i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

char const* kindOf(FrameType t) {
  switch (t) {
    case FrameType::Products:
      return "product list";
    case FrameType::Event:
      return "event";
    case FrameType::Records:
      return "file records";
  }
  return "unknown";
}

void putName(std::vector<unsigned char>& out, std::string const& s) {
  // This check also keeps the size within the two-byte length field below. The message quotes only
  // the first 64 bytes, so an overlong name does not flood it.
  if (s.size() > transport::kMaxNameBytes)
    throw cet::exception("StreamFormat")
        << "product name '" << s.substr(0, 64) << "...' is longer than " << transport::kMaxNameBytes
        << " bytes";
  putLE(out, s.size(), 2);
  out.insert(out.end(), s.begin(), s.end());
}

// Reads a list payload, checking every length against what is left.
class ListReader {
 public:
  // The reader borrows both the kind text and the data, so they must outlive it.
  ListReader(char const* kind, unsigned char const* data, std::size_t size)
      : kind_(kind), p_(data), size_(size) {}
  std::uint64_t number(int n, char const* what) {
    need(static_cast<std::size_t>(n), what);
    std::uint64_t const v = getLE(p_ + at_, n);
    at_ += static_cast<std::size_t>(n);
    return v;
  }
  std::string name(char const* what, std::size_t most = transport::kMaxNameBytes) {
    std::size_t const n = static_cast<std::size_t>(number(2, what));
    // number() has already moved past the length, so the position in this error is where the text
    // starts: 6 for the first name of a product list.
    if (n > most) throw fail() << what << " of " << n << " bytes, more than " << most;
    need(n, what);
    std::string s(reinterpret_cast<char const*>(p_ + at_), n);
    at_ += n;
    return s;
  }
  std::vector<unsigned char> bytes(std::uint64_t n, char const* what) {
    // n is compared at its full 64 bits, before any cast, and with what is left rather than as at_
    // + n, which could wrap for a huge length. The copy is made only after that.
    if (n > size_ - at_) throw fail() << what << " of " << n << " bytes runs past the end";
    std::vector<unsigned char> b(p_ + at_, p_ + at_ + n);
    at_ += static_cast<std::size_t>(n);
    return b;
  }
  std::size_t left() const { return size_ - at_; }
  // Starts a message with the current position; callers add the reason with << and throw the
  // result.
  cet::exception fail() const {
    cet::exception e("StreamFormat");
    e << kind_ << " of " << size_ << " bytes, at byte " << at_ << ": ";
    return e;
  }

 private:
  void need(std::size_t n, char const* what) const {
    if (n > size_ - at_) throw fail() << what << " runs past the end";
  }
  char const* kind_;
  unsigned char const* p_;
  std::size_t size_;
  // Never exceeds size_, which is what keeps every size_ - at_ from wrapping.
  std::size_t at_ = 0;
};

void checkRecordName(std::string const& name) {
  // An empty name is refused when encoding because decodeRecords refuses it too.
  if (name.empty() || name.size() > art::datafile::kMaxNameBytes)
    throw cet::exception("StreamFormat")
        << "file record name '" << name.substr(0, 64) << "' is empty or longer than "
        << art::datafile::kMaxNameBytes << " bytes";
}

}  // namespace

std::uint64_t frameLimit(FrameType type) {
  switch (type) {
    case FrameType::Products:
      return kMaxProductListBytes;
    case FrameType::Event:
      return transport::kMaxEventBytes;
    case FrameType::Records:
      return kMaxRecordListBytes;
  }
  // A value outside the enum gets a limit of zero; decodeHeader rules such values out before it
  // asks.
  return 0;
}

std::array<unsigned char, kHeaderBytes> encodeHeader(FrameType type, std::uint64_t length) {
  std::vector<unsigned char> b;
  b.reserve(kHeaderBytes);
  putLE(b, kFrameMagic, 4);
  putLE(b, static_cast<std::uint32_t>(type), 4);
  putLE(b, length, 8);
  std::array<unsigned char, kHeaderBytes> out{};
  // The three fields of 4, 4 and 8 bytes fill b to exactly kHeaderBytes, so each index exists.
  for (std::size_t i = 0; i < kHeaderBytes; ++i) out[i] = b[i];
  return out;
}

FrameHeader decodeHeader(std::array<unsigned char, kHeaderBytes> const& bytes) {
  std::uint64_t const magic = getLE(bytes.data(), 4);
  if (magic != kFrameMagic)
    throw cet::exception("StreamFormat")
        << "not an event stream frame (magic number 0x" << std::hex << magic << ")";
  std::uint64_t const type = getLE(bytes.data() + 4, 4);
  // The range test relies on the types being consecutive numbers and has to come before the cast
  // below. A new type needs this bound, kindOf and frameLimit changed together.
  if (type < static_cast<std::uint32_t>(FrameType::Products) ||
      type > static_cast<std::uint32_t>(FrameType::Records))
    throw cet::exception("StreamFormat") << "frame of unknown type " << type;
  FrameHeader h{static_cast<FrameType>(type), getLE(bytes.data() + 8, 8)};
  if (h.length > frameLimit(h.type))
    throw cet::exception("StreamFormat")
        << kindOf(h.type) << " frame of " << h.length << " bytes, more than " << frameLimit(h.type);
  return h;
}

std::vector<unsigned char> encodeProducts(std::vector<art::ProductDescription> const& products) {
  if (products.size() > transport::kMaxProducts)
    throw cet::exception("StreamFormat")
        << products.size() << " products, more than " << transport::kMaxProducts;
  std::vector<unsigned char> out;
  putLE(out, products.size(), 4);
  for (auto const& p : products) {
    putName(out, p.typeName);
    putName(out, p.moduleLabel);
    putName(out, p.instance);
    putName(out, p.processName);
  }
  return out;
}

std::vector<art::ProductDescription> decodeProducts(unsigned char const* data, std::size_t size) {
  ListReader r("product list", data, size);
  std::uint64_t const n = r.number(4, "the number of products");
  // Comes before the reserve, so a made-up count cannot reserve more than kMaxProducts entries.
  if (n > transport::kMaxProducts)
    throw r.fail() << n << " products, more than " << transport::kMaxProducts;
  std::vector<art::ProductDescription> products;
  products.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    art::ProductDescription d;
    d.typeName = r.name("a type name");
    d.moduleLabel = r.name("a module label");
    d.instance = r.name("an instance name");
    d.processName = r.name("a process name");
    products.push_back(std::move(d));
  }
  if (r.left() != 0) throw r.fail() << r.left() << " bytes after the last product";
  return products;
}

std::vector<unsigned char> encodeRecords(
    std::vector<std::shared_ptr<Record const>> const& records) {
  if (records.size() > kMaxRecords)
    throw cet::exception("StreamFormat")
        << records.size() << " file records, more than " << kMaxRecords;
  std::uint64_t total = 0;
  // The first pass checks names and adds up sizes before any output is built. The pointers must
  // not be null.
  for (auto const& r : records) {
    checkRecordName(r->name);
    total += r->bytes.size();
  }
  if (total > art::datafile::kMaxRecordBytes)
    throw cet::exception("StreamFormat")
        << "file records of " << total << " bytes, more than " << art::datafile::kMaxRecordBytes;
  std::vector<unsigned char> out;
  // The 10 is a two-byte name length plus an eight-byte byte count per record; the names
  // themselves are not counted, so the buffer may still grow.
  out.reserve(4 + records.size() * 10 + total);
  putLE(out, records.size(), 4);
  for (auto const& r : records) {
    putLE(out, r->name.size(), 2);
    out.insert(out.end(), r->name.begin(), r->name.end());
    putLE(out, r->bytes.size(), 8);
    out.insert(out.end(), r->bytes.begin(), r->bytes.end());
  }
  return out;
}

std::vector<Record> decodeRecords(unsigned char const* data, std::size_t size) {
  ListReader r("file records", data, size);
  std::uint64_t const n = r.number(4, "the number of records");
  if (n > kMaxRecords) throw r.fail() << n << " file records, more than " << kMaxRecords;
  std::vector<Record> records;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    Record rec;
    rec.name = r.name("a record name", art::datafile::kMaxNameBytes);
    if (rec.name.empty()) throw r.fail() << "a record without a name";
    // A linear search is enough, as there are at most kMaxRecords names to compare.
    for (auto const& seen : records)
      if (seen.name == rec.name) throw r.fail() << "record '" << rec.name << "' comes twice";
    std::uint64_t const length = r.number(8, "a record's byte count");
    // total stays within the limit, so the subtraction cannot wrap, while total + length could.
    // With 4 bytes already read, 67108860 remain and a record of 67108861 is refused, before
    // bytes() looks for its data.
    if (length > art::datafile::kMaxRecordBytes - total)
      throw r.fail() << "record '" << rec.name << "' of " << length
                     << " bytes takes the records past " << art::datafile::kMaxRecordBytes
                     << " bytes";
    total += length;
    rec.bytes = r.bytes(length, "a record's bytes");
    records.push_back(std::move(rec));
  }
  if (r.left() != 0) throw r.fail() << r.left() << " bytes after the last record";
  return records;
}

}  // namespace stream
}  // namespace tarn
