// art::ProducerBase: the part of producers and filters that declares
// products: produces<T>(instance) in the module's constructor.
#ifndef art_Framework_Core_ProducerBase_h
#define art_Framework_Core_ProducerBase_h

#include "art/Framework/Core/ModuleBase.h"
#include "art/Framework/Core/ProductDeclarations.h"
#include "art/Utilities/TypeName.h"

#include <string>

namespace art {

class ProducerBase : public ModuleBase {
 public:
  // The products declared so far.
  ProductDeclarations const& productDeclarations() const { return declared_; }

 protected:
  ProducerBase() = default;

  // Declares that the module puts products of type T with this instance name
  // into events. Call only from the constructor. Throws cet::exception
  // "Configuration" on a second declaration of the same type and instance.
  template <class T>
  void produces(std::string const& instance = "") {
    declared_.declare(ProductDescription{typeName<T>(), moduleLabel(), instance, processName()});
  }

 private:
  ProductDeclarations declared_;
};

}  // namespace art

#endif
