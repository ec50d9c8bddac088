/*
 * Reads and writes ROOT files as a tree of directories whose keys point to records. Opening a file
 * loads the header and then, recursively, the keys list of each directory; objects are left alone
 * until payload fetches one by its key. In the other direction, write and makeDirectory append
 * records at size_ and note their keys in memory, and finish appends the keys lists and class
 * descriptions and fills in the headers that point to them. Both paths share dirs_, whose indexes
 * stand for directories. A reader can find what was written only after flush or close has run
 * finish.
 */
#include "RootFile.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "RootBuffer.hh"
#include "RootCompression.hh"
#include "RootObjectWriter.hh"
#include "RootStreamerInfo.hh"
#include "TObject.h"
#include "cetlib/exception.h"

namespace tarn::rootlayer {
namespace {

constexpr std::uint64_t kBegin = 100;
constexpr std::int32_t kRootVersion = 62406;         // the format of ROOT 6.24/06
constexpr std::uint64_t kStartBigFile = 2000000000;  // seeks of 8 bytes from here on
// The fixed fields that keyHead writes: 4 + 2 + 4 + 4 + 2 + 2 + 4 + 4 bytes.
constexpr std::size_t kSmallKeyBytes = 26;           // a key without its strings
// Must equal what directoryHeader writes: 30 bytes up to and including seekKeys, 2 + 16 for the
// uuid and 12 zero bytes.
constexpr std::size_t kDirectoryHeaderBytes = 60;
// A key stores its own length as a signed 16-bit number, so longer keys cannot be described.
constexpr std::size_t kMaxKeyBytes = 32767;
constexpr std::uint64_t kMaxObjectBytes = 256u << 20;
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxDirectories = 10000;

// Must agree with WriteBuffer::tstring: a string of 254 bytes takes 255, one of 255 bytes takes
// 260.
std::size_t stringBytes(std::string const& s) {
  return s.size() + (s.size() < 255 ? 1 : 5);
}

// The length is needed before the key is written, because it is itself a field of the key. For
// "TList", "StreamerInfo" and "Doubly linked list" it is 26 + 6 + 13 + 19 = 64.
std::size_t keyLength(std::string const& cls, std::string const& name, std::string const& title) {
  return kSmallKeyBytes + stringBytes(cls) + stringBytes(name) + stringBytes(title);
}

// Packs local time into 32 bits, from the top: years since 1995 (6 bits), month (4), day (5), hour
// (5), minute (6), second (6).
std::uint32_t datimeNow() {
  std::time_t const t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<std::uint32_t>(tm.tm_year + 1900 - 1995) << 26 |
         static_cast<std::uint32_t>(tm.tm_mon + 1) << 22 |
         static_cast<std::uint32_t>(tm.tm_mday) << 17 |
         static_cast<std::uint32_t>(tm.tm_hour) << 12 | static_cast<std::uint32_t>(tm.tm_min) << 6 |
         static_cast<std::uint32_t>(tm.tm_sec);
}

std::string newUuid() {
  std::random_device rd;
  std::string u(16, '\0');
  for (char& c : u) c = static_cast<char>(rd() & 0xff);
  return u;
}

bool isDirectoryClass(std::string const& cls) {
  return cls == "TDirectory" || cls == "TDirectoryFile";
}

}  // namespace

// A directory as held in dirs_. Its own record is a key followed by the directory header; its
// contents are listed in a second record, the keys list, which finish writes.
struct RootFile::Directory {
  std::string name;
  std::string title;
  // Index in dirs_; -1 marks the top directory, which finish and directoryHeader treat
  // differently.
  int parent = -1;
  // Where the directory's key starts, not its header.
  std::uint64_t seekDir = 0;
  // Distance from seekDir to the directory header: the key alone for a sub-directory, the key plus
  // a second copy of name and title for the top directory.
  std::int32_t nbytesName = 0;
  std::int32_t nbytesKeys = 0;
  std::uint64_t seekKeys = 0;
  std::uint32_t datimeC = 0;
  std::string uuid = newUuid();
  std::vector<RootKey> keys;
  RootKey record;  // the directory's own record (sub-directories)
};

RootFile::RootFile(std::string path, Mode mode, std::string const& title, int compression)
    : path_(std::move(path)), title_(title) {
  if (path_.empty()) fail("FileOpenError", "has no name");
  // Settings of 100 or more carry an algorithm in the hundreds, and only the level is kept: 505
  // becomes 5. Level 0 turns compression off in write and finish.
  compression_ = compression >= 100 ? compression % 100 : compression;
  compression_ = std::clamp(compression_, 0, 9);
  try {
    if (mode == Mode::Read) {
      openExisting();
    } else {
      create(mode);
    }
  } catch (...) {
    // No destructor runs for an object whose constructor throws.
    if (fd_ >= 0) ::close(fd_);
    throw;
  }
}

std::unique_ptr<RootFile> RootFile::fromBytes(std::string bytes, std::string name) {
  std::unique_ptr<RootFile> f(new RootFile());
  f->path_ = std::move(name);
  f->memory_ = std::move(bytes);
  f->inMemory_ = true;
  // Must be set before readStructure, since readAt checks each range against size_.
  f->size_ = f->memory_.size();
  f->readStructure();
  return f;
}

RootFile::~RootFile() {
  try {
    close();
  } catch (...) {
    // Reported only through close().
  }
  if (fd_ >= 0) ::close(fd_);
}

void RootFile::fail(char const* category, std::string const& why) const {
  throw cet::exception(category) << "file '" << path_ << "' " << why;
}

// Opens a new file and lays out the top directory in memory only; the bytes from 0 to size_ are
// written by finish.
void RootFile::create(Mode mode) {
  std::size_t const keylen = keyLength("TFile", path_, title_);
  if (keylen > kMaxKeyBytes)
    fail("FileOpenError", "cannot be created: its name or title is too long");
  struct stat st;
  // lstat does not follow a symbolic link, so a link at this path is itself removed below and its
  // target is left as it was.
  bool const exists = ::lstat(path_.c_str(), &st) == 0;
  if (exists && mode == Mode::New) fail("FileOpenError", "already exists");
  if (exists && S_ISDIR(st.st_mode)) fail("FileOpenError", "cannot be created: it is a directory");
  // ENOENT is accepted because the file may have vanished since lstat, and then nothing is left to
  // remove.
  if (exists && ::unlink(path_.c_str()) != 0 && errno != ENOENT)
    fail("FileOpenError", std::string("cannot be replaced: ") + std::strerror(errno));
  // O_EXCL makes open fail if something has appeared at the path since the unlink.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) fail("FileOpenError", std::string("cannot be created: ") + std::strerror(errno));
  writable_ = true;
  // Makes close write a complete, empty file even when no object is ever added.
  dirty_ = true;
  datime_ = datimeNow();
  auto top = std::make_unique<Directory>();
  top->name = path_;
  top->title = title_;
  top->seekDir = kBegin;
  top->datimeC = datime_;
  // For path "a.root" and an empty title, keylen is 26 + 6 + 7 + 1 = 40 and this is 40 + 8 = 48,
  // so the header lies at byte 148. readStructure finds it the same way.
  top->nbytesName =
      static_cast<std::int32_t>(keylen + stringBytes(top->name) + stringBytes(top->title));
  nbytesName_ = top->nbytesName;
  top->record.className = "TFile";
  top->record.name = top->name;
  top->record.title = top->title;
  top->record.cycle = 1;
  top->record.keylen = static_cast<std::int16_t>(keylen);
  top->record.objlen = static_cast<std::int32_t>(stringBytes(top->name) + stringBytes(top->title) +
                                                 kDirectoryHeaderBytes);
  top->record.nbytes = static_cast<std::int32_t>(keylen) + top->record.objlen;
  top->record.seekKey = kBegin;
  dirs_.push_back(std::move(top));
  // Reserves room for the file header and the top record, so that the first append lands behind
  // them. In the example above the record takes 40 + 8 + 60 = 108 bytes and appending starts at
  // byte 208.
  size_ = kBegin + static_cast<std::uint64_t>(dirs_[0]->record.nbytes);
}

// ---------------------------------------------------------------- reading

void RootFile::openExisting() {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fail("FileOpenError", std::string("cannot be opened: ") + std::strerror(errno));
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
    fail("FileOpenError", "is not a regular file");
  size_ = static_cast<std::uint64_t>(st.st_size);
  readStructure();
}

std::string RootFile::readAt(std::uint64_t at, std::uint64_t n, char const* what) const {
  // Comparing n with size_ - at, rather than at + n with size_, avoids overflow for huge positions
  // from a damaged file. It also comes before the allocation below.
  if (at > size_ || n > size_ - at)
    fail("FileReadError", std::string("is damaged: ") + what + " (" + std::to_string(n) +
                              " bytes at byte " + std::to_string(at) +
                              ") lies past the end of the file (" + std::to_string(size_) +
                              " bytes)");
  if (inMemory_) return memory_.substr(at, n);
  std::string out(n, '\0');
  std::size_t done = 0;
  // pread may return fewer bytes than asked for, so the loop goes on from where it stopped. A
  // result of 0 means the file has shrunk since its size was taken.
  while (done < n) {
    ssize_t const got = ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0)
      fail("FileReadError", std::string("cannot be read: ") +
                                (got < 0 ? std::strerror(errno) : "it is shorter than it was"));
    done += static_cast<std::size_t>(got);
  }
  return out;
}

