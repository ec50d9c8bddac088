// Products in events: lookups by label and instance, the most recent
// process winning, lazy products made once and only on demand, puts checked
// against the declarations, and invalid handles.
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Core/ProductDeclarations.h"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

art::ModuleDescription const md{"reader", "Reader", art::ModuleType::PRODUCER, "NOW"};

// The process history runs from oldest to newest, and NOW has no products yet. The long shares
// label, instance and process with the first int, so only the type tells them apart.
std::unique_ptr<art::EventPrincipal> makeEvent() {
  auto ep = std::make_unique<art::EventPrincipal>(art::EventID(1, 2, 3),
                                                  std::vector<std::string>{"OLD", "MID", "NOW"});
  ep->put(std::make_unique<int>(10), "daq", "V1720", "OLD");
  ep->put(std::make_unique<int>(20), "daq", "V1720", "MID");
  ep->put(std::make_unique<int>(30), "daq", "V1724", "OLD");
  ep->put(std::make_unique<long>(40), "daq", "V1720", "OLD");
  return ep;
}

TEST(Event, GetByLabelFindsTheMostRecentProcessUnlessOneIsNamed) {
  auto ep = makeEvent();
  art::Event const e(*ep, md, nullptr);
  struct Case {
    art::InputTag tag;
    bool found;
    int value;
  };
  // Without a process the newest match wins: V1720 exists in OLD (10) and MID (20), giving 20,
  // while V1724 falls back to OLD and gives 30. A named process is strict, so asking for NOW finds
  // nothing although older processes have the product.
  Case const cases[] = {{{"daq", "V1720"}, true, 20},        {{"daq", "V1720", "OLD"}, true, 10},
                        {{"daq", "V1724"}, true, 30},        {{"daq", "V1495"}, false, 0},
                        {{"daq", "V1720", "NOW"}, false, 0}, {{"other", "V1720"}, false, 0}};
  for (auto const& c : cases) {
    art::Handle<int> h;
    EXPECT_EQ(e.getByLabel(c.tag, h), c.found) << c.tag;
    EXPECT_EQ(h.isValid(), c.found) << c.tag;
    if (c.found) {
      EXPECT_EQ(*h, c.value) << c.tag;
      EXPECT_EQ(h.provenance()->moduleLabel, "daq");
    }
  }
  // Same label and instance as the ints, yet the int from the newer MID must not hide this long
  // from OLD.
  art::Handle<long> l;
  ASSERT_TRUE(e.getByLabel("daq", "V1720", l));
  EXPECT_EQ(*l, 40);
}

TEST(Event, InvalidHandlesThrowProductNotFoundNamingWhatWasAskedFor) {
  auto ep = makeEvent();
  art::Event const e(*ep, md, nullptr);
  art::Handle<int> h;
  // A handle that was never used in a lookup has not failed, but dereferencing it still throws.
  EXPECT_FALSE(h.failedToGet());
  EXPECT_THROW(*h, cet::exception);
  EXPECT_FALSE(e.getByLabel("daq", "V1495", h));
  EXPECT_TRUE(h.failedToGet());
  try {
    h.product();
    FAIL() << "invalid handle dereferenced";
  } catch (cet::exception const& ex) {
    EXPECT_EQ(ex.category(), "ProductNotFound");
    // The failed lookup leaves its details in the handle, so the later exception can name the
    // type, label, instance and event.
    for (char const* part : {"'int'", "'daq'", "'V1495'", "event: 3"})
      EXPECT_NE(ex.explain_self().find(part), std::string::npos) << part << " in " << ex.what();
  }
  // Unlike getByLabel, getValidHandle throws at the lookup itself instead of returning false.
  EXPECT_THROW(e.getValidHandle<int>("daq:V1495"), cet::exception);
  EXPECT_EQ(*e.getValidHandle<int>("daq:V1724"), 30);
}

