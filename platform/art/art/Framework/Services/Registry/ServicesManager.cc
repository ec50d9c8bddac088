/*
 * Turns the services table into a list of makers, then builds each service once, either in
 * configuration order or earlier when a lookup by type asks for it. Both routes go through
 * construct(), which detects cycles and records the order in which services were finished, so that
 * destruction can run backwards through it.
 */
#include "art/Framework/Services/Registry/ServicesManager.h"

#include "art/Framework/Core/PluginFactory.h"
#include "art/Utilities/ExceptionContext.h"

#include "cetlib/exception.h"

#include <algorithm>

namespace art {
namespace {

ServicesManager* currentManager = nullptr;

bool isFrameworkSetting(std::string const& name) {
  static char const* const names[] = {"message", "scheduler", "TimeTracker", "MemoryTracker"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

struct ServicesManager::Entry {
  std::string name;
  fhicl::ParameterSet pset;
  std::unique_ptr<ServiceMakerBase> maker;
  std::unique_ptr<ServiceWrapperBase> service;
  // True only while the maker runs; a second construct() call that sees it has found a cycle.
  bool constructing = false;
};

ServicesManager::ServicesManager(fhicl::ParameterSet const& services, ActivityRegistry& reg,
                                 PluginFactory& factory)
    : reg_(reg) {
  for (auto const& name : services.get_names()) {
    if (isFrameworkSetting(name)) continue;
    if (name == "user") {
      auto const user = services.get<fhicl::ParameterSet>("user");
      for (auto const& n : user.get_names()) addEntry(n, user, factory);
      continue;
    }
    addEntry(name, services, factory);
  }
}

ServicesManager::~ServicesManager() {
  // A service may still use the ones it asked for in its constructor; those finished earlier, so
  // they are destroyed later.
  for (auto it = constructionOrder_.rbegin(); it != constructionOrder_.rend(); ++it)
    (*it)->service.reset();
}

void ServicesManager::addEntry(std::string const& name, fhicl::ParameterSet const& table,
                               PluginFactory& factory) {
  auto const tables = table.get_pset_names();
  if (std::find(tables.begin(), tables.end(), name) == tables.end())
    throw cet::exception("Configuration")
        << "the services entry " << name << " is not a table ({ ... })";
  auto ps = table.get<fhicl::ParameterSet>(name);
  // This also catches a name given both at the top level and under "user".
  for (auto const& e : entries_)
    if (e->name == name)
      throw cet::exception("Configuration") << "service " << name << " is configured twice";
  // Set after the table is read, so it replaces any service_type the configuration gave.
  ps.put_or_replace("service_type", name);
  auto e = std::make_unique<Entry>();
  e->name = name;
  e->pset = ps;
  try {
    e->maker.reset(factory.serviceMaker(name)());
  } catch (cet::exception const& ex) {
    throw cet::exception(ex.category())
        << "unknown service '" << name << "' in the services table: " << ex.explain_self();
  }
  entries_.push_back(std::move(e));
}

void ServicesManager::construct(Entry& e) {
  if (e.service) return;
  if (e.constructing)
    throw cet::exception("Configuration")
        << "service " << e.name << " needs itself while it is being made";
  e.constructing = true;
  try {
    e.service = e.maker->make(e.pset, reg_);
  } catch (...) {
    // Cleared on failure too, or a later attempt would be reported as a cycle.
    e.constructing = false;
    rethrowWithContext("while constructing service '" + e.name + "'");
  }
  e.constructing = false;
  // Recorded only once the service is complete: if A's constructor asks for B, the order is B, A.
  // The stored pointer stays valid as entries_ grows, because each Entry is allocated separately.
  constructionOrder_.push_back(&e);
}

void ServicesManager::constructAll() {
  for (auto& e : entries_) construct(*e);
}

void* ServicesManager::find(std::type_info const& type) {
  for (auto& e : entries_) {
    // The match is on the exact type, so asking for a base class does not find a service
    // configured as a derived one.
    if (e->maker->serviceType() != type) continue;
    construct(*e);
    return e->service->get();
  }
  return nullptr;
}

std::vector<std::string> ServicesManager::names() const {
  std::vector<std::string> out;
  for (auto const& e : entries_) out.push_back(e->name);
  return out;
}

std::vector<std::pair<std::string, fhicl::ParameterSet>> ServicesManager::configurations() const {
  std::vector<std::pair<std::string, fhicl::ParameterSet>> out;
  for (auto const& e : entries_) out.emplace_back(e->name, e->pset);
  return out;
}

ServicesManager* ServicesManager::current() {
  return currentManager;
}

ServicesManager::Install::Install(ServicesManager& m) : previous_(currentManager) {
  // The previous manager is remembered, so nested installs must end in reverse order to restore
  // the right one.
  currentManager = &m;
}

ServicesManager::Install::~Install() {
  currentManager = previous_;
}

}  // namespace art