namespace {

// A key head at the reading position of in; its bytes are kept in head.
RootKey parseKey(ReadBuffer& in) {
  std::size_t const start = in.pos();
  RootKey k;
  k.nbytes = in.i32();
  std::int16_t const version = in.i16();
  k.objlen = in.i32();
  in.u32();  // datime
  k.keylen = in.i16();
  k.cycle = in.i16();
  // Versions above 1000 mark keys with 8-byte seeks; the version here must be tested before either
  // seek is read.
  bool const large = version > 1000;
  k.seekKey = large ? in.u64() : in.u32();
  if (large)
    in.u64();
  else
    in.u32();  // seek of the directory: directories are known from where they were met
  k.className = in.tstring();
  k.name = in.tstring();
  k.title = in.tstring();
  std::size_t const used = in.pos() - start;
  // keylen decides where the object begins, so it must match the bytes the fields really took.
  if (k.keylen < 0 || static_cast<std::size_t>(k.keylen) != used)
    in.fail("a key's length (" + std::to_string(k.keylen) + ") differs from its " +
            std::to_string(used) + " bytes");
  // payload relies on this: it subtracts keylen from nbytes to get the stored size.
  if (k.nbytes < k.keylen) in.fail("a key's record is shorter than the key");
  if (k.objlen < 0) in.fail("a key has a negative object length");
  // Goes back over the key to keep its bytes unchanged, which leaves the reading position just
  // behind it, ready for the next key of a list.
  in.seek(start);
  k.head = std::string(in.raw(used));
  return k;
}

}  // namespace

