// A small layer over HDF5's C API for writing: a file, groups, attributes and
// datasets that grow by rows along their first dimension (chunked, with the
// rows buffered in memory up to a bound and written in blocks).
//
// Every HDF5 call is checked; a failure throws cet::exception "HDF5Error"
// naming the file and the object. HDF5's own error printing is switched off
// for the process, so that the message says it once.
#ifndef tarndaq_Export_Hdf5Writer_hh
#define tarndaq_Export_Hdf5Writer_hh

#include <hdf5.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {
namespace h5 {

// An HDF5 identifier closed by its destructor.
class Handle {
 public:
  using Closer = herr_t (*)(hid_t);
  Handle() = default;
  Handle(hid_t id, Closer close) : id_(id), close_(close) {}
  Handle(Handle&& o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = -1; }
  Handle& operator=(Handle&& o) noexcept;
  Handle(Handle const&) = delete;
  Handle& operator=(Handle const&) = delete;
  ~Handle() { reset(); }
  hid_t id() const { return id_; }
  // Closes now; returns false when HDF5 reports an error while closing.
  bool reset();

 private:
  hid_t id_ = -1;
  Closer close_ = nullptr;
};

class File {
 public:
  // Creates (or truncates) the file. Throws "HDF5Error".
  explicit File(std::string path);
  std::string const& path() const { return path_; }
  hid_t id() const { return file_.id(); }
  // Flushes and closes the file. Throws "HDF5Error" when HDF5 cannot.
  void close();

 private:
  std::string path_;
  Handle file_;
};

// Creates the group `name` (a path of groups below parent, made as needed).
// Throws "HDF5Error" naming `what`.
Handle createGroup(hid_t parent, std::string const& name, std::string const& what);

// Attributes of an object. Throw "HDF5Error" naming `what`.
void writeAttribute(hid_t object, std::string const& name, int64_t value, std::string const& what);
void writeAttribute(hid_t object, std::string const& name, std::string const& value,
                    std::string const& what);
void writeAttribute(hid_t object, std::string const& name, std::vector<int> const& values,
                    std::string const& what);

// A dataset of rows of a fixed shape, growing by rows: its first dimension is
// unlimited, its chunks hold chunkRows rows. Rows are buffered up to
// maxBufferBytes (at least one row) and written when the buffer is full and
// by flush(); flush() must be called before the file is closed (the
// destructor does not write).
class RowDataset {
 public:
  // memType: a native HDF5 type (H5T_NATIVE_UINT16, ...) of elementBytes bytes.
  RowDataset(hid_t parent, std::string const& name, hid_t memType, std::size_t elementBytes,
             std::vector<hsize_t> const& rowShape, hsize_t chunkRows, std::string what,
             std::size_t maxBufferBytes = 1 << 20);
  // Adds one row of rowElements() elements. Throws "HDF5Error".
  void append(void const* row);
  // Writes the buffered rows. Throws "HDF5Error".
  void flush();
  hsize_t rows() const { return written_ + buffered_; }
  std::vector<hsize_t> const& rowShape() const { return rowShape_; }
  std::size_t rowElements() const { return rowElements_; }
  hid_t id() const { return dataset_.id(); }

 private:
  Handle dataset_;
  hid_t memType_;
  std::size_t elementBytes_;
  std::vector<hsize_t> rowShape_;
  std::size_t rowElements_;
  std::string what_;
  std::vector<unsigned char> buffer_;
  hsize_t bufferRows_;
  hsize_t buffered_ = 0;
  hsize_t written_ = 0;
};

}  // namespace h5
}  // namespace tarn

#endif
