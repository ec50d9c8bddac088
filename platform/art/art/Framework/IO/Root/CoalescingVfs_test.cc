// The write-joining file system against a plain model of the file's bytes:
// random mixes of page writes (mostly ascending, as SQLite writes a data
// file, with jumps back, rewrites, large writes), reads, size queries,
// truncations and syncs read back exactly what a file written call by call
// would hold, during the writing and after the close.
#include "art/Framework/IO/Root/CoalescingVfs.h"

#include "DataFileJob_test.hh"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace art {
namespace {

using Bytes = std::vector<unsigned char>;

class VfsFile {
 public:
  explicit VfsFile(std::string const& path)
      : vfs_(sqlite3_vfs_find(sqlite::coalescingVfs())),
        storage_(static_cast<std::size_t>(vfs_->szOsFile)) {
    int out = 0;
    int const flags = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE;
    rc_ = vfs_->xOpen(vfs_, path.c_str(), file(), flags, &out);
  }
  ~VfsFile() { close(); }

  int openStatus() const { return rc_; }
  sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(storage_.data()); }
  sqlite3_io_methods const& m() { return *file()->pMethods; }
  int close() {
    if (closed_ || rc_ != SQLITE_OK) return SQLITE_OK;
    closed_ = true;
    return m().xClose(file());
  }

 private:
  sqlite3_vfs* vfs_;
  std::vector<std::uint64_t> storage_;  // aligned
  int rc_ = SQLITE_ERROR;
  bool closed_ = false;
};

Bytes fileBytes(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(CoalescingVfs, ReadsBackWhatAPlainFileWouldHold) {
  constexpr int kPage = 8192;
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    datafiletest::Scratch dir;
    std::string const path = dir.file("f.db");
    VfsFile f(path);
    ASSERT_EQ(f.openStatus(), SQLITE_OK);
    Bytes model;
    std::mt19937 rng(seed);
    std::int64_t next = 0;  // the page after the last written
    for (int step = 0; step < 600; ++step) {
      int const what = std::uniform_int_distribution<int>(0, 99)(rng);
      if (what < 70) {  // a page write, mostly continuing the last one
        int const jump = std::uniform_int_distribution<int>(0, 9)(rng);
        std::int64_t page = next;
        if (jump == 0) page = std::uniform_int_distribution<std::int64_t>(0, next + 3)(rng);
        int const bytes = jump == 1 ? 100 * 1024 : kPage;  // now and then past the buffer
        Bytes data(static_cast<std::size_t>(bytes));
        for (auto& b : data) b = static_cast<unsigned char>(rng());
        std::int64_t const offset = page * kPage;
        ASSERT_EQ(f.m().xWrite(f.file(), data.data(), bytes, offset), SQLITE_OK);
        if (model.size() < static_cast<std::size_t>(offset + bytes)) model.resize(offset + bytes);
        std::copy(data.begin(), data.end(), model.begin() + offset);
        next = (offset + bytes + kPage - 1) / kPage;
      } else if (what < 85 && !model.empty()) {  // a read inside the file
        std::int64_t const offset =
            std::uniform_int_distribution<std::int64_t>(0, model.size() - 1)(rng);
        int const n = static_cast<int>(std::min<std::int64_t>(kPage, model.size() - offset));
        Bytes got(static_cast<std::size_t>(n));
        ASSERT_EQ(f.m().xRead(f.file(), got.data(), n, offset), SQLITE_OK);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + offset)) << offset;
      } else if (what < 93) {
        sqlite3_int64 size = -1;
        ASSERT_EQ(f.m().xFileSize(f.file(), &size), SQLITE_OK);
        ASSERT_EQ(static_cast<std::size_t>(size), model.size());
      } else if (what < 96) {
        std::int64_t const size = model.size() / 2 / kPage * kPage;
        ASSERT_EQ(f.m().xTruncate(f.file(), size), SQLITE_OK);
        model.resize(size);
        next = size / kPage;
      } else {
        ASSERT_EQ(f.m().xSync(f.file(), SQLITE_SYNC_NORMAL), SQLITE_OK);
        ASSERT_EQ(fileBytes(path), model);
      }
    }
    ASSERT_EQ(f.close(), SQLITE_OK);
    EXPECT_EQ(fileBytes(path), model);
  }
}

}  // namespace
}  // namespace art