RootKey RootFile::readKey(std::uint64_t at, char const* what) const {
  // The key's length is not known yet, so the longest possible key is read, clipped at the end of
  // the file. A position past the end gives n = 0 and is still refused by readAt.
  std::uint64_t const n = std::min<std::uint64_t>(kMaxKeyBytes, at <= size_ ? size_ - at : 0);
  std::string const bytes = readAt(at, n, what);
  ReadBuffer in(bytes.data(), bytes.size(), "file '" + path_ + "', " + what);
  RootKey k = parseKey(in);
  // Each key records its own position, so a wrong pointer that lands on some other bytes is
  // noticed here.
  if (k.seekKey != at) in.fail("the key says it is at byte " + std::to_string(k.seekKey));
  return k;
}

void RootFile::readStructure() {
  // Reads less than 100 bytes from a short file, so that a foreign file is told apart from a ROOT
  // file that was cut short.
  std::string const head = readAt(0, std::min<std::uint64_t>(size_, kBegin), "the header");
  if (head.size() < 4 || head.compare(0, 4, "root") != 0)
    fail("FileOpenError", "is not a ROOT file");
  ReadBuffer in(head.data(), head.size(), "file '" + path_ + "', the header");
  in.skip(4);
  if (size_ < kBegin) fail("FileReadError", "is damaged: it is cut short inside its header");
  // Files past the 4-byte limit add 1000000 to their version and store end, the free segments'
  // position and seekInfo in 8 bytes each.
  bool const large = in.i32() >= 1000000;
  std::uint64_t const begin = in.u32();
  std::uint64_t const end = large ? in.u64() : in.u32();
  in.skip(large ? 8 + 4 + 4 : 4 + 4 + 4);  // the free segments: not needed for reading
  std::int32_t const nbytesName = in.i32();
  in.u8();  // units
  compression_ = in.i32() % 100;
  std::uint64_t const seekInfo = large ? in.u64() : in.u32();
  std::int32_t const nbytesInfo = in.i32();
  if (end > size_)
    fail("FileReadError", "is damaged: it is cut short (" + std::to_string(size_) +
                              " bytes of the " + std::to_string(end) + " its header gives)");
  // The order of the tests matters: seekInfo > end is ruled out before end - seekInfo is computed,
  // which would otherwise wrap.
  if (nbytesInfo < 0 || seekInfo > end || static_cast<std::uint64_t>(nbytesInfo) > end - seekInfo)
    fail("FileReadError", "is damaged: its class descriptions lie outside the file");
  if (begin < 64 || begin >= size_)
    fail("FileReadError", "is damaged: the top directory is not inside the file");
  if (nbytesName <= 0 || nbytesName > 100000)
    fail("FileReadError", "is damaged: the top directory's name length is wrong");
  nbytesName_ = nbytesName;
  auto top = std::make_unique<Directory>();
  top->record = readKey(begin, "the top directory's key");
  top->name = top->record.name;
  top->title = top->record.title;
  top->seekDir = begin;
  title_ = top->title;
  // The directory must be in dirs_ before readDirectory runs, because that function fills it by
  // index.
  dirs_.push_back(std::move(top));
  readDirectory(kTop, begin + static_cast<std::uint64_t>(nbytesName), 0);
}

