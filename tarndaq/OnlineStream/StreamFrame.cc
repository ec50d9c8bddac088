#include "tarndaq/OnlineStream/StreamFrame.hh"

#include "cetlib/exception.h"

#include <string>

namespace tarn {
namespace stream {
namespace {

void putLE(std::vector<unsigned char>& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint64_t getLE(unsigned char const* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

std::uint64_t limitOf(FrameType t) {
  return t == FrameType::Products ? kMaxProductListBytes : transport::kMaxEventBytes;
}

void putName(std::vector<unsigned char>& out, std::string const& s) {
  if (s.size() > transport::kMaxNameBytes)
    throw cet::exception("StreamFormat")
        << "product name '" << s.substr(0, 64) << "...' is longer than " << transport::kMaxNameBytes
        << " bytes";
  putLE(out, s.size(), 2);
  out.insert(out.end(), s.begin(), s.end());
}

// Reads the product list, checking every length against what is left.
class ListReader {
 public:
  ListReader(unsigned char const* data, std::size_t size) : p_(data), size_(size) {}
  std::uint64_t number(int n, char const* what) {
    need(static_cast<std::size_t>(n), what);
    std::uint64_t const v = getLE(p_ + at_, n);
    at_ += static_cast<std::size_t>(n);
    return v;
  }
  std::string name(char const* what) {
    std::size_t const n = static_cast<std::size_t>(number(2, what));
    if (n > transport::kMaxNameBytes)
      throw fail() << what << " of " << n << " bytes, more than " << transport::kMaxNameBytes;
    need(n, what);
    std::string s(reinterpret_cast<char const*>(p_ + at_), n);
    at_ += n;
    return s;
  }
  std::size_t left() const { return size_ - at_; }
  cet::exception fail() const {
    cet::exception e("StreamFormat");
    e << "product list of " << size_ << " bytes, at byte " << at_ << ": ";
    return e;
  }

 private:
  void need(std::size_t n, char const* what) const {
    if (n > size_ - at_) throw fail() << what << " runs past the end";
  }
  unsigned char const* p_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

std::array<unsigned char, kHeaderBytes> encodeHeader(FrameType type, std::uint64_t length) {
  std::vector<unsigned char> b;
  b.reserve(kHeaderBytes);
  putLE(b, kFrameMagic, 4);
  putLE(b, static_cast<std::uint32_t>(type), 4);
  putLE(b, length, 8);
  std::array<unsigned char, kHeaderBytes> out{};
  for (std::size_t i = 0; i < kHeaderBytes; ++i) out[i] = b[i];
  return out;
}

FrameHeader decodeHeader(std::array<unsigned char, kHeaderBytes> const& bytes) {
  std::uint64_t const magic = getLE(bytes.data(), 4);
  if (magic != kFrameMagic)
    throw cet::exception("StreamFormat")
        << "not an event stream frame (magic number 0x" << std::hex << magic << ")";
  std::uint64_t const type = getLE(bytes.data() + 4, 4);
  if (type != static_cast<std::uint32_t>(FrameType::Products) &&
      type != static_cast<std::uint32_t>(FrameType::Event))
    throw cet::exception("StreamFormat") << "frame of unknown type " << type;
  FrameHeader h{static_cast<FrameType>(type), getLE(bytes.data() + 8, 8)};
  if (h.length > limitOf(h.type))
    throw cet::exception("StreamFormat")
        << (h.type == FrameType::Products ? "product list" : "event") << " frame of " << h.length
        << " bytes, more than " << limitOf(h.type);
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
  ListReader r(data, size);
  std::uint64_t const n = r.number(4, "the number of products");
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

}  // namespace stream
}  // namespace tarn
