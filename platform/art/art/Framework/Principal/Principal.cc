/*
 * Keeps products in a list of entries, each holding either a finished product or a callback that
 * can make it. The put functions reject a second entry with an equal description and append, so
 * insertion order is kept. Lookups pick an entry first and then pass it to resolve, which runs the
 * callback if needed and stores the result, so a const lookup can still change an entry. Nothing
 * here takes a lock.
 */
#include "art/Framework/Principal/Principal.h"

#include "art/Persistency/Dictionary/DictionaryRegistry.h"

#include "cetlib/exception.h"

#include <algorithm>

namespace art {

Principal::Principal(std::vector<std::string> processHistory)
    : processHistory_(std::move(processHistory)) {}

Principal::~Principal() = default;

Principal::Entry const* Principal::entryFor(ProductDescription const& d) const {
  for (auto const& e : entries_)
    if (e->description == d) return e.get();
  return nullptr;
}

namespace {

ProductDescription canonical(ProductDescription d) {
  d.typeName = canonicalTypeName(d.typeName);
  return d;
}

}  // namespace

void Principal::put(ProductDescription const& given, std::unique_ptr<EDProduct> p) {
  ProductDescription const d = canonical(given);
  if (!p) throw cet::exception("ProductPutFailure") << "null product given for " << d;
  if (entryFor(d) != nullptr)
    throw cet::exception("ProductPutFailure") << "product " << d << " is already present";
  // Each entry has its own heap allocation, so pointers to its description stay good when the
  // vector grows.
  entries_.push_back(std::make_unique<Entry>(Entry{d, std::move(p), nullptr}));
}

void Principal::putLazy(ProductDescription const& given, Provider provider) {
  ProductDescription const d = canonical(given);
  if (!provider) throw cet::exception("ProductPutFailure") << "no provider given for " << d;
  if (entryFor(d) != nullptr)
    throw cet::exception("ProductPutFailure") << "product " << d << " is already present";
  entries_.push_back(std::make_unique<Entry>(Entry{d, nullptr, std::move(provider)}));
}

void Principal::putLazyBytes(ProductDescription const& d, BytesProvider bytes) {
  if (!bytes) throw cet::exception("ProductPutFailure") << "no provider given for " << d;
  // The lambda holds its own copy of bytes, because the original is moved into the entry below.
  putLazy(d, [d, bytes]() {
    std::vector<unsigned char> const b = bytes();
    return DictionaryRegistry::instance().read(d.typeName, b.data(), b.size());
  });
  // putLazy throws on a duplicate before appending, so back() here is surely the entry just added.
  entries_.back()->bytes = std::move(bytes);
}

std::optional<std::vector<unsigned char>> Principal::unmadeBytes(
    ProductDescription const& d) const {
  Entry const* e = entryFor(canonical(d));
  // Once the product is made its bytes are no longer offered, and a plain putLazy entry never had
  // any.
  if (e == nullptr || e->product || !e->bytes) return std::nullopt;
  return e->bytes();
}

EDProduct const* Principal::resolve(Entry const& e) const {
  if (!e.product) {
    std::unique_ptr<EDProduct> p = e.provider();
    if (!p)
      throw cet::exception("ProductNotFound")
          << "the provider of lazy product " << e.description << " gave no product";
    if (friendlyTypeName(p->productType()) != e.description.typeName)
      throw cet::exception("LogicError")
          << "the provider of lazy product " << e.description << " gave a product of type "
          << friendlyTypeName(p->productType());
    // Reached only after both checks pass: if the provider throws or gives a wrong result, the
    // entry stays lazy and the next request calls it again. Clearing the callbacks frees whatever
    // they captured.
    e.product = std::move(p);
    e.provider = nullptr;
    e.bytes = nullptr;
  }
  return e.product.get();
}

int Principal::processRank(std::string const& process) const {
  auto it = std::find(processHistory_.begin(), processHistory_.end(), process);
  // With history {"A", "B"}, A ranks 0, B ranks 1 and an unlisted process -1, below every listed
  // one.
  return it == processHistory_.end() ? -1 : static_cast<int>(it - processHistory_.begin());
}

Principal::Found Principal::find(std::string const& typeName, std::string const& label,
                                 std::string const& instance, std::string const& process) const {
  Entry const* best = nullptr;
  for (auto const& e : entries_) {
    ProductDescription const& d = e->description;
    if (d.typeName != typeName || d.moduleLabel != label || d.instance != instance) continue;
    if (!process.empty() && d.processName != process) continue;
    // The comparison is strict, so of two unlisted processes, both -1, the one added first wins.
    if (best == nullptr || processRank(d.processName) > processRank(best->description.processName))
      best = e.get();
  }
  if (best == nullptr) return {};
  // Only the winner is resolved; other lazy matches stay unmade.
  return Found{resolve(*best), &best->description};
}

std::vector<ProductDescription> Principal::descriptions() const {
  std::vector<ProductDescription> out;
  out.reserve(entries_.size());
  for (auto const& e : entries_) out.push_back(e->description);
  return out;
}

EDProduct const* Principal::product(ProductDescription const& d) const {
  Entry const* e = entryFor(d);
  return e ? resolve(*e) : nullptr;
}

bool Principal::isMade(ProductDescription const& d) const {
  Entry const* e = entryFor(d);
  return e != nullptr && e->product != nullptr;
}

}  // namespace art
