#include "art/Framework/Core/ProductDeclarations.h"

#include "art/Utilities/TypeName.h"

#include "cetlib/exception.h"

namespace art {

void ProductDeclarations::declare(ProductDescription const& given) {
  ProductDescription d = given;
  d.typeName = canonicalTypeName(d.typeName);
  if (d.instance.find(':') != std::string::npos)
    throw cet::exception("Configuration")
        << "module '" << d.moduleLabel << "' declares a product of type " << d.typeName
        << " with instance name '" << d.instance << "', which holds a ':'";
  // A source passes on products of several modules and processes: only the
  // same type, label, instance and process is a second declaration.
  for (auto const& p : products_)
    if (p == d)
      throw cet::exception("Configuration")
          << "module '" << d.moduleLabel << "' declares the product " << d.typeName
          << " with instance name '" << d.instance << "' twice";
  products_.push_back(std::move(d));
}

ProductDescription const* ProductDeclarations::find(std::string const& typeName,
                                                    std::string const& instance) const {
  for (auto const& d : products_)
    if (d.typeName == typeName && d.instance == instance) return &d;
  return nullptr;
}

}  // namespace art