// Fills dirs_[dir] from the header at headerAt and its keys list, and calls itself for each
// sub-directory. depth is 0 for the top directory.
void RootFile::readDirectory(int dir, std::uint64_t headerAt, int depth) {
  std::string const bytes =
      readAt(headerAt, std::min<std::uint64_t>(84, headerAt <= size_ ? size_ - headerAt : 0),
             "a directory header");
  ReadBuffer in(bytes.data(), bytes.size(),
                "file '" + path_ + "', directory '" + dirs_[dir]->name + "'");
  bool const large = in.i16() > 1000;
  in.skip(8);  // creation and modification times
  dirs_[dir]->nbytesKeys = in.i32();
  dirs_[dir]->nbytesName = in.i32();
  if (large)
    in.skip(16);
  else
    in.skip(8);  // its own seek and its parent's
  std::uint64_t const seekKeys = large ? in.u64() : in.u32();
  dirs_[dir]->seekKeys = seekKeys;
  if (seekKeys == 0) return;  // no keys list: an empty directory
  RootKey const listKey = readKey(seekKeys, "a keys list");
  std::string const list = payload(listKey);
  ReadBuffer keys(list.data(), list.size(),
                  "file '" + path_ + "', the keys list of '" + dirs_[dir]->name + "'");
  // Bounds n by the data present: 260 bytes left allow at most 10 keys, whatever the count field
  // says.
  std::size_t const n = keys.count(kSmallKeyBytes, "a keys list");
  for (std::size_t i = 0; i < n; ++i) {
    RootKey k = parseKey(keys);
    if (isDirectoryClass(k.className)) {
      // With the top at depth 0, the deepest directory accepted is at depth 31, which bounds the
      // recursion.
      if (depth + 1 >= kMaxDepth)
        keys.fail("directories are nested more than " + std::to_string(kMaxDepth) + " deep");
      if (dirs_.size() >= kMaxDirectories)
        keys.fail("the file holds more than " + std::to_string(kMaxDirectories) + " directories");
      // A directory that lists itself or one of its ancestors would otherwise be read in a loop.
      // The list includes the top directory and those already finished.
      for (auto const& d : dirs_)
        if (d->seekDir == k.seekKey) keys.fail("directory '" + k.name + "' is met twice");
      auto sub = std::make_unique<Directory>();
      sub->name = k.name;
      sub->title = k.title;
      sub->parent = dir;
      sub->seekDir = k.seekKey;
      // The header's position is computed from the keylen of the directory's own key, not from the
      // copy in the parent's list.
      sub->record = readKey(k.seekKey, "a directory's key");
      // Taken before push_back, so it is the index the new entry gets.
      int const index = static_cast<int>(dirs_.size());
      std::uint64_t const subHeader = k.seekKey + static_cast<std::uint64_t>(sub->record.keylen);
      dirs_.push_back(std::move(sub));
      k.directory = index;
      readDirectory(index, subHeader, depth + 1);
    }
    dirs_[dir]->keys.push_back(std::move(k));
  }
}

