/*
 * Finds events and products in a data file through the framework's reader and turns the stored
 * bytes into fragments. nextEvent moves through the file's index and fills an EventRef, whose
 * entry number the per-event calls then look up. Those calls share findProduct, which settles on
 * one product id for a label and instance. fragments() reads that product's bytes, has the
 * dictionary rebuild the object, and either copies out the stored vector or passes the compressed
 * product to the Decompressor. trigger() builds on fragments() and decodes the single record it
 * expects.
 */
#include "tarndaq/DataAccess/DataFile.hh"

#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "art/Utilities/TypeName.h"
#include "cetlib/exception.h"
#include "tarndaq/ArtModules/RecordedTables.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"

#include <algorithm>
#include <set>
#include <sstream>

namespace tarn {
namespace data {

char const* const kFragmentsType = "std::vector<artdaq::Fragment>";
char const* const kCompressedType = "tarn::CompressedV172x";

namespace {

// Room reserved for the rows of a table read from a file: 2^12, as the
// decompression producer reserves (a 14-bit table grows past it).
constexpr std::size_t kTableBits = 12;

// holdsFragments compares type names character by character, so the stored name is put in
// canonical form here before it is tested.
ProductInfo infoOf(art::ProductDescription const& d) {
  return ProductInfo{art::canonicalTypeName(d.typeName), d.moduleLabel, d.instance, d.processName};
}

// The product of type T held in the EDProduct that the dictionary rebuilt.
template <class T>
T const& productAs(art::EDProduct const& p, std::string const& what) {
  // The pointer form of the cast gives null on a mismatch instead of throwing std::bad_cast, so
  // the error can name the event and product. The reference returned points into p, which must
  // outlive its use.
  auto const* w = dynamic_cast<art::Wrapper<T> const*>(&p);
  if (w == nullptr)
    throw cet::exception("WrongProductType")
        << what << ": the dictionary rebuilt a product of another type than " << art::typeName<T>();
  return *w->product();
}

}  // namespace

bool holdsFragments(std::string const& type) {
  return type == kFragmentsType || type == kCompressedType;
}

DataFile::DataFile(std::string const& path)
    : reader_(std::make_unique<art::DataFileReader>(path)) {}

// Members are initialized in the order the class declares them, reader_ before decompress_, so a
// data file that fails to open is reported before the table file is looked at.
DataFile::DataFile(std::string const& path, std::string const& tableFile)
    : reader_(std::make_unique<art::DataFileReader>(path)),
      decompress_(readCodeTable(tableFile, ".", kTableBits)) {}

// Defined here, where art::DataFileReader is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
DataFile::~DataFile() = default;

std::string const& DataFile::path() const {
  return reader_->path();
}

std::size_t DataFile::eventCount() const {
  return reader_->eventCount();
}

art::DataFileReader& DataFile::reader() {
  return *reader_;
}

std::vector<ProductInfo> DataFile::products() const {
  std::vector<ProductInfo> out;
  for (auto const& p : reader_->products()) out.push_back(infoOf(p.description));
  return out;
}

bool DataFile::nextEvent(EventRef& ev) {
  art::DataFileReader::IndexEntry e;
  while (reader_->nextIndexEntry(e)) {
    // Index entries of other types are passed over. When the index runs out, ev keeps whatever it
    // held before the call.
    if (e.type != art::DataFileReader::EntryType::Event) continue;
    ev = EventRef{e.id.run(), e.id.subRun(), e.id.event(), e.entry};
    return true;
  }
  return false;
}

std::vector<ProductInfo> DataFile::productsOf(EventRef const& ev) {
  std::vector<ProductInfo> out;
  // Ids for which the reader has no description are left out, so the list can be shorter than the
  // list of ids.
  for (std::int64_t id : reader_->productsOf(ev.entry))
    if (auto const* p = reader_->product(id)) out.push_back(infoOf(p->description));
  return out;
}

// The rank is the position in the process history, so a later process ranks higher. With the
// history {"DAQ", "RECO"}, "DAQ" gives 0, "RECO" gives 1 and a name not listed gives -1.
int DataFile::processRank(std::string const& process) const {
  auto const& h = reader_->processHistory();
  auto const it = std::find(h.begin(), h.end(), process);
  return it == h.end() ? -1 : static_cast<int>(it - h.begin());
}

std::string DataFile::where(EventRef const& ev) const {
  std::ostringstream os;
  os << "data file '" << path() << "', event " << ev.run << ":" << ev.subrun << ":" << ev.event;
  return os.str();
}

std::optional<std::int64_t> DataFile::findProduct(EventRef const& ev, std::string const& label,
                                                  std::string const& instance,
                                                  std::string const& process) {
  std::optional<std::int64_t> best;
  // Starts below the -1 that processRank gives an unlisted process, so that a product of such a
  // process is still found when nothing better matches.
  int bestRank = -2;
  for (std::int64_t id : reader_->productsOf(ev.entry)) {
    auto const* p = reader_->product(id);
    if (p == nullptr) continue;
    auto const& d = p->description;
    if (d.moduleLabel != label || d.instance != instance) continue;
    if (!process.empty() && d.processName != process) continue;
    int const rank = processRank(d.processName);
    // The strict comparison keeps the first id met when two have the same rank. With ranks 0, 1, 1
    // the second id is returned.
    if (rank > bestRank) {
      best = id;
      bestRank = rank;
    }
  }
  return best;
}

std::optional<ProductInfo> DataFile::product(EventRef const& ev, std::string const& label,
                                             std::string const& instance,
                                             std::string const& process) {
  auto const id = findProduct(ev, label, instance, process);
  if (!id) return std::nullopt;
  // The pointer needs no test here, because findProduct passes over ids without a description.
  // hasFragments and fragments() rely on the same rule.
  return infoOf(reader_->product(*id)->description);
}

bool DataFile::hasFragments(EventRef const& ev, std::string const& label,
                            std::string const& instance) {
  // An empty process name accepts every process, so the type tested is that of the latest
  // process's product. If that one holds no fragments the answer is false, even when an earlier
  // process stored some under the same label and instance.
  auto const id = findProduct(ev, label, instance, "");
  return id && holdsFragments(infoOf(reader_->product(*id)->description).type);
}

std::vector<artdaq::Fragment> DataFile::fragments(EventRef const& ev, std::string const& label,
                                                  std::string const& instance,
                                                  std::string const& process) {
  auto const id = findProduct(ev, label, instance, process);
  if (!id)
    throw cet::exception("ProductNotFound")
        << where(ev) << ": no product " << label << ":" << instance
        << (process.empty() ? "" : ":" + process) << " in this event";
  // The messages take the process from the product found, since the argument may be empty and
  // would not tell which process was chosen.
  ProductInfo const info = infoOf(reader_->product(*id)->description);
  std::string const what = where(ev) + ", product " + label + ":" + instance + ":" + info.process;
  // Tested before the bytes are read, so a product of an unsuitable type costs no read, and past
  // this point the type is one of the two handled below.
  if (!holdsFragments(info.type))
    throw cet::exception("WrongProductType")
        << what << " is a " << info.type << ", which holds no fragments (expected "
        << kFragmentsType << " or " << kCompressedType << ")";
  std::vector<unsigned char> const bytes = reader_->readProduct(ev.entry, *id);
  // This object owns the rebuilt data that productAs refers to. It has to live until the return
  // below has copied or decoded the fragments.
  auto const product =
      art::DictionaryRegistry::instance().read(info.type, bytes.data(), bytes.size());
  if (info.type == kFragmentsType) return productAs<std::vector<artdaq::Fragment>>(*product, what);
  return decompress_(*reader_, productAs<CompressedV172x>(*product, what), what);
}

std::optional<TriggerData> DataFile::trigger(EventRef const& ev, std::string const& label,
                                             std::string const& instance) {
  // fragments() throws when the product is absent, while here absence is an ordinary result, so it
  // is looked for first. A product that is present but empty gives nullopt as well.
  if (!findProduct(ev, label, instance, "")) return std::nullopt;
  std::vector<artdaq::Fragment> const frags = fragments(ev, label, instance);
  if (frags.empty()) return std::nullopt;
  if (frags.size() > 1)
    throw cet::exception("BadTriggerProduct")
        << where(ev) << ": the trigger product " << label << ":" << instance << " holds "
        << frags.size() << " fragments, where one trigger record per event is expected";
  return decodeTrigger(frags.front());
}

// Searches the product list of the whole file, not of one event, so a given event may still lack a
// product under the label returned. The set counts a label once even when several processes wrote
// it.
std::string DataFile::digitizerLabel(std::string const& instance) const {
  std::set<std::string> labels;
  for (auto const& p : products())
    if (p.instance == instance && holdsFragments(p.type)) labels.insert(p.label);
  // Comes before the count, so "daq" wins over other labels instead of making the choice
  // ambiguous.
  if (labels.count("daq")) return "daq";
  if (labels.size() == 1) return *labels.begin();
  if (labels.empty())
    throw cet::exception("ProductNotFound")
        << "data file '" << path() << "' holds no fragment product of instance '" << instance
        << "'";
  std::ostringstream os;
  // The separator is written only once the stream holds text, so labels "a" and "b" give "a, b".
  for (auto const& l : labels) os << (os.tellp() > 0 ? ", " : "") << l;
  throw cet::exception("AmbiguousProduct")
      << "data file '" << path() << "' holds fragment products of instance '" << instance
      << "' under several labels (" << os.str() << "): name one";
}

}  // namespace data
}  // namespace tarn
