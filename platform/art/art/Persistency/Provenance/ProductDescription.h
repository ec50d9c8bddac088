// art::ProductDescription: what identifies a product in an event: its type
// (friendly type name, see art/Utilities/TypeName.h), the label of the module
// (or source) that made it, its instance name and the process that made it.
#ifndef art_Persistency_Provenance_ProductDescription_h
#define art_Persistency_Provenance_ProductDescription_h

#include <iosfwd>
#include <string>
#include <tuple>

namespace art {

struct ProductDescription {
  std::string typeName;
  std::string moduleLabel;
  std::string instance;
  std::string processName;

  // "<type> 'label:instance:process'", for messages.
  std::string displayName() const;

  friend bool operator==(ProductDescription const& a, ProductDescription const& b) {
    return std::tie(a.typeName, a.moduleLabel, a.instance, a.processName) ==
           std::tie(b.typeName, b.moduleLabel, b.instance, b.processName);
  }
  friend bool operator!=(ProductDescription const& a, ProductDescription const& b) {
    return !(a == b);
  }
  friend bool operator<(ProductDescription const& a, ProductDescription const& b) {
    return std::tie(a.typeName, a.moduleLabel, a.instance, a.processName) <
           std::tie(b.typeName, b.moduleLabel, b.instance, b.processName);
  }
};

std::ostream& operator<<(std::ostream& os, ProductDescription const& d);

}  // namespace art

#endif
