/*
 * The constructor checks the settings table, then uses a temporary reader to settle on one product
 * of the file, and keeps only the path, the two IDs, the kind and the skip flag. Each startRun()
 * opens a new reader and confirms that the stored product ID still fits. next() then walks that
 * reader's index, with findFragment() doing the per-event lookup for both the search at
 * construction and the playback. Since reader_ holds the position in the file, events come out in
 * index order and a run restarts only through startRun().
 */
#include "tarndaq/Generators/PlaybackGenerator.hh"

#include "tarndaq/Generators/SimSettings.hh"

#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "art/Utilities/TypeName.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;
using Reader = art::DataFileReader;

// checkKeys() refuses a table holding any other key, so a new setting must be added here as well
// as in readKeys().
constexpr char const* playback_keys[] = {"generator_type", "fileName", "fragment_id", "label",
                                         "instance",       "process",  "on_missing"};
// The refusal text in readKeys() spells this list out again, so the two must change together.
constexpr char const* board_kinds[] = {"V1720", "V1724", "V1495", "V1190"};

bool isBoardKind(std::string const& s) {
  return std::any_of(std::begin(board_kinds), std::end(board_kinds),
                     [&](char const* k) { return s == k; });
}

// Being noreturn, it lets callers carry on after a failed check without a return value of their
// own. The key passed should be one the table has, which is why a missing key is reported through
// "generator_type".
[[noreturn]] void refuse(fhicl::ParameterSet const& pset, std::string const& key,
                         std::string const& why) {
  throw cet::exception("Configuration")
      << "fragment_generator (Playback): " << entryText(pset, key) << ' ' << why;
}

// A misspelled optional key would otherwise go unnoticed and its default apply: "on_mising: error"
// would quietly skip events.
void checkKeys(fhicl::ParameterSet const& pset) {
  for (std::string const& key : pset.get_names())
    if (std::none_of(std::begin(playback_keys), std::end(playback_keys),
                     [&](char const* k) { return key == k; }))
      refuse(pset, key, "is not a setting of the playback");
}

// The fragment with ID id in the event's product, or nullopt; why says what
// was missing.
std::optional<artdaq::Fragment> findFragment(Reader& r, Reader::IndexEntry const& e,
                                             std::int64_t product,
                                             artdaq::Fragment::fragment_id_t id, char const** why) {
  // Looking at the event's product list first turns an absent product into a reason for the
  // caller, before any read is tried.
  std::vector<std::int64_t> const ids = r.productsOf(e.entry);
  if (std::find(ids.begin(), ids.end(), product) == ids.end()) {
    *why = "has no such product";
    return std::nullopt;
  }
  // The event's whole product is read and decoded even though one fragment is wanted, so the cost
  // grows with all the boards in it.
  std::vector<unsigned char> const bytes = r.readProduct(e.entry, product);
  std::unique_ptr<art::EDProduct> p = art::DictionaryRegistry::instance().read(
      art::typeName<Fragments>(), bytes.data(), bytes.size());
  // w points into the object p owns, so p has to stay alive until the loop below is done.
  auto const* w = dynamic_cast<art::Wrapper<Fragments> const*>(p.get());
  if (w == nullptr)
    throw cet::exception("LogicError")
        << "the dictionary of " << art::typeName<Fragments>() << " made a product of another type";
  // The fragment is returned as a copy, because the decoded product dies with this call. If an ID
  // occurs twice, the first one wins.
  for (artdaq::Fragment const& f : *w->product())
    if (f.fragmentID() == id) return f;
  *why = "has no fragment of that ID";
  return std::nullopt;
}

// Plain values rather than a pointer to the product, so that a choice outlives the reader it was
// made with. The instance ends up as the generator's kind.
struct Choice {
  std::int64_t product = -1;
  std::string instance;
};

