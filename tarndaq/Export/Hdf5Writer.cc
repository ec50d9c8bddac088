/*
 * Wraps the HDF5 C API so that ids are closed by their owner and failures become "HDF5Error"
 * exceptions that name the object and the step. File creates the output, createGroup and
 * writeAttribute fill in its structure, and RowDataset grows a dataset along its first dimension.
 * Rows collect in a memory buffer and reach HDF5 in blocks, so what was appended last is only in
 * the dataset after flush. Groups and datasets need an open parent when they are made.
 */
#include "tarndaq/Export/Hdf5Writer.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cstring>

namespace tarn {
namespace h5 {
namespace {

[[noreturn]] void fail(std::string const& what, std::string const& action) {
  throw cet::exception("HDF5Error") << what << ": HDF5 could not " << action;
}

// HDF5 reports a failed create or open with a negative id. Checking it before a Handle takes it
// means a Handle is not built around a failure.
hid_t checkedId(hid_t id, std::string const& what, std::string const& action) {
  if (id < 0) fail(what, action);
  return id;
}

void checkedStatus(herr_t status, std::string const& what, char const* action) {
  if (status < 0) fail(what, action);
}

// Stops HDF5 from printing its own error stack, since failures are reported by exceptions. The
// static makes this happen once, however many files are created.
void quietErrors() {
  static bool const done = [] {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    return true;
  }();
  (void)done;
}

Handle scalarSpace(std::string const& what) {
  return Handle(checkedId(H5Screate(H5S_SCALAR), what, "make a dataspace"), &H5Sclose);
}

// The caller's data must match type and space, as HDF5 reads it through an untyped pointer.
void writeAttr(hid_t object, std::string const& name, hid_t type, hid_t space, void const* data,
               std::string const& what) {
  std::string const w = what + " attribute '" + name + "'";
  Handle attr(checkedId(H5Acreate2(object, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT), w,
                        "create the attribute"),
              &H5Aclose);
  checkedStatus(H5Awrite(attr.id(), type, data), w, "write the attribute");
}

}  // namespace

Handle& Handle::operator=(Handle&& o) noexcept {
  if (this != &o) {
    // Closes the id held so far, which would otherwise leak.
    reset();
    id_ = o.id_;
    close_ = o.close_;
    // The source gives up the id, so only one of the two handles closes it.
    o.id_ = -1;
  }
  return *this;
}

// Returns false on a failed close instead of throwing, so the noexcept move assignment can use it.
// The id is dropped either way and a second call does nothing.
bool Handle::reset() {
  bool ok = true;
  if (id_ >= 0 && close_ != nullptr) ok = close_(id_) >= 0;
  id_ = -1;
  return ok;
}

// H5F_ACC_TRUNC empties a file already at this path, such as a leftover from an earlier run.
File::File(std::string path) : path_(std::move(path)) {
  quietErrors();
  file_ = Handle(checkedId(H5Fcreate(path_.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT),
                           "HDF5 file '" + path_ + "'", "create the file"),
                 &H5Fclose);
}

// A second call returns at once, because the first one has dropped the id.
void File::close() {
  if (file_.id() < 0) return;
  checkedStatus(H5Fflush(file_.id(), H5F_SCOPE_GLOBAL), "HDF5 file '" + path_ + "'",
                "flush the file");
  if (!file_.reset()) fail("HDF5 file '" + path_ + "'", "close the file");
}

Handle createGroup(hid_t parent, std::string const& name, std::string const& what) {
  Handle lcpl(checkedId(H5Pcreate(H5P_LINK_CREATE), what, "make a property list"), &H5Pclose);
  // Lets "/waveforms/V1720/board_00" be created in one call, with the two levels above it made
  // when they are missing. A group that already exists under the full name is still an error.
  checkedStatus(H5Pset_create_intermediate_group(lcpl.id(), 1), what, "set group creation");
  return Handle(checkedId(H5Gcreate2(parent, name.c_str(), lcpl.id(), H5P_DEFAULT, H5P_DEFAULT),
                          what, "create group '" + name + "'"),
                &H5Gclose);
}

void writeAttribute(hid_t object, std::string const& name, int64_t value, std::string const& what) {
  Handle space = scalarSpace(what);
  writeAttr(object, name, H5T_NATIVE_INT64, space.id(), &value, what);
}

void writeAttribute(hid_t object, std::string const& name, std::string const& value,
                    std::string const& what) {
  // A variable-length UTF-8 string, which readers (h5py) give as text.
  Handle type(checkedId(H5Tcopy(H5T_C_S1), what, "copy a string type"), &H5Tclose);
  checkedStatus(H5Tset_size(type.id(), H5T_VARIABLE), what, "size a string type");
  checkedStatus(H5Tset_cset(type.id(), H5T_CSET_UTF8), what, "set a string's character set");
  Handle space = scalarSpace(what);
  char const* text = value.c_str();
  // For a variable-length string HDF5 expects the address of the char pointer and not the text
  // itself.
  writeAttr(object, name, type.id(), space.id(), &text, what);
}

void writeAttribute(hid_t object, std::string const& name, std::vector<int> const& values,
                    std::string const& what) {
  hsize_t const n = values.size();
  // An empty list gets a null dataspace, so the attribute exists but has no values.
  Handle space(checkedId(n == 0 ? H5Screate(H5S_NULL) : H5Screate_simple(1, &n, nullptr), what,
                         "make a dataspace"),
               &H5Sclose);
  writeAttr(object, name, H5T_NATIVE_INT, space.id(), values.data(), what);
}

// memType is both the stored type and the type of the rows in memory, and elementBytes must be its
// size. An empty rowShape makes a one-dimensional dataset with one element per row.
RowDataset::RowDataset(hid_t parent, std::string const& name, hid_t memType,
                       std::size_t elementBytes, std::vector<hsize_t> const& rowShape,
                       hsize_t chunkRows, std::string what, std::size_t maxBufferBytes)
    : memType_(memType),
      elementBytes_(elementBytes),
      rowShape_(rowShape),
      rowElements_(1),
      what_(std::move(what)) {
  for (hsize_t d : rowShape_) rowElements_ *= static_cast<std::size_t>(d);
  // At least 1, so that rows without elements do not lead to a division by zero below.
  std::size_t const rowBytes = std::max<std::size_t>(rowElements_ * elementBytes_, 1);
  // Rows of 2 x 3 uint16 take 12 bytes, so a limit of 1200 bytes buffers 100 of them. A row larger
  // than the limit gives 1, and each append is written at once.
  bufferRows_ = std::max<std::size_t>(1, maxBufferBytes / rowBytes);
  std::vector<hsize_t> dims{0}, maxDims{H5S_UNLIMITED}, chunk{std::max<hsize_t>(chunkRows, 1)};
  // A chunk may not be larger than a fixed dimension, nor empty: an empty
  // dimension is made unlimited (it stays empty).
  for (hsize_t d : rowShape_) {
    dims.push_back(d);
    maxDims.push_back(d == 0 ? H5S_UNLIMITED : d);
    chunk.push_back(std::max<hsize_t>(d, 1));
  }
  int const rank = static_cast<int>(dims.size());
  Handle space(
      checkedId(H5Screate_simple(rank, dims.data(), maxDims.data()), what_, "make a dataspace"),
      &H5Sclose);
  Handle dcpl(checkedId(H5Pcreate(H5P_DATASET_CREATE), what_, "make a property list"), &H5Pclose);
  checkedStatus(H5Pset_chunk(dcpl.id(), rank, chunk.data()), what_, "set the chunk shape");
  dataset_ = Handle(checkedId(H5Dcreate2(parent, name.c_str(), memType_, space.id(), H5P_DEFAULT,
                                         dcpl.id(), H5P_DEFAULT),
                              what_, "create the dataset"),
                    &H5Dclose);
}

// Copies the row, so the caller may reuse its memory at once. row must hold rowElements_ elements.
void RowDataset::append(void const* row) {
  std::size_t const rowBytes = rowElements_ * elementBytes_;
  // With 12-byte rows and two of them buffered, the buffer grows to 36 bytes and the new row goes
  // to offset 24.
  buffer_.resize((buffered_ + 1) * rowBytes);
  if (rowBytes > 0) std::memcpy(buffer_.data() + buffered_ * rowBytes, row, rowBytes);
  ++buffered_;
  if (buffered_ >= bufferRows_) flush();
}

void RowDataset::flush() {
  if (buffered_ == 0) return;
  // With 100 rows written, 20 buffered and rows of 2 x 3, the dataset grows to 120 x 2 x 3 and a
  // block of 20 x 2 x 3 is written from row 100 on.
  std::vector<hsize_t> dims{written_ + buffered_}, start{written_}, count{buffered_};
  for (hsize_t d : rowShape_) {
    dims.push_back(d);
    start.push_back(0);
    count.push_back(d);
  }
  checkedStatus(H5Dset_extent(dataset_.id(), dims.data()), what_, "extend the dataset");
  // Fetched after the extension, because a dataspace taken earlier would have the old extent and
  // the new rows would lie outside it.
  Handle fileSpace(checkedId(H5Dget_space(dataset_.id()), what_, "get the dataspace"), &H5Sclose);
  checkedStatus(H5Sselect_hyperslab(fileSpace.id(), H5S_SELECT_SET, start.data(), nullptr,
                                    count.data(), nullptr),
                what_, "select rows");
  int const rank = static_cast<int>(count.size());
  Handle memSpace(
      checkedId(H5Screate_simple(rank, count.data(), nullptr), what_, "make a dataspace"),
      &H5Sclose);
  checkedStatus(
      H5Dwrite(dataset_.id(), memType_, memSpace.id(), fileSpace.id(), H5P_DEFAULT, buffer_.data()),
      what_, "write rows");
  // The counters move only after the write has succeeded, so written_ is the number of rows in the
  // dataset.
  written_ += buffered_;
  buffered_ = 0;
  buffer_.clear();
}

}  // namespace h5
}  // namespace tarn
