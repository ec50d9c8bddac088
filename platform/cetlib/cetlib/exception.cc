/*
 * Rebuilds the full text after every change, so that what() can return a pointer to a stored
 * string.
 */
#include "cetlib/exception.h"

namespace cet {

exception::exception(std::string category) : category_(std::move(category)) {
  refresh();
}

exception::exception(std::string category, std::string const& message)
    : category_(std::move(category)), message_(message) {
  refresh();
}

void exception::refresh() {
  what_ = category_ + ": " + message_;
}

}  // namespace cet
