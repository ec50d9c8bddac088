#include "art/Framework/IO/Root/CoalescingVfs.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <mutex>

namespace art {
namespace sqlite {
namespace {

constexpr char kName[] = "tarndaq-coalescing";
// The platform's file system writes at most 128 KiB - 1 bytes per call.
constexpr int kBufferBytes = 64 << 10;

sqlite3_vfs* below = nullptr;  // the platform's file system, set once

// A file of ours: the file system below's file lives right after it (at an
// aligned offset), and the bytes of consecutive writes wait in buffer.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
  unsigned char* buffer;  // null: writes pass through
  sqlite3_int64 start;    // file offset of buffer[0]
  int length;             // bytes held
};

constexpr std::size_t kRealOffset = (sizeof(File) + 15) / 16 * 16;

File* self(sqlite3_file* f) {
  return reinterpret_cast<File*>(f);
}
sqlite3_io_methods const* realMethods(File* f) {
  return f->real->pMethods;
}

// Writes the bytes held; they are dropped either way (a failed write fails
// the operation that needed them, and SQLite then rolls back).
int flush(File* f) {
  if (f->length == 0) return SQLITE_OK;
  int const n = f->length;
  f->length = 0;
  return realMethods(f)->xWrite(f->real, f->buffer, n, f->start);
}

int xClose(sqlite3_file* file) {
  File* f = self(file);
  int const rc = flush(f);
  int const closed = realMethods(f)->xClose(f->real);
  sqlite3_free(f->buffer);
  f->buffer = nullptr;
  return rc != SQLITE_OK ? rc : closed;
}

// Bytes held at or past the read's offset are written first: they may be
// the ones read, or may make the file reach past the read (so that what
// lies between reads as zeros, not as the end of the file).
int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  File* f = self(file);
  if (f->length > 0 && offset < f->start + f->length) {
    int const rc = flush(f);
    if (rc != SQLITE_OK) return rc;
  }
  return realMethods(f)->xRead(f->real, out, amount, offset);
}

int xWrite(sqlite3_file* file, void const* data, int amount, sqlite3_int64 offset) {
  File* f = self(file);
  if (f->buffer == nullptr) return realMethods(f)->xWrite(f->real, data, amount, offset);
  if (f->length > 0 && offset == f->start + f->length && amount <= kBufferBytes - f->length) {
    std::memcpy(f->buffer + f->length, data, static_cast<std::size_t>(amount));
    f->length += amount;
    return SQLITE_OK;
  }
  int const rc = flush(f);
  if (rc != SQLITE_OK) return rc;
  if (amount > kBufferBytes) return realMethods(f)->xWrite(f->real, data, amount, offset);
  std::memcpy(f->buffer, data, static_cast<std::size_t>(amount));
  f->start = offset;
  f->length = amount;
  return SQLITE_OK;
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
  File* f = self(file);
  int const rc = flush(f);
  return rc != SQLITE_OK ? rc : realMethods(f)->xTruncate(f->real, size);
}

int xSync(sqlite3_file* file, int flags) {
  File* f = self(file);
  int const rc = flush(f);
  return rc != SQLITE_OK ? rc : realMethods(f)->xSync(f->real, flags);
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
  File* f = self(file);
  int const rc = flush(f);
  return rc != SQLITE_OK ? rc : realMethods(f)->xFileSize(f->real, size);
}

int xLock(sqlite3_file* file, int level) {
  return realMethods(self(file))->xLock(self(file)->real, level);
}

// Nothing held may stay unwritten once another process may read the file.
int xUnlock(sqlite3_file* file, int level) {
  File* f = self(file);
  int const rc = flush(f);
  int const unlocked = realMethods(f)->xUnlock(f->real, level);
  return rc != SQLITE_OK ? rc : unlocked;
}

int xCheckReservedLock(sqlite3_file* file, int* out) {
  return realMethods(self(file))->xCheckReservedLock(self(file)->real, out);
}

int xFileControl(sqlite3_file* file, int op, void* arg) {
  File* f = self(file);
  int const rc = flush(f);
  return rc != SQLITE_OK ? rc : realMethods(f)->xFileControl(f->real, op, arg);
}

int xSectorSize(sqlite3_file* file) {
  return realMethods(self(file))->xSectorSize(self(file)->real);
}

int xDeviceCharacteristics(sqlite3_file* file) {
  return realMethods(self(file))->xDeviceCharacteristics(self(file)->real);
}

// Shared memory (write-ahead logs) and memory maps pass through, after the
// bytes held are written.
int xShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  File* f = self(file);
  if (realMethods(f)->iVersion < 2) return SQLITE_IOERR;
  return realMethods(f)->xShmMap(f->real, page, size, extend, out);
}

int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
  File* f = self(file);
  if (realMethods(f)->iVersion < 2) return SQLITE_IOERR;
  int const rc = flush(f);
  return rc != SQLITE_OK ? rc : realMethods(f)->xShmLock(f->real, offset, n, flags);
}

void xShmBarrier(sqlite3_file* file) {
  File* f = self(file);
  if (realMethods(f)->iVersion >= 2) realMethods(f)->xShmBarrier(f->real);
}

int xShmUnmap(sqlite3_file* file, int deleteFlag) {
  File* f = self(file);
  if (realMethods(f)->iVersion < 2) return SQLITE_OK;
  return realMethods(f)->xShmUnmap(f->real, deleteFlag);
}

int xFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  File* f = self(file);
  *out = nullptr;
  if (realMethods(f)->iVersion < 3) return SQLITE_OK;
  int const rc = flush(f);
  return rc != SQLITE_OK ? rc : realMethods(f)->xFetch(f->real, offset, amount, out);
}

int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  File* f = self(file);
  if (realMethods(f)->iVersion < 3) return SQLITE_OK;
  return realMethods(f)->xUnfetch(f->real, offset, page);
}

sqlite3_io_methods const kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs*, char const* name, sqlite3_file* file, int flags, int* outFlags) {
  File* f = self(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  f->real->pMethods = nullptr;
  f->buffer = nullptr;
  f->start = 0;
  f->length = 0;
  int const rc = below->xOpen(below, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    return rc;
  }
  if (flags & SQLITE_OPEN_MAIN_DB) {
    f->buffer = static_cast<unsigned char*>(sqlite3_malloc(kBufferBytes));
    if (f->buffer == nullptr) {
      f->real->pMethods->xClose(f->real);
      return SQLITE_NOMEM;
    }
  }
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

}  // namespace

char const* coalescingVfs() {
  static sqlite3_vfs vfs;
  static std::once_flag once;
  std::call_once(once, [] {
    below = sqlite3_vfs_find(nullptr);
    vfs = *below;
    vfs.szOsFile = static_cast<int>(kRealOffset) + below->szOsFile;
    vfs.zName = kName;
    vfs.pNext = nullptr;
    vfs.xOpen = xOpen;
    sqlite3_vfs_register(&vfs, 0);
  });
  return kName;
}

}  // namespace sqlite
}  // namespace art
