// Diagnostics of the layer, printed on standard error in ROOT's form
// "Error in <TH1F::Fit>: message", as ROOT reports misuse instead of throwing.
#ifndef tarn_rootlayer_Messages_hh
#define tarn_rootlayer_Messages_hh

#include <string_view>

namespace tarn::rootlayer {

// "Error in <location>: message"
void printError(std::string_view location, std::string_view message);
// "Warning in <location>: message"
void printWarning(std::string_view location, std::string_view message);
// "Info in <location>: message"
void printInfo(std::string_view location, std::string_view message);

}  // namespace tarn::rootlayer

#endif
