/*
 * Keeps an append-only list of named records for the whole process, read and extended under one
 * mutex; add never changes a stored record, so find and since can hand out shared pointers that
 * stay valid after the lock is released.
 */
#include "art/Framework/IO/Root/FileRecords.h"

#include "art/Framework/IO/Root/DataFileFormat.h"

#include "cetlib/exception.h"

namespace art {

FileRecords& FileRecords::instance() {
  static FileRecords records;
  return records;
}

bool FileRecords::add(std::string name, std::vector<unsigned char> bytes) {
  if (name.empty() || name.size() > datafile::kMaxNameBytes)
    throw cet::exception("LogicError")
        << "file record name '" << name.substr(0, 64) << "' is empty or longer than "
        << datafile::kMaxNameBytes << " bytes";
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto const& r : records_)
    if (r->name == name) return r->bytes == bytes;
  records_.push_back(std::make_shared<Record const>(Record{std::move(name), std::move(bytes)}));
  return true;
}

std::shared_ptr<FileRecords::Record const> FileRecords::find(std::string const& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto const& r : records_)
    if (r->name == name) return r;
  return nullptr;
}

std::size_t FileRecords::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_.size();
}

std::vector<std::shared_ptr<FileRecords::Record const>> FileRecords::since(std::size_t from) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A from equal to or past the count gives an empty list, so a caller can pass the size it last
  // saw and get only what came later.
  if (from >= records_.size()) return {};
  return {records_.begin() + static_cast<std::ptrdiff_t>(from), records_.end()};
}

}  // namespace art