// Returns the object's bytes behind the key, unpacked if needed. No flag marks compression; it is
// recognised by the stored size being smaller than objlen.
std::string RootFile::payload(RootKey const& key) const {
  std::string const what = "record '" + key.name + "' (" + key.className + ")";
  // Refused before anything is read or allocated, since objlen comes from the file.
  if (static_cast<std::uint64_t>(key.objlen) > kMaxObjectBytes)
    fail("FileReadError", "holds " + what + " of " + std::to_string(key.objlen) +
                              " bytes, more than " + std::to_string(kMaxObjectBytes) +
                              " bytes are read");
  std::string stored = readAt(key.seekKey + static_cast<std::uint64_t>(key.keylen),
                              static_cast<std::uint64_t>(key.nbytes - key.keylen), what.c_str());
  // With nbytes 460, keylen 60 and objlen 1000, the 400 stored bytes must be compressed. Equal
  // sizes mean raw data, and more stored bytes than objlen fit neither case.
  if (static_cast<std::size_t>(key.objlen) > stored.size())
    return unzipPayload(stored, static_cast<std::size_t>(key.objlen),
                        "file '" + path_ + "', " + what);
  if (static_cast<std::size_t>(key.objlen) != stored.size())
    fail("FileReadError", "is damaged: " + what + " is longer than its object length");
  return stored;
}

int RootFile::subdirectory(int dir, std::string const& name) const {
  // An object of the same name is passed over, because only keys of directories have an index of 0
  // or more.
  for (RootKey const& k : dirs_.at(dir)->keys)
    if (k.directory >= 0 && k.name == name) return k.directory;
  return -1;
}

std::string const& RootFile::directoryName(int dir) const {
  return dirs_.at(dir)->name;
}
std::string const& RootFile::directoryTitle(int dir) const {
  return dirs_.at(dir)->title;
}
int RootFile::parent(int dir) const {
  return dirs_.at(dir)->parent;
}
std::vector<RootKey> const& RootFile::keys(int dir) const {
  return dirs_.at(dir)->keys;
}

// A cycle of 0 or less asks for the highest cycle; a positive one must match exactly. Returns null
// if nothing matches. The pointer leads into the directory's key vector, so a later write or
// makeDirectory there can invalidate it.
RootKey const* RootFile::find(int dir, std::string const& name, int cycle) const {
  RootKey const* best = nullptr;
  for (RootKey const& k : dirs_.at(dir)->keys) {
    if (k.name != name) continue;
    if (cycle > 0 ? k.cycle == cycle : (best == nullptr || k.cycle > best->cycle)) best = &k;
  }
  return best;
}

// ---------------------------------------------------------------- writing

void RootFile::writeAt(std::uint64_t at, std::string const& bytes) {
  std::size_t done = 0;
  // pwrite may take only part of the bytes, so the rest is written from where it stopped.
  while (done < bytes.size()) {
    ssize_t const put =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail("FileWriteError", std::string("cannot be written: ") + std::strerror(errno));
    done += static_cast<std::size_t>(put);
  }
}

// Must produce exactly k.keylen bytes, so nbytes, keylen, seekKey and the strings have to be final
// before the call.
std::string RootFile::keyHead(RootKey const& k, std::uint64_t seekPdir) const {
  WriteBuffer b;
  b.i32(k.nbytes);
  // A version below 1000 announces 4-byte seeks, which suffice because append keeps the file below
  // kStartBigFile.
  b.i16(4);
  b.i32(k.objlen);
  b.u32(datime_);
  b.i16(k.keylen);
  b.i16(static_cast<std::int16_t>(k.cycle));
  b.u32(static_cast<std::uint32_t>(k.seekKey));
  b.u32(static_cast<std::uint32_t>(seekPdir));
  b.tstring(k.className);
  b.tstring(k.name);
  b.tstring(k.title);
  return b.take();
}

