/*
 * Filters art's list of unread keys before it is reported as warnings or, when strict, as an
 * error.
 */
#include "tarndaq/DaqApps/DocumentCheck.hh"

#include "art/Framework/EventProcessor/UnreadKeys.h"

#include <algorithm>

namespace tarn {

void checkDocumentRead(fhicl::ParameterSet const& pset, std::string const& owner) {
  // Read before the search, so that strict_config itself counts as read.
  bool const strict = pset.get<bool>("strict_config", false);
  std::vector<art::UnreadKey> keys = art::findUnreadKeys(pset, owner);
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [](art::UnreadKey const& k) {
                              // The dot matters: "art.physics" is dropped, but a key such as
                              // "artist" is kept.
                              return k.key == "art" || k.key.compare(0, 4, "art.") == 0;
                            }),
             keys.end());
  art::reportUnreadKeys(keys, strict, "strict_config: true");
}

}  // namespace tarn