TEST(Event, LazyProductsAreMadeOnceAndOnlyWhenAskedFor) {
  art::EventPrincipal ep(art::EventID(1, 1, 1), {"NOW"});
  int calls = 0;
  art::ProductDescription const d{"int", "src", "lazy", "NOW"};
  ep.putLazy(d, [&calls]() {
    ++calls;
    return std::make_unique<art::Wrapper<int>>(std::make_unique<int>(7));
  });
  art::ProductDescription const wrong{"int", "src", "wrong", "NOW"};
  // Described as an int but made as a long. Registration accepts this, since the mismatch can only
  // show once the maker runs, in the last check below.
  ep.putLazy(wrong, [] { return std::make_unique<art::Wrapper<long>>(std::make_unique<long>(1)); });
  art::Event const e(ep, md, nullptr);
  // Listing the descriptions must not make the products.
  EXPECT_EQ(ep.descriptions().size(), 2u);
  EXPECT_FALSE(ep.isMade(d));
  art::Handle<long> other;
  // A request for another type under the same label and instance must fail without running the
  // maker.
  EXPECT_FALSE(e.getByLabel("src", "lazy", other));
  EXPECT_EQ(calls, 0);
  art::Handle<int> h;
  ASSERT_TRUE(e.getByLabel("src", "lazy", h));
  // The repeated lookup must reuse the first result, which the call count of 1 confirms.
  ASSERT_TRUE(e.getByLabel("src", "lazy", h));
  EXPECT_EQ(*h, 7);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ep.isMade(d));
  EXPECT_THROW(e.getByLabel("src", "wrong", h), cet::exception);
}

TEST(Event, PutsMustBeDeclaredAndHappenOnceAndBecomeVisibleOnCommit) {
  art::EventPrincipal ep(art::EventID(1, 1, 5), {"NOW"});
  art::ProductDeclarations decl;
  decl.declare({art::typeName<int>(), "reader", "a", "NOW"});
  decl.declare({art::typeName<int>(), "reader", "n", "NOW"});
  // The same type and instance cannot be declared twice. The next line is refused for its colon,
  // the character that separates the fields of an input tag.
  EXPECT_THROW(decl.declare({art::typeName<int>(), "reader", "a", "NOW"}), cet::exception);
  EXPECT_THROW(decl.declare({art::typeName<int>(), "reader", "x:y", "NOW"}), cet::exception);
  art::Event e(ep, md, &decl);
  e.put(std::make_unique<int>(1), "a");
  art::Handle<int> h;
  EXPECT_FALSE(e.getByLabel("reader", "a", h));  // not before the module is done
  struct Case {
    char const* what;
    std::function<void()> put;
  };
  // The second put of "a" fails although the first is not committed yet, so pending puts count as
  // well. The null case uses the declared instance "n", leaving the null pointer as the only
  // reason to refuse it.
  Case const bad[] = {{"twice", [&] { e.put(std::make_unique<int>(2), "a"); }},
                      {"undeclared instance", [&] { e.put(std::make_unique<int>(2), "b"); }},
                      {"undeclared type", [&] { e.put(std::make_unique<long>(2), "a"); }},
                      {"null", [&] { e.put(std::unique_ptr<int>(), "n"); }}};
  for (auto const& c : bad) {
    try {
      c.put();
      ADD_FAILURE() << c.what << " accepted";
    } catch (cet::exception const& ex) {
      EXPECT_EQ(ex.category(), "ProductPutFailure") << c.what;
    }
  }
  // Makes the pending put visible under the module label "reader". Instance "n" was declared but
  // never filled, and commit must still succeed.
  e.commit();
  ASSERT_TRUE(e.getByLabel("reader", "a", h));
  EXPECT_EQ(*h, 1);
  // An event created without declarations accepts no puts, even for an instance declared
  // elsewhere.
  art::Event readOnly(ep, md, nullptr);
  EXPECT_THROW(readOnly.put(std::make_unique<int>(3), "a"), cet::exception);
}

}  // namespace
