// Fixtures of the tests that read data files written here with the
// framework's writer: a scratch folder, digitizer and V1495 fragments made
// from their fields, product bytes through the dictionaries, and a writer
// with one run and subrun.
#ifndef tarndaq_DataAccess_DataFileFixtures_test_hh
#define tarndaq_DataAccess_DataFileFixtures_test_hh

#include "art/Framework/IO/Root/DataFileWriter.h"
#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarn {
namespace data {
namespace fixtures {

namespace fs = std::filesystem;
using Fragments = std::vector<artdaq::Fragment>;

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "dataaccess_XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string file(std::string const& name) const { return (dir / name).string(); }
};

// A digitizer fragment of board `board` with the samples given, all in the
// channels of `mask`, and a metadata record when serial is not 0.
inline artdaq::Fragment digitizer(unsigned board, uint32_t counter,
                                  std::vector<uint16_t> const& samples, uint8_t mask = 0xFF,
                                  uint32_t serial = 0) {
  std::size_t const words32 = 4 + (samples.size() + 1) / 2;
  artdaq::Fragment f((words32 + 1) / 2, counter, board);
  if (serial != 0) {
    V172xFragment::metadata m{};
    m.serial_number = serial;
    std::memcpy(m.roc_firmware, "roc1.2", 6);
    m.sample_bits = 12;
    m.sample_rate_MHz = 250;
    m.record_length = static_cast<uint32_t>(samples.size());
    m.post_trigger = 80;
    f.setMetadata(m);
  }
  auto* w = reinterpret_cast<uint32_t*>(f.dataBegin());
  w[0] = static_cast<uint32_t>(words32) | 0xA0000000u;  // top bits are not part of the size
  w[1] = (board << 27) | (0x1234u << 8) | mask;
  w[2] = 0xFF000000u | counter;
  w[3] = 7000 + board;
  if (!samples.empty()) std::memcpy(w + 4, samples.data(), samples.size() * 2);
  return f;
}

inline artdaq::Fragment trigger(uint32_t type, uint32_t counter, uint32_t coarse, uint32_t fine) {
  artdaq::Fragment f(7, counter, 40);
  V1495Fragment::metadata m{};
  m.trigger_time.tv_sec = 1700000000;
  m.trigger_time.tv_usec = 250;
  m.serial = 77;
  f.setMetadata(m);
  auto* w = reinterpret_cast<uint32_t*>(f.dataBegin());
  w[0] = (5u << 16) | 0x0D;
  w[1] = (type << 12) | 0x0ABC;
  w[3] = 0xEE000000u | coarse;
  w[4] = fine;
  w[6] = 0x5;
  w[7] = 0x1;
  w[8] = counter;
  return f;
}

template <class T>
inline std::vector<unsigned char> bytesOf(T value) {
  art::Wrapper<T> const w(std::make_unique<T>(std::move(value)));
  return art::DictionaryRegistry::instance().write(art::typeName<T>(), w);
}

// A file written by the processes `history`; `fill` adds its events.
struct FileMaker {
  art::DataFileWriter w;
  explicit FileMaker(std::string const& path, std::vector<std::string> const& history) : w(path) {
    w.writeProcessHistory(history);
    w.writeRun(art::RunID(3));
    w.writeSubRun(art::SubRunID(3, 2));
  }
  std::int64_t product(std::string const& type, std::string const& label,
                       std::string const& instance, std::string const& process) {
    return w.addProduct(art::ProductDescription{type, label, instance, process});
  }
};

// The category of the cet::exception that fn throws, "" when it throws none.
inline std::string categoryOf(std::function<void()> const& fn) {
  try {
    fn();
  } catch (cet::exception const& e) {
    return e.category();
  }
  return "";
}

}  // namespace fixtures
}  // namespace data
}  // namespace tarn

#endif
