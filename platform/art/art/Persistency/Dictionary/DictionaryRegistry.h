// The persistence dictionaries: per friendly type name (art/Utilities/TypeName.h),
// the functions that turn a product of that type into bytes and back. Output
// modules write only products whose type has a dictionary; inputs rebuild
// products from bytes through them.
//
// The framework registers the dictionary of std::vector<artdaq::Fragment>
// itself. Other dictionaries live in dictionary libraries "lib<X>_dict.so",
// which register their types when loaded (through a static
// art::DictionaryRegistrar<T>), and are found through capability maps
// "lib<X>_map.so" in the plug-in search path (art/Utilities/PluginPath.h):
// each map exports
//   extern "C" void SEAL_CAPABILITIES(const char**& names, int& n);
// listing "LCGReflex/<type name>" for every type whose dictionary is in the
// map's dictionary library beside it. A type missing from the registry is
// looked up in the maps, and its dictionary library is loaded, on first use.
//
// A dictionary library defines, for each type T:
//   void writeT(T const& obj, art::ByteWriter& out);       // obj to bytes
//   std::unique_ptr<T> readT(art::ByteReader& in);         // bytes to a new T
//   static art::DictionaryRegistrar<T> const reg(&writeT, &readT);
// The read function must reject bytes that do not form a T by throwing
// (ByteReader does this for short input); it must not read out of bounds.
#ifndef art_Persistency_Dictionary_DictionaryRegistry_h
#define art_Persistency_Dictionary_DictionaryRegistry_h

#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/ByteStream.h"
#include "art/Utilities/TypeName.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace art {

class CapabilityMaps;

struct Dictionary {
  std::string typeName;
  // Appends the bytes of the product wrapped in the EDProduct (which must be
  // a Wrapper of this type).
  std::function<void(EDProduct const&, ByteWriter&)> write;
  // Rebuilds a product from bytes; the whole input must be consumed.
  std::function<std::unique_ptr<EDProduct>(ByteReader&)> read;
};

class DictionaryRegistry {
 public:
  // The one registry of the process.
  static DictionaryRegistry& instance();

  // Adds a dictionary. A second dictionary for a registered name is ignored
  // (the first one loaded wins, as with shared libraries).
  void add(Dictionary d);

  // The dictionary of a type (any spelling that canonicalTypeName maps to the
  // same name), loading its dictionary library through the capability maps
  // if needed; null when no map names the type. Throws cet::exception
  // "DictionaryLoadError" when a named library cannot be loaded or does not
  // register the type.
  Dictionary const* find(std::string const& typeName);

  // As find, but throws cet::exception "DictionaryNotFound" naming the type
  // and the directories searched for capability maps when there is none.
  Dictionary const& get(std::string const& typeName);

  // The bytes of a product of the named type.
  std::vector<unsigned char> write(std::string const& typeName, EDProduct const& product);
  // A product of the named type rebuilt from bytes; throws
  // "DictionaryReadError" when the bytes do not form one exactly.
  std::unique_ptr<EDProduct> read(std::string const& typeName, unsigned char const* data,
                                  std::size_t size);

  // Names of the dictionaries registered so far (sorted).
  std::vector<std::string> registeredTypes() const;

 private:
  DictionaryRegistry();
  ~DictionaryRegistry();
  CapabilityMaps& maps();

  mutable std::recursive_mutex mutex_;
  std::map<std::string, Dictionary> dicts_;
  std::unique_ptr<CapabilityMaps> maps_;
};

// Registers the dictionary of T when constructed; meant as a static object of
// a dictionary library (or of the framework).
template <class T>
class DictionaryRegistrar {
 public:
  using WriteFn = void (*)(T const&, ByteWriter&);
  using ReadFn = std::unique_ptr<T> (*)(ByteReader&);

  DictionaryRegistrar(WriteFn write, ReadFn read) {
    Dictionary d;
    d.typeName = typeName<T>();
    d.write = [write, name = d.typeName](EDProduct const& p, ByteWriter& out) {
      auto const* w = dynamic_cast<Wrapper<T> const*>(&p);
      if (w == nullptr)
        throw cet::exception("LogicError")
            << "dictionary of " << name << " asked to write a product of another type";
      write(*w->product(), out);
    };
    d.read = [read](ByteReader& in) -> std::unique_ptr<EDProduct> {
      return std::make_unique<Wrapper<T>>(read(in));
    };
    DictionaryRegistry::instance().add(std::move(d));
  }
};

}  // namespace art

#endif
