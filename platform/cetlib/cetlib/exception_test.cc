/*
 * Checks the text built by streaming and the type that is thrown afterwards.
 */
#include "cetlib/exception.h"

#include <gtest/gtest.h>

namespace {

struct derived : cet::exception {
  derived() : cet::exception("Derived") {}
};

TEST(CetException, CategoryAndStreamedMessage) {
  try {
    throw cet::exception("FileOpenError") << "Unable to open file "
                                          << "x.txt" << ' ' << 42;
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "FileOpenError");
    EXPECT_EQ(e.explain_self(), "Unable to open file x.txt 42");
    EXPECT_STREQ(e.what(), "FileOpenError: Unable to open file x.txt 42");
  }
}

TEST(CetException, StreamingKeepsDerivedType) {
  // A throw copies the static type of its operand, so an operator<< returning the base class would
  // lose derived here.
  EXPECT_THROW(throw derived() << "kept", derived);
}

}  // namespace
