// The activity registry's signals call their callbacks first in, first out,
// whichever way they were registered.
#include "art/Framework/Services/Registry/ActivityRegistry.h"
#include "art/Framework/Principal/Run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Appends to a list shared by several watchers, so the order of the entries shows the order of
// calls across objects.
struct Watcher {
  std::vector<std::string>* calls;
  std::string name;
  void preBeginRun(art::Run const& r) { calls->push_back(name + " " + std::to_string(r.run())); }
  void postEndJob() const { calls->push_back(name + " end"); }
};

// Mixes four ways of registering on one signal: the watch function, a sigc slot, a lambda and an
// object with a member function.
TEST(ActivityRegistry, CallbacksRunInRegistrationOrder) {
  std::vector<std::string> calls;
  art::ActivityRegistry reg;
  Watcher a{&calls, "a"}, b{&calls, "b"}, c{&calls, "c"};
  reg.watchPreBeginRun(&a, &Watcher::preBeginRun);
  reg.sPreBeginRun.connect(sigc::mem_fun(b, &Watcher::preBeginRun));
  reg.sPreBeginRun.watch(
      [&calls](art::Run const& r) { calls.push_back("lambda " + std::to_string(r.run())); });
  reg.sPreBeginRun.watch(&c, &Watcher::preBeginRun);
  // Covers registration through a pointer to const with a const member function.
  Watcher const& constA = a;
  reg.watchPostEndJob(&constA, &Watcher::postEndJob);

  art::RunPrincipal const rp(art::RunID(7));
  reg.sPreBeginRun.invoke(art::Run(rp));
  reg.sPostEndJob.invoke();
  // One entry per callback, in registration order, each with run number 7; "a end" comes last
  // because its signal is invoked second.
  EXPECT_EQ(calls, (std::vector<std::string>{"a 7", "b 7", "lambda 7", "c 7", "a end"}));
}

}  // namespace