// The size does not depend on the values, so finish can overwrite the header that makeDirectory
// wrote with one of equal length.
std::string RootFile::directoryHeader(Directory const& d) const {
  WriteBuffer b;
  b.i16(5);
  b.u32(d.datimeC);
  b.u32(datime_);
  b.i32(d.nbytesKeys);
  b.i32(d.nbytesName);
  b.u32(static_cast<std::uint32_t>(d.seekDir));
  b.u32(d.parent < 0 ? 0 : static_cast<std::uint32_t>(dirs_[d.parent]->seekDir));
  b.u32(static_cast<std::uint32_t>(d.seekKeys));
  b.u16(1);
  b.raw(d.uuid);
  b.raw(std::string(12, '\0'));
  return b.take();
}

// Writes one record at the end of the file and fills in seekKey, nbytes and head. The caller must
// have set the strings, cycle, keylen and objlen. Returns the record's size including its key.
std::uint64_t RootFile::append(RootKey& key, std::uint64_t seekPdir, std::string const& stored) {
  std::uint64_t const nbytes = key.keylen + stored.size();
  if (size_ + nbytes >= kStartBigFile)
    fail("FileWriteError", "would grow past 2 GB, which histogram files are not allowed to");
  key.seekKey = size_;
  key.nbytes = static_cast<std::int32_t>(nbytes);
  key.head = keyHead(key, seekPdir);
  writeAt(size_, key.head + stored);
  // Moved only after the write succeeded, so the next record overwrites whatever a failed one left
  // behind.
  size_ += nbytes;
  return nbytes;
}

namespace {

// Has to run before a key length is cast to 16 bits. A 4096-byte name and a 28000-byte title take
// 26 + 4101 + 28005 = 32132 bytes with the fixed fields, which leaves 635 for the class name.
void checkName(std::string const& name, std::string const& title, std::string const& cls,
               char const* what) {
  auto bad = [&](std::string const& why) -> cet::exception {
    return cet::exception("FileWriteError") << what << " '" << name << "': " << why;
  };
  if (name.empty() || name.size() > RootFile::kMaxNameBytes)
    throw bad("a name must hold 1 to 4096 bytes");
  if (name.find_first_of(";/") != std::string::npos)
    throw bad("a name holds no ';' (cycles) or '/' (directories)");
  if (keyLength(cls, name, title) > kMaxKeyBytes)
    throw bad("the title is too long for a key (at most 28000 bytes)");
}

}  // namespace

// Streams, compresses and appends one object, and only then changes the directory's list, so a
// failure on the way leaves the list as it was. Returns the bytes added to the file, key included.
std::size_t RootFile::write(int dir, TObject const& obj, std::string const& name, bool overwrite) {
  if (!writable_) fail("FileWriteError", "is open for reading only");
  Directory& d = *dirs_.at(dir);
  RootKey key;
  key.className = obj.ClassName();
  key.name = name;
  key.title = obj.GetTitle();
  checkName(name, key.title, key.className, "object");
  // Applies with overwrite too: replacing a directory's key would cut off all it contains.
  for (RootKey const& k : d.keys)
    if (k.name == name && k.directory >= 0)
      fail("FileWriteError", "has a directory named '" + name + "'");
  key.keylen = static_cast<std::int16_t>(keyLength(key.className, key.name, key.title));
  key.cycle = 1;
  // One above the highest cycle present: with cycles 1 and 3 the new key gets 4. With overwrite it
  // stays 1, as the old keys are dropped.
  for (RootKey const& k : d.keys)
    if (k.name == name && !overwrite) key.cycle = std::max(key.cycle, k.cycle + 1);
  if (key.cycle > 32767) fail("FileWriteError", "holds 32767 cycles of '" + name + "' already");
  std::set<std::string> used;
  // The key's length goes along because class tags in the payload count their offsets from the
  // start of the key.
  std::string const payload = streamObject(obj, static_cast<std::size_t>(key.keylen), used);
  if (payload.size() > kMaxObjectBytes)
    fail("FileWriteError", "cannot hold '" + name + "': the object is larger than 256 MiB");
  key.objlen = static_cast<std::int32_t>(payload.size());
  std::string zipped;
  if (compression_ > 0 && payload.size() > kCompressThreshold)
    zipped = zipPayload(payload, compression_);
  std::uint64_t const n = append(key, d.seekDir, zipped.empty() ? payload : zipped);
  // Removes every cycle of the name from the list; the old records keep their space in the file.
  if (overwrite)
    d.keys.erase(std::remove_if(d.keys.begin(), d.keys.end(),
                                [&](RootKey const& k) { return k.name == name; }),
                 d.keys.end());
  d.keys.push_back(std::move(key));
  // finish describes these classes in the StreamerInfo record.
  classes_.insert(used.begin(), used.end());
  dirty_ = true;
  return static_cast<std::size_t>(n);
}

