/*
 * Joins several data files into one sequence of events. next walks the index of the current file
 * and calls openNext when it runs out; openNext also notes which product IDs are wanted, and
 * readProducts decodes only those. One reader is open at a time, and the product table belongs to
 * it.
 */
#include "FileStream.hh"

#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "art/Utilities/TypeName.h"
#include "cetlib/exception.h"

#include <utility>

namespace tarndaqtest {

FileStream::FileStream(std::vector<std::string> files) : files_(std::move(files)) {}

FileStream::~FileStream() = default;

bool FileStream::openNext() {
  // Both are dropped before the end test, so after the last file reader_ stays null and further
  // calls to next return false again.
  reader_.reset();
  instances_.clear();
  if (opened_ == files_.size()) return false;
  reader_ = std::make_unique<art::DataFileReader>(files_[opened_++]);
  for (art::DataFileReader::Product const& p : reader_->products())
    if (p.description.typeName == art::typeName<Fragments>() && p.description.moduleLabel == "daq")
      instances_[p.id] = p.description.instance;
  return true;
}

bool FileStream::next(StreamEvent& e) {
  if (!reader_ && !openNext()) return false;
  // Loops rather than tests once, because a newly opened file may hold no events.
  for (;;) {
    art::DataFileReader::IndexEntry entry;
    while (reader_->nextIndexEntry(entry)) {
      if (entry.type != art::DataFileReader::EntryType::Event) continue;
      e.id = entry.id;
      e.file = reader_->path();
      // The caller may reuse e, so the products of the previous event must go first.
      e.products.clear();
      readProducts(entry, e);
      return true;
    }
    if (!openNext()) return false;
  }
}

void FileStream::readProducts(art::DataFileReader::IndexEntry const& entry, StreamEvent& e) {
  for (std::int64_t id : reader_->productsOf(entry.entry)) {
    auto const it = instances_.find(id);
    if (it == instances_.end()) continue;
    std::vector<unsigned char> const bytes = reader_->readProduct(entry.entry, id);
    std::unique_ptr<art::EDProduct> p = art::DictionaryRegistry::instance().read(
        art::typeName<Fragments>(), bytes.data(), bytes.size());
    auto const* w = dynamic_cast<art::Wrapper<Fragments> const*>(p.get());
    if (w == nullptr)
      throw cet::exception("DictionaryReadError")
          << e.file << ": event " << e.id.event() << ": product " << id << " is no "
          << art::typeName<Fragments>();
    // The fragments are copied into e, since p and the product it owns die with this iteration.
    if (!e.products.emplace(it->second, *w->product()).second)
      throw cet::exception("DataCheck")
          << e.file << ": event " << e.id.event() << " holds two \"daq\" products of instance \""
          << it->second << '"';
  }
}

}  // namespace tarndaqtest
