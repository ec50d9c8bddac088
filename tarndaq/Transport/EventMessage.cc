/*
 * Turns an event message into one flat byte buffer and back. encode() checks the product count and
 * total size, then lets a Writer append the fields; decode() takes them out through a Reader that
 * checks the remaining length before it advances. The bytes carry no field tags, so both functions
 * must handle the fields in exactly the same order. A broken limit is reported as a
 * TransportFormat exception on either side.
 */
#include "tarndaq/Transport/EventMessage.hh"

#include "cetlib/exception.h"

#include <cstring>
#include <string>

namespace tarn {
namespace transport {
namespace {

class Writer {
 public:
  void u16(std::uint16_t v) { little(v, 2); }
  void u32(std::uint32_t v) { little(v, 4); }
  void u64(std::uint64_t v) { little(v, 8); }
  void text(std::string const& s) {
    // Checked before the cast below, which would silently cut a longer size to 16 bits.
    if (s.size() > kMaxNameBytes)
      throw cet::exception("TransportFormat")
          << "product name '" << s.substr(0, 64) << "...' is longer than " << kMaxNameBytes
          << " bytes";
    u16(static_cast<std::uint16_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  void bytes(std::vector<unsigned char> const& b) {
    u64(b.size());
    out.insert(out.end(), b.begin(), b.end());
  }
  std::vector<unsigned char> out;

 private:
  void little(std::uint64_t v, int n) {
    // Shifting puts the low byte first whatever the host's byte order: the magic number 0x54564554
    // goes out as 54 45 56 54.
    for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
};

// Walks a buffer it does not own, which must outlive it. at_ never exceeds size_, so size_ - at_
// cannot wrap below zero.
class Reader {
 public:
  Reader(unsigned char const* data, std::size_t size) : p_(data), size_(size) {}
  std::uint16_t u16() { return static_cast<std::uint16_t>(little(2, "a length")); }
  std::uint32_t u32(char const* what) { return static_cast<std::uint32_t>(little(4, what)); }
  std::uint64_t u64(char const* what) { return little(8, what); }
  std::string text(char const* what) {
    std::size_t const n = u16();
    if (n > kMaxNameBytes)
      throw fail() << what << " of " << n << " bytes, more than " << kMaxNameBytes;
    need(n, what);
    std::string s(reinterpret_cast<char const*>(p_ + at_), n);
    at_ += n;
    return s;
  }
  std::vector<unsigned char> bytes() {
    std::uint64_t const n = u64("a product length");
    // Compared with the bytes left instead of adding n to at_: a length near 2^64 would wrap the
    // sum and slip through. The vector is allocated only after this.
    if (n > size_ - at_)
      throw fail() << "a product of " << n << " bytes, " << size_ - at_ << " left";
    std::vector<unsigned char> b(p_ + at_, p_ + at_ + n);
    at_ += static_cast<std::size_t>(n);
    return b;
  }
  std::size_t left() const { return size_ - at_; }
  // Returns the exception without throwing it, so that callers can append the details. at_ is
  // still the start of the field when need() fails, which makes the reported byte the place where
  // that field begins.
  [[nodiscard]] cet::exception fail() const {
    cet::exception e("TransportFormat");
    e << "event message of " << size_ << " bytes, at byte " << at_ << ": ";
    return e;
  }

 private:
  void need(std::size_t n, char const* what) const {
    if (n > size_ - at_) throw fail() << what << " runs past the end";
  }
  std::uint64_t little(int n, char const* what) {
    need(static_cast<std::size_t>(n), what);
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{p_[at_ + i]} << (8 * i);
    at_ += static_cast<std::size_t>(n);
    return v;
  }

  unsigned char const* p_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<unsigned char> encode(EventMessage const& m) {
  if (m.products.size() > kMaxProducts)
    throw cet::exception("TransportFormat") << "event " << m.id << " has " << m.products.size()
                                            << " products, more than " << kMaxProducts;
  // 20 is the head of five 32-bit fields. The 16 added per product covers four 2-byte name lengths
  // and one 8-byte data length, so a single product with empty names and no data makes 36 bytes.
  std::uint64_t total = 20;
  for (auto const& p : m.products) {
    auto const& d = p.description;
    total += 16 + p.bytes.size() + d.typeName.size() + d.moduleLabel.size() + d.instance.size() +
             d.processName.size();
  }
  if (total > kMaxEventBytes)
    throw cet::exception("TransportFormat")
        << "event " << m.id << " is " << total << " bytes, more than " << kMaxEventBytes;
  Writer w;
  w.out.reserve(static_cast<std::size_t>(total) + 256);
  w.u32(kEventMagic);
  w.u32(m.id.run());
  w.u32(m.id.subRun());
  w.u32(m.id.event());
  w.u32(static_cast<std::uint32_t>(m.products.size()));
  for (auto const& p : m.products) {
    w.text(p.description.typeName);
    w.text(p.description.moduleLabel);
    w.text(p.description.instance);
    w.text(p.description.processName);
    w.bytes(p.bytes);
  }
  // out is a member of w, not a local variable, so without the move the whole buffer would be
  // copied.
  return std::move(w.out);
}

EventMessage decode(unsigned char const* data, std::size_t size) {
  if (size > kMaxEventBytes)
    throw cet::exception("TransportFormat")
        << "event message of " << size << " bytes, more than " << kMaxEventBytes;
  Reader r(data, size);
  if (r.u32("the magic number") != kEventMagic) throw r.fail() << "not an event message";
  std::uint32_t const run = r.u32("the run");
  std::uint32_t const subRun = r.u32("the subrun");
  std::uint32_t const event = r.u32("the event");
  std::uint32_t const n = r.u32("the number of products");
  // Must come before reserve(), or a forged count such as 0xFFFFFFFF would ask for a huge
  // allocation.
  if (n > kMaxProducts) throw r.fail() << n << " products, more than " << kMaxProducts;
  EventMessage m;
  m.id = art::EventID(run, subRun, event);
  m.products.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    ProductBytes p;
    p.description.typeName = r.text("a type name");
    p.description.moduleLabel = r.text("a module label");
    p.description.instance = r.text("an instance name");
    p.description.processName = r.text("a process name");
    p.bytes = r.bytes();
    m.products.push_back(std::move(p));
  }
  // A buffer must hold exactly one message, so even a single extra byte is refused.
  if (r.left() != 0) throw r.fail() << r.left() << " bytes after the last product";
  return m;
}

}  // namespace transport
}  // namespace tarn
