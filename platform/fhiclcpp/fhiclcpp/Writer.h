// Writing configuration trees back as configuration text that the parser
// reads again to an equal tree: compact (one line) or indented (one
// definition per line). Callers pass a table.
#ifndef fhiclcpp_Writer_h
#define fhiclcpp_Writer_h

#include "fhiclcpp/Value.h"

#include <string>

namespace fhicl::detail {

// The members of `table` as "a:1 b:\"x\" c:[1,2] d:{e:true}", no outer braces.
std::string writeCompact(Value const& table);

// The members of `table`, one definition per line, nested tables and
// sequences of tables indented by two spaces per level.
std::string writeIndented(Value const& table);

// s in double quotes, with \" \\ \n \t \r escaped.
std::string quote(std::string const& s);

}  // namespace fhicl::detail

#endif
