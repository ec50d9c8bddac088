// art::ProductDeclarations: the products a module (or source) has declared
// with produces<T>(instance). Only declared products may be put; output
// modules learn from the declarations which types they will have to write.
#ifndef art_Framework_Core_ProductDeclarations_h
#define art_Framework_Core_ProductDeclarations_h

#include "art/Persistency/Provenance/ProductDescription.h"

#include <string>
#include <vector>

namespace art {

class ProductDeclarations {
 public:
  // Declares a product; throws cet::exception "Configuration" when the same
  // type, module label, instance and process is declared twice, or the instance name
  // holds a ':' (reserved for input tags).
  void declare(ProductDescription const& d);
  // The declaration of (type, instance), or null.
  ProductDescription const* find(std::string const& typeName, std::string const& instance) const;
  std::vector<ProductDescription> const& products() const { return products_; }

 private:
  std::vector<ProductDescription> products_;
};

}  // namespace art

#endif