// The products of the file matching label, instance (when given) and process
// (when given).
std::vector<Reader::Product const*> candidates(Reader const& r, std::string const& label,
                                               std::string const& instance,
                                               std::string const& process) {
  // The pointers refer to the reader's own product entries and are good only while that reader
  // lives.
  std::vector<Reader::Product const*> out;
  for (Reader::Product const& p : r.products()) {
    art::ProductDescription const& d = p.description;
    // An empty instance or process matches everything, while the label must always be equal.
    if (d.typeName == art::typeName<Fragments>() && d.moduleLabel == label &&
        (instance.empty() || d.instance == instance) &&
        (process.empty() || d.processName == process))
      out.push_back(&p);
  }
  return out;
}

// The first product, in file order of the events, that holds fragment ID id.
std::optional<Choice> productHolding(Reader& r, std::vector<Reader::Product const*> const& cands,
                                     artdaq::Fragment::fragment_id_t id) {
  // This moves the reader's index position forward, so the reader cannot then be used to play from
  // the start. An ID that is nowhere in the file costs a read of every candidate product in every
  // event.
  for (Reader::IndexEntry e; r.nextIndexEntry(e);) {
    if (e.type != Reader::EntryType::Event) continue;
    for (Reader::Product const* p : cands) {
      // The reason is required by findFragment() but dropped here, since a miss only means trying
      // the next candidate.
      char const* why = nullptr;
      if (findFragment(r, e, p->id, id, &why)) return Choice{p->id, p->description.instance};
    }
  }
  return std::nullopt;
}

// The keys of the table, checked.
struct PlaybackKeys {
  std::string file;
  artdaq::Fragment::fragment_id_t id = 0;
  std::string label, instance, process;  // instance, process: "" when not given
  bool skip_missing = true;
};

PlaybackKeys readKeys(fhicl::ParameterSet const& pset) {
  checkKeys(pset);
  for (char const* key : {"fileName", "fragment_id"})
    if (!pset.has_key(key)) refuse(pset, "generator_type", std::string("needs \"") + key + "\"");
  PlaybackKeys k;
  k.file = pset.get<std::string>("fileName");
  // Read as 64 bits so that the range check sees the full value: 65536 is refused here, whereas
  // narrowing it to 16 bits first would turn it into board 0.
  auto const id = pset.get<uint64_t>("fragment_id");
  if (id > 0xFFFF) refuse(pset, "fragment_id", "is out of range (0 to 65535)");
  k.id = static_cast<artdaq::Fragment::fragment_id_t>(id);
  k.label = pset.get<std::string>("label", "daq");
  k.instance = pset.get<std::string>("instance", "");
  k.process = pset.get<std::string>("process", "");
  // Tests for the key's presence, not for an empty value: leaving instance out asks for a search,
  // but an explicit empty string is refused.
  if (pset.has_key("instance") && !isBoardKind(k.instance))
    refuse(pset, "instance", "is not a board kind (V1720, V1724, V1495, V1190)");
  auto const on_missing = pset.get<std::string>("on_missing", "skip");
  if (on_missing != "skip" && on_missing != "error")
    refuse(pset, "on_missing", "must be \"skip\" or \"error\"");
  k.skip_missing = on_missing == "skip";
  return k;
}

