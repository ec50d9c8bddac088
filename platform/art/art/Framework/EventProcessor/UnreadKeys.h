// Settings nobody read: after the modules and services of a job are made,
// each member of their configuration tables that no constructor (nor the
// framework) asked for is reported, with the nearest key that was read, so
// that a misspelt key ("usediffs" for "use_diffs") does not pass unnoticed.
#ifndef art_Framework_EventProcessor_UnreadKeys_h
#define art_Framework_EventProcessor_UnreadKeys_h

#include "fhiclcpp/ParameterSet.h"

#include <string>
#include <vector>

namespace art {

struct UnreadKey {
  std::string owner;       // "module 'huff' (physics.producers.huff)"
  std::string key;         // the unread member, dotted when nested ("sub.typo")
  std::string suggestion;  // the nearest key that was asked for, or empty
};

// The members of pset nobody read, apart from the keys the framework itself
// reads for every module or service (module_type, module_label,
// service_type, SelectEvents, outputCommands); members of nested tables that
// were read as tables are reported by their dotted paths, with a suggestion
// from the same table. Throws nothing.
std::vector<UnreadKey> findUnreadKeys(fhicl::ParameterSet const& pset, std::string const& owner);

// The nearest of the candidates to key by edit distance (a swap of two
// neighbours is one edit), when it is at most half the length of key (at
// least 1); empty otherwise. Ties go to the first. Throws nothing.
std::string nearestKey(std::string const& key, std::vector<std::string> const& candidates);

// One line: "<owner>: key 'usediffs' is not used; did you mean 'use_diffs'?"
std::string describe(UnreadKey const& k);

// Logs each as a warning (category "Configuration"); with strict, throws
// cet::exception "Configuration" listing them all instead, saying which
// setting made them an error (`strictBy`).
void reportUnreadKeys(std::vector<UnreadKey> const& keys, bool strict,
                      std::string const& strictBy = "--strict-config");

}  // namespace art

#endif
