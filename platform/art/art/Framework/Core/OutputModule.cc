/*
 * Turns the outputCommands strings into an ordered rule list and applies it by glob matching to a
 * name built from each product's description. The same rules run at the start of the job over the
 * declared products, where dictionaries are checked, and again for each event over the products it
 * holds.
 */
#include "art/Framework/Core/OutputModule.h"

#include "art/Persistency/Dictionary/DictionaryRegistry.h"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

namespace art {
namespace {

// An empty instance still keeps its separators, so type T, label gen and process P give
// "T_gen__P", and patterns must allow for both underscores.
std::string productName(ProductDescription const& d) {
  return d.typeName + "_" + d.moduleLabel + "_" + d.instance + "_" + d.processName;
}

}  // namespace

bool globMatch(std::string const& pattern, std::string const& text) {
  std::size_t p = 0, t = 0, starP = std::string::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string::npos) {
      // On a mismatch, the latest '*' takes one more character and matching resumes after it. With
      // "a*bc" against "abbc", the star first takes nothing, 'c' fails on the second 'b', then the
      // star takes the first 'b' and the rest fits.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

OutputModule::OutputModule(fhicl::ParameterSet const& ps) {
  for (auto const& c : ps.get<std::vector<std::string>>("outputCommands", {})) {
    std::size_t const sp = c.find(' ');
    std::string const verb = c.substr(0, sp);
    std::string pattern = sp == std::string::npos ? "" : c.substr(sp + 1);
    // Extra spaces after the verb are dropped; a pattern of spaces alone becomes empty and is
    // refused below.
    pattern.erase(0, pattern.find_first_not_of(' '));
    if ((verb != "keep" && verb != "drop") || pattern.empty() ||
        pattern.find(' ') != std::string::npos)
      throw cet::exception("Configuration")
          << "output module '" << moduleLabel() << "': outputCommands entry '" << c
          << "' is not \"keep <pattern>\" or \"drop <pattern>\"";
    commands_.push_back(Command{verb == "keep", pattern});
  }
}

OutputModule::~OutputModule() = default;

bool OutputModule::keeps(ProductDescription const& d) const {
  // Starting from true means keep rules alone exclude nothing: to write only gen's products, "drop
  // *" must come before "keep *_gen_*".
  bool keep = true;
  std::string const name = productName(d);
  for (auto const& c : commands_)
    if (globMatch(c.pattern, name)) keep = c.keep;
  return keep;
}

void OutputModule::doBeginJob(std::vector<ProductDescription> const& declared) {
  kept_.clear();
  for (auto const& d : declared) {
    if (!keeps(d)) continue;
    if (DictionaryRegistry::instance().find(d.typeName) == nullptr) {
      try {
        // Called for its exception, whose text is added to the error naming this module and
        // product.
        DictionaryRegistry::instance().get(d.typeName);
      } catch (cet::exception const& e) {
        throw cet::exception("DictionaryNotFound")
            << "output module '" << moduleLabel() << "' cannot write the product " << d
            << " (declared with produces<" << d.typeName << ">): " << e.explain_self();
      }
    }
    kept_.push_back(d);
  }
  beginJob();
}

void OutputModule::forEachKeptProduct(
    EventPrincipal const& ep,
    std::function<void(ProductDescription const&, EDProduct const&)> const& fn) const {
  for (auto const& d : ep.descriptions()) {
    if (!keeps(d)) continue;
    EDProduct const* p = ep.product(d);
    if (p != nullptr) fn(d, *p);
  }
}

void OutputModule::forEachKeptProductBytes(
    EventPrincipal const& ep,
    std::function<void(ProductDescription const&, std::vector<unsigned char>)> const& fn) const {
  for (auto const& d : ep.descriptions()) {
    if (!keeps(d)) continue;
    // Must come before product(d), which would make a lazy product and lose the chance to pass its
    // stored bytes on unchanged.
    if (auto bytes = ep.unmadeBytes(d)) {
      fn(d, std::move(*bytes));
      continue;
    }
    EDProduct const* p = ep.product(d);
    if (p != nullptr) fn(d, productBytes(d, *p));
  }
}

std::vector<unsigned char> OutputModule::productBytes(ProductDescription const& d,
                                                      EDProduct const& p) const {
  return DictionaryRegistry::instance().write(d.typeName, p);
}

}  // namespace art