// Appends the directory's record with a provisional header and returns its index in dirs_. The
// name must be free, whether an object or a directory holds it.
int RootFile::makeDirectory(int dir, std::string const& name, std::string const& title) {
  if (!writable_) fail("FileWriteError", "is open for reading only");
  checkName(name, title, "TDirectory", "directory");
  if (find(dir, name, 0) != nullptr)
    fail("FileWriteError", "already holds '" + name + "' in " + dirs_.at(dir)->name);
  auto sub = std::make_unique<Directory>();
  sub->name = name;
  sub->title = title;
  sub->parent = dir;
  // The header built below contains this position, so it is set before append, which places the
  // record at the same size_.
  sub->seekDir = size_;
  sub->datimeC = datimeNow();
  RootKey& key = sub->record;
  key.className = "TDirectory";
  key.name = name;
  key.title = title;
  key.cycle = 1;
  key.keylen = static_cast<std::int16_t>(keyLength(key.className, name, title));
  key.objlen = static_cast<std::int32_t>(kDirectoryHeaderBytes);
  sub->nbytesName = key.keylen;
  // The header still has no keys list (seekKeys 0), which readDirectory takes as an empty
  // directory. For name "a" and no title the key takes 26 + 11 + 2 + 1 = 40 bytes and the record
  // 100.
  append(key, dirs_[dir]->seekDir, directoryHeader(*sub));
  int const index = static_cast<int>(dirs_.size());
  // The parent lists a copy of the key, complete with the head that append filled in.
  RootKey listed = key;
  listed.directory = index;
  dirs_.push_back(std::move(sub));
  dirs_[dir]->keys.push_back(std::move(listed));
  dirty_ = true;
  return index;
}

std::size_t RootFile::flush() {
  if (!writable_) fail("FileWriteError", "is open for reading only");
  return dirty_ ? finish() : 0;
}

