// cet::exception: the error type of the whole system. It carries a category
// (a short fixed word such as "FileOpenError") and a message that callers
// build by streaming into the exception:
//
//   throw cet::exception("FileOpenError") << "Unable to open file " << name;
//
// Streaming into a derived exception keeps its derived type.
#ifndef cetlib_exception_h
#define cetlib_exception_h

#include <exception>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace cet {

class exception : public std::exception {
 public:
  explicit exception(std::string category);
  exception(std::string category, std::string const& message);

  // The category given at construction.
  std::string const& category() const noexcept { return category_; }
  // The message streamed in so far, without the category.
  std::string explain_self() const { return message_; }
  // "<category>: <message>"; valid while the exception lives and is not appended to.
  char const* what() const noexcept override { return what_.c_str(); }

  // Appends the text form of t to the message.
  template <class T>
  void append(T const& t) {
    std::ostringstream os;
    os << t;
    message_ += os.str();
    refresh();
  }
  void append(std::ostream& (*manip)(std::ostream&)) {
    std::ostringstream os;
    os << manip;
    message_ += os.str();
    refresh();
  }

 private:
  void refresh();

  std::string category_;
  std::string message_;
  std::string what_;
};

// Streams into any cet::exception (or derived) object, lvalue or temporary,
// returning it with its own type so that `throw X("cat") << ...` throws an X.
template <class E, class T, class = std::enable_if_t<std::is_base_of_v<exception, std::decay_t<E>>>>
E&& operator<<(E&& e, T const& t) {
  e.append(t);
  return std::forward<E>(e);
}

template <class E, class = std::enable_if_t<std::is_base_of_v<exception, std::decay_t<E>>>>
E&& operator<<(E&& e, std::ostream& (*manip)(std::ostream&)) {
  e.append(manip);
  return std::forward<E>(e);
}

}  // namespace cet

#endif
