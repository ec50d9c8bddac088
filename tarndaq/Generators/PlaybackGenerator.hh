// PlaybackGenerator: plays one board's raw fragments back from a data file
// written by RootOutput (or DataFileWriter): for each event of the file, in
// file order, the fragment of the configured fragment ID from the product
// (label, instance) of std::vector<artdaq::Fragment>, unchanged bit for bit
// (its sequence ID is the file's). startRun() starts again at the file's
// first event.
//
// Keys of the fragment_generator table:
//   fileName      (required) the data file
//   fragment_id   (required) the board's fragment ID
//   label         "daq": module label of the product
//   instance      the product instance, which is the board kind ("V1720",
//                 "V1724", "V1495", "V1190"); when left out, the instance of
//                 the first product of the label that holds the fragment ID
//   process       the process that made the product; needed only when the
//                 file holds the product from more than one process
//   on_missing    "skip": an event whose product lacks the fragment ID (or
//                 lacks the product) is passed over with a log line, so the
//                 event builders miss this board's fragment of that event;
//                 "error": next() throws cet::exception "Playback" naming
//                 the event instead
// Memory: one product of one event at a time.
#ifndef tarndaq_Generators_PlaybackGenerator_hh
#define tarndaq_Generators_PlaybackGenerator_hh

#include "tarndaq/Generators/FragmentGenerator.hh"

#include "art/Framework/IO/Root/DataFileReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarn {

class PlaybackGenerator : public FragmentGenerator {
 public:
  // Opens the file and finds the product. Throws cet::exception
  // "Configuration" naming the key and value for a missing or bad key, a file
  // that cannot be opened, no product (or an ambiguous one) matching the keys.
  explicit PlaybackGenerator(fhicl::ParameterSet const& pset);
  ~PlaybackGenerator() override;

  // Opens the file again at its first event; throws cet::exception
  // "FileOpenError" when it cannot.
  void startRun(std::uint32_t run) override;
  // The fragment of the next event that holds it; nullopt at the end of the
  // file. Throws cet::exception "Generator" before startRun(), "Playback" for
  // a missing fragment with on_missing "error", "FileReadError" or
  // "DictionaryReadError" for a damaged file.
  std::optional<artdaq::Fragment> next() override;
  std::string const& kind() const override { return kind_; }
  artdaq::Fragment::fragment_id_t fragmentID() const override { return fragment_id_; }

  // Events passed over since startRun() because they lacked the fragment.
  std::uint64_t skippedEvents() const { return skipped_; }

 private:
  // The fragment with our ID in the event's product, or nullopt.
  std::optional<artdaq::Fragment> fragmentOf(art::DataFileReader& r,
                                             art::DataFileReader::IndexEntry const& e) const;
  void missing(art::DataFileReader::IndexEntry const& e, char const* what);

  std::string file_;
  artdaq::Fragment::fragment_id_t fragment_id_;
  std::string kind_;
  std::int64_t product_id_ = -1;
  bool skip_missing_ = true;
  std::unique_ptr<art::DataFileReader> reader_;  // null until startRun()
  std::uint64_t skipped_ = 0;
};

}  // namespace tarn

#endif