// The product of the file the keys name: the one of the given instance, or
// the first holding the fragment ID; from one process only.
Choice chooseProduct(fhicl::ParameterSet const& pset, PlaybackKeys const& k) {
  // Declared outside the try block because the candidates found below point into it.
  std::unique_ptr<Reader> r;
  try {
    r = std::make_unique<Reader>(k.file);
  } catch (cet::exception const& e) {
    refuse(pset, "fileName", "cannot be read: " + e.explain_self());
  }
  std::vector<Reader::Product const*> const cands = candidates(*r, k.label, k.instance, k.process);
  std::string const wanted = art::typeName<Fragments>() + " '" + k.label + ":" +
                             (k.instance.empty() ? "*" : k.instance) + ":" +
                             (k.process.empty() ? "*" : k.process) + "'";
  if (cands.empty()) refuse(pset, "fileName", "holds no product " + wanted);
  // With a given instance all candidates share it, so the first one stands for them until the
  // process check below.
  Choice c{cands.front()->id, cands.front()->description.instance};
  if (k.instance.empty()) {
    std::optional<Choice> found = productHolding(*r, cands, k.id);
    if (!found)
      refuse(pset, "fragment_id", "is in no event of '" + k.file + "' in a product " + wanted);
    c = *found;
  }
  // Type, label and instance are now fixed, so more than one match means several processes.
  // Products V1720 and V1495 of one process count 1 each; V1720 from both DAQ and REDO counts 2
  // and is refused.
  auto const same = std::count_if(cands.begin(), cands.end(), [&](Reader::Product const* p) {
    return p->description.instance == c.instance;
  });
  if (same > 1)
    refuse(pset, "fileName",
           "holds the product " + wanted + " of more than one process: set \"process\"");
  // Matters only for an instance found by the search, as readKeys() has already checked a given
  // one.
  if (!isBoardKind(c.instance))
    refuse(pset, "fragment_id",
           "is found in product instance \"" + c.instance + "\", which is not a board kind");
  return c;
}

}  // namespace

PlaybackGenerator::~PlaybackGenerator() = default;

PlaybackGenerator::PlaybackGenerator(fhicl::ParameterSet const& pset) {
  try {
    PlaybackKeys const k = readKeys(pset);
    Choice const c = chooseProduct(pset, k);
    file_ = k.file;
    fragment_id_ = k.id;
    skip_missing_ = k.skip_missing;
    product_id_ = c.product;
    kind_ = c.instance;
  } catch (cet::exception const& e) {
    // Errors from refuse() already name the key and pass unchanged; other cet exceptions, such as
    // a value of the wrong type, are given the Configuration category that callers are promised.
    if (e.category() == "Configuration") throw;
    throw cet::exception("Configuration") << "fragment_generator (Playback): " << e.what();
  }
}

// The run number is unused: every run plays the same file. The new reader is checked before it
// replaces reader_, so a throw leaves the earlier reader and count as they were.
void PlaybackGenerator::startRun(std::uint32_t) {
  auto r = std::make_unique<Reader>(file_);
  Reader::Product const* p = r->product(product_id_);
  if (p == nullptr || p->description.typeName != art::typeName<Fragments>() ||
      p->description.instance != kind_)
    throw cet::exception("FileOpenError")
        << "playback: data file '" << file_ << "' changed: its product " << product_id_
        << " is no longer the " << kind_ << " fragments";
  reader_ = std::move(r);
  skipped_ = 0;
}

std::optional<artdaq::Fragment> PlaybackGenerator::next() {
  if (!reader_)
    throw cet::exception("Generator")
        << "playback of '" << file_ << "': next() called before startRun()";
  // The index entry is consumed before the lookup, so after a "Playback" exception a further call
  // goes on with the following event.
  for (Reader::IndexEntry e; reader_->nextIndexEntry(e);) {
    if (e.type != Reader::EntryType::Event) continue;
    char const* why = nullptr;
    std::optional<artdaq::Fragment> f = findFragment(*reader_, e, product_id_, fragment_id_, &why);
    if (f) return f;
    // Returns only when events may be skipped, and the loop then tries the next entry; otherwise
    // it throws out of next().
    missing(e, why);
  }
  return std::nullopt;
}

void PlaybackGenerator::missing(Reader::IndexEntry const& e, char const* why) {
  std::ostringstream what;
  what << "playback of '" << file_ << "': event " << e.id.event() << " of run " << e.id.run() << " "
       << why << " (" << kind_ << " fragment ID " << fragment_id_ << ")";
  if (!skip_missing_) throw cet::exception("Playback") << what.str();
  // Counts skipped events only; with on_missing "error" the throw above comes first.
  ++skipped_;
  mf::LogWarning("Playback") << what.str() << "; event passed over";
}

}  // namespace tarn
