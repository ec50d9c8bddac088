/*
 * Finds the configuration keys that were set but never asked for, and turns each into a message.
 * findUnreadKeys builds the records, getting each suggestion from nearestKey, which ranks
 * candidates by editDistance; reportUnreadKeys then words them through describe, as warnings or as
 * one exception. No state is kept between calls, but timing matters: a key read only after
 * findUnreadKeys has run is already in its list.
 */
#include "art/Framework/EventProcessor/UnreadKeys.h"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <algorithm>
#include <iterator>

namespace art {
namespace {

// Keys the framework reads (or adds) for every module and service itself.
bool isFrameworkKey(std::string const& key) {
  static char const* const keys[] = {"module_type", "module_label", "service_type", "SelectEvents",
                                     "outputCommands"};
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
std::size_t editDistance(std::string const& a, std::string const& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b, so empty
  // strings need no special case.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t const cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Without this step "ab" to "ba" would cost 2; here it costs d[0][0] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string nearestKey(std::string const& key, std::vector<std::string> const& candidates) {
  std::string best;
  // Starts one above the limit, so the strict comparison below also enforces it: 7 characters give
  // 4, accepting distance 3 but not 4.
  std::size_t bestDistance = std::max<std::size_t>(1, key.size() / 2) + 1;
  for (auto const& c : candidates) {
    std::size_t const d = editDistance(key, c);
    if (d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

std::vector<UnreadKey> findUnreadKeys(fhicl::ParameterSet const& pset, std::string const& owner) {
  std::vector<UnreadKey> out;
  std::vector<std::string> const asked = pset.asked_paths();
  for (auto const& path : pset.unread_paths()) {
    // The whole dotted path is compared, so a nested "sub.module_type" is still reported.
    if (isFrameworkKey(path)) continue;
    // Suggest among the keys asked for in the same table as the unread one.
    std::size_t const dot = path.rfind('.');
    std::string const prefix = dot == std::string::npos ? "" : path.substr(0, dot + 1);
    std::vector<std::string> siblings;
    for (auto const& a : asked)
      if (a.size() > prefix.size() && a.compare(0, prefix.size(), prefix) == 0 &&
          a.find('.', prefix.size()) == std::string::npos)
        siblings.push_back(a.substr(prefix.size()));
    std::string const near = nearestKey(path.substr(prefix.size()), siblings);
    // The prefix goes back on only for a real match; otherwise describe would suggest a bare
    // "sub.".
    out.push_back(UnreadKey{owner, path, near.empty() ? near : prefix + near});
  }
  return out;
}

std::string describe(UnreadKey const& k) {
  std::string s = k.owner + ": key '" + k.key + "' is not used";
  if (!k.suggestion.empty()) s += "; did you mean '" + k.suggestion + "'?";
  return s;
}

void reportUnreadKeys(std::vector<UnreadKey> const& keys, bool strict,
                      std::string const& strictBy) {
  if (keys.empty()) return;
  if (!strict) {
    for (auto const& k : keys) mf::LogWarning("Configuration") << describe(k);
    return;
  }
  cet::exception e("Configuration");
  e << "settings that nothing reads (" << strictBy << "):";
  for (auto const& k : keys) e << "\n  " << describe(k);
  throw e;
}

}  // namespace art