// Makes the file readable as it stands in memory. The order follows the pointers: keys lists
// before the directory headers that locate them, and the file header last, since it holds the
// positions of the records appended here. Each run appends new lists, and those of an earlier
// flush stay behind unused.
std::size_t RootFile::finish() {
  std::uint64_t const start = size_;
  for (auto& d : dirs_) {
    WriteBuffer list;
    list.i32(static_cast<std::int32_t>(d->keys.size()));
    // The heads go in as append wrote them, so a listed key matches the one in front of its
    // record.
    for (RootKey const& k : d->keys) list.raw(k.head);
    RootKey key;
    key.className = d->parent < 0 ? "TFile" : "TDirectory";
    key.name = d->name;
    key.title = d->title;
    key.cycle = 1;
    key.keylen = static_cast<std::int16_t>(keyLength(key.className, key.name, key.title));
    key.objlen = static_cast<std::int32_t>(list.size());
    // Noted before append moves size_ past the list.
    d->seekKeys = size_;
    d->nbytesKeys = static_cast<std::int32_t>(append(key, d->seekDir, list.bytes()));
  }
  for (auto& d : dirs_) {
    if (d->parent >= 0) {
      // Rewrites the record from makeDirectory in place, now with the position and size of the
      // keys list.
      writeAt(d->seekDir, d->record.head + directoryHeader(*d));
      continue;
    }
    WriteBuffer top;
    top.tstring(d->name);
    top.tstring(d->title);
    top.raw(directoryHeader(*d));
    // The top record never went through append and has no stored head, so its key is built here.
    // It fills exactly the bytes that create reserved.
    writeAt(kBegin, keyHead(d->record, 0) + top.bytes());
  }
  RootKey info;
  info.className = "TList";
  info.name = "StreamerInfo";
  info.title = "Doubly linked list";
  info.cycle = 1;
  info.keylen = static_cast<std::int16_t>(keyLength(info.className, info.name, info.title));
  std::string const infos = streamerInfoPayload(classes_, static_cast<std::size_t>(info.keylen));
  info.objlen = static_cast<std::int32_t>(infos.size());
  std::string zipped;
  if (compression_ > 0 && infos.size() > kCompressThreshold)
    zipped = zipPayload(infos, compression_);
  std::uint64_t const seekInfo = size_;
  std::uint64_t const nbytesInfo = append(info, kBegin, zipped.empty() ? infos : zipped);

  RootKey free;
  free.className = "TFile";
  free.name = dirs_[0]->name;
  free.title = dirs_[0]->title;
  free.cycle = 1;
  free.keylen = static_cast<std::int16_t>(keyLength(free.className, free.name, free.title));
  // The one segment written below: 2 + 4 + 4 bytes.
  free.objlen = 10;
  WriteBuffer segment;
  segment.i16(1);
  // The free space begins where this very record ends: with size_ 5000 and a key of 40 bytes that
  // is 5050. It equals size_ after the append.
  segment.u32(static_cast<std::uint32_t>(size_ + static_cast<std::uint64_t>(free.keylen) + 10));
  segment.u32(static_cast<std::uint32_t>(kStartBigFile));
  std::uint64_t const seekFree = size_;
  std::uint64_t const nbytesFree = append(free, kBegin, segment.bytes());

  WriteBuffer h;
  h.raw("root");
  h.i32(kRootVersion);
  h.i32(static_cast<std::int32_t>(kBegin));
  // size_ now includes the last record; readStructure refuses a file shorter than this value.
  h.u32(static_cast<std::uint32_t>(size_));
  h.u32(static_cast<std::uint32_t>(seekFree));
  h.i32(static_cast<std::int32_t>(nbytesFree));
  h.i32(1);
  h.i32(nbytesName_);
  h.u8(4);
  // The hundreds name zlib, so level 1 is stored as 101, and readStructure takes it back with %
  // 100.
  h.i32(compression_ > 0 ? 100 + compression_ : 0);
  h.u32(static_cast<std::uint32_t>(seekInfo));
  h.i32(static_cast<std::int32_t>(nbytesInfo));
  h.u16(1);
  h.raw(dirs_[0]->uuid);  // the top directory's, as ROOT writes it
  // Pads the 63 bytes so far to 100, where the top directory's record starts.
  h.raw(std::string(kBegin - h.size(), '\0'));
  writeAt(0, h.bytes());
  // Cleared last: if a step above throws, the file still counts as unfinished.
  dirty_ = false;
  return static_cast<std::size_t>(size_ - start);
}

// Finishes a changed file and gives up the descriptor. A second call returns at once.
void RootFile::close() {
  if (fd_ < 0 && !inMemory_) return;
  bool const wasWritable = writable_;
  // The state is cleared before any step that can fail, so the destructor does not try again after
  // a close that threw.
  writable_ = false;
  int const fd = fd_;
  fd_ = -1;
  inMemory_ = false;
  try {
    if (wasWritable && dirty_) {
      // finish writes through fd_, so the descriptor is put back for that time.
      fd_ = fd;
      finish();
      fd_ = -1;
    }
  } catch (...) {
    fd_ = -1;
    if (fd >= 0) ::close(fd);
    throw;
  }
  // A delayed write error may show up only here, so it is reported for a file that was written;
  // for one only read it does not matter.
  if (fd >= 0 && ::close(fd) != 0 && wasWritable)
    fail("FileWriteError", std::string("cannot be closed: ") + std::strerror(errno));
}

}  // namespace tarn::rootlayer
