// tarn::data::DataFile: reading a data file written by the framework
// (RootOutput) without running a job: its products, its events in the order
// written, and, per event, the fragments of a module label and instance. The
// file is read through the framework's own reader (art::DataFileReader) and
// the products are rebuilt through their persistence dictionaries, so that
// this code knows nothing of the container's layout.
//
// Fragments come from a std::vector<artdaq::Fragment> product as stored, or
// from a tarn::CompressedV172x product, decoded with the code table that the
// file records for it, or with a table file the reader names (Decompress.hh),
// so that a reader sees the same fragments in both cases.
//
// Everything from the file is checked before use: errors are cet::exception
// objects naming the file and, where there is one, the event and product
// ("FileOpenError", "FileReadError", "DictionaryReadError" from the layers
// below; "ProductNotFound", "WrongProductType", "AmbiguousProduct" and
// "BadTriggerProduct" from here). Memory holds one product at a time, beside
// the decoders of the tables met.
//
// One thread at a time.
#ifndef tarndaq_DataAccess_DataFile_hh
#define tarndaq_DataAccess_DataFile_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/DataAccess/Decompress.hh"
#include "tarndaq/DataAccess/Trigger.hh"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace art {
class DataFileReader;
}

namespace tarn {
namespace data {

// The type names of the products that hold fragments.
extern char const* const kFragmentsType;   // std::vector<artdaq::Fragment>
extern char const* const kCompressedType;  // tarn::CompressedV172x

// Whether a product of this type holds fragments (one of the two above).
// Throws nothing.
bool holdsFragments(std::string const& type);

// One product of the file's product list.
struct ProductInfo {
  std::string type;
  std::string label;
  std::string instance;
  std::string process;
};

// One event of the file: its numbers and the entry its products are stored under.
struct EventRef {
  uint32_t run = 0;
  uint32_t subrun = 0;
  uint32_t event = 0;
  std::int64_t entry = 0;
};

class DataFile {
 public:
  // Opens and checks the file. Throws cet::exception "FileOpenError" when it
  // is missing or not a data file, "FileReadError" when it is damaged.
  explicit DataFile(std::string const& path);
  // The same, decompressing also with the code table of tableFile (found
  // from the working directory; see Decompressor for when it is used).
  // Throws as well what reading the table throws ("FileOpenError",
  // "TableFormatError").
  DataFile(std::string const& path, std::string const& tableFile);
  ~DataFile();
  DataFile(DataFile const&) = delete;
  DataFile& operator=(DataFile const&) = delete;

  std::string const& path() const;
  std::size_t eventCount() const;
  // The file's product list, in the order stored.
  std::vector<ProductInfo> products() const;

  // The next event in the order written: true with it in ev, false after the
  // last. Throws "FileReadError" when the index is damaged.
  bool nextEvent(EventRef& ev);

  // The products stored for the event. Throws "FileReadError".
  std::vector<ProductInfo> productsOf(EventRef const& ev);

  // The fragments of the product (label, instance) of the event, from the
  // latest process that made one (or from `process` when not empty): the raw
  // fragments as stored, or those rebuilt from a compressed product. Throws
  // "ProductNotFound" when the event has no such product, "WrongProductType"
  // when it holds neither kind, "DictionaryReadError" or "FileReadError" when
  // its bytes are damaged, and the errors of Decompressor.
  std::vector<artdaq::Fragment> fragments(EventRef const& ev, std::string const& label,
                                          std::string const& instance,
                                          std::string const& process = "");

  // The product that fragments() reads for these arguments; nullopt when the
  // event has none. Throws "FileReadError".
  std::optional<ProductInfo> product(EventRef const& ev, std::string const& label,
                                     std::string const& instance, std::string const& process = "");

  // Whether the event holds a fragment product (label, instance).
  bool hasFragments(EventRef const& ev, std::string const& label, std::string const& instance);

  // The trigger record of the event, from its V1495 product (label,
  // instance); nullopt when the event has none or it holds no fragment.
  // Throws "BadTriggerProduct" when it holds more than one fragment,
  // "BadFragment" when the fragment is damaged, and as fragments().
  std::optional<TriggerData> trigger(EventRef const& ev, std::string const& label = "daq",
                                     std::string const& instance = "V1495");

  // The label whose fragments of `instance` a reader most likely wants: the
  // raw "daq" when the file has such a product, otherwise the one label that
  // has a fragment product of that instance. Throws "ProductNotFound" when
  // none does, "AmbiguousProduct" (listing them) when several do.
  std::string digitizerLabel(std::string const& instance) const;

  // The framework's reader of the file, for what this class does not cover.
  art::DataFileReader& reader();

 private:
  // The id of the product (label, instance[, process]) stored for the event,
  // the latest process first; nullopt when there is none.
  std::optional<std::int64_t> findProduct(EventRef const& ev, std::string const& label,
                                          std::string const& instance, std::string const& process);
  int processRank(std::string const& process) const;
  std::string where(EventRef const& ev) const;

  std::unique_ptr<art::DataFileReader> reader_;
  Decompressor decompress_;
};

}  // namespace data
}  // namespace tarn

#endif
