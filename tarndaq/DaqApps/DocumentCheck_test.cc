/*
 * Checks that unread keys pass with a warning by default, stop a strict init with a helpful
 * message, and leave a fully read document alone.
 */
#include "tarndaq/DaqApps/DocumentCheck.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A board reader's document as its settings code reads it: some keys read,
// the generator table read as a table, the art table left to its own job.
fhicl::ParameterSet readLikeAReader(std::string const& text) {
  // Each get marks its key as read. reader_credits is asked for even where the document lacks it,
  // which lets the check suggest it for reader_credit.
  auto pset = fhicl::ParameterSet::make(text);
  pset.get<int>("reader_credits", 32);
  pset.get<fhicl::ParameterSet>("fragment_generator").get<int>("fragment_id");
  pset.get<fhicl::ParameterSet>("art", {});
  return pset;
}

TEST(DocumentCheck, MisspeltKeysAreErrorsOnlyWhenStrict) {
  // Two misspelt keys, one at the top level and one nested, beside an art table whose contents
  // nobody reads here.
  std::string const doc =
      "reader_credit: 4 fragment_generator: { fragment_id: 1 fragmentid: 2 } "
      "art: { physics: {} }";
  EXPECT_NO_THROW(tarn::checkDocumentRead(readLikeAReader(doc), "boardreader rank 1"));
  try {
    tarn::checkDocumentRead(readLikeAReader(doc + " strict_config: true"), "boardreader rank 1");
    FAIL() << "unread keys must stop a strict init";
  } catch (cet::exception const& e) {
    std::string const what = e.what();
    EXPECT_NE(what.find("strict_config: true"), std::string::npos) << what;
    EXPECT_NE(what.find("boardreader rank 1: key 'reader_credit' is not used; did you mean "
                        "'reader_credits'?"),
              std::string::npos)
        << what;
    EXPECT_NE(what.find("key 'fragment_generator.fragmentid' is not used; did you mean "
                        "'fragment_generator.fragment_id'?"),
              std::string::npos)
        << what;
    // Searches the whole message, so any wording that contains these three letters would fail the
    // test too.
    EXPECT_EQ(what.find("art"), std::string::npos) << "the art job checks its own table";
  }
  // Strict mode with nothing misspelt must pass, which also shows that strict_config is not
  // reported as unread.
  EXPECT_NO_THROW(tarn::checkDocumentRead(
      readLikeAReader("fragment_generator: { fragment_id: 1 } strict_config: true"), "r"));
}

}  // namespace
