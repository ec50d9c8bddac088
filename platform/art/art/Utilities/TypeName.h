// Friendly type names: the names under which products are found in events,
// listed in capability maps and stored in data files. They are the C++ names
// as written in code, without default template arguments:
// "std::vector<artdaq::Fragment>", "tarn::CompressedV172x", "std::string",
// "std::vector<std::vector<unsigned long>>".
#ifndef art_Utilities_TypeName_h
#define art_Utilities_TypeName_h

#include <string>
#include <typeinfo>

namespace art {

// The canonical form of a C++ type name written by hand or by the demangler:
// whitespace normalised ("unsigned long" keeps its one space, none around
// "<", ">", ",", "::", "*" and "&" except one after each ","), default
// allocators, comparators and character traits of the standard containers
// and strings dropped, std::__cxx11:: shortened to std::. Names that differ
// only in these ways have the same canonical form.
std::string canonicalTypeName(std::string const& name);

// The friendly name of a type, from its type_info.
std::string friendlyTypeName(std::type_info const& t);

// The friendly name of T, computed once per type.
template <class T>
std::string const& typeName() {
  static std::string const name = friendlyTypeName(typeid(T));
  return name;
}

}  // namespace art

#endif
