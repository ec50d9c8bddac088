// The DAQ's artdaq fragment type codes for each board kind. Modules select
// fragments by product instance name; these codes are what the board readers
// stamp into the fragment header.
#ifndef tarndaq_DAQ_FragmentTypes_hh
#define tarndaq_DAQ_FragmentTypes_hh

#include "artdaq-core/Data/Fragment.hh"

namespace tarn {
namespace Config {

constexpr artdaq::Fragment::type_t MISSED_FRAGMENT_TYPE = 1;
constexpr artdaq::Fragment::type_t V1495_FRAGMENT_TYPE = 2;
constexpr artdaq::Fragment::type_t V1720_FRAGMENT_TYPE = 3;
constexpr artdaq::Fragment::type_t V1724_FRAGMENT_TYPE = 4;
constexpr artdaq::Fragment::type_t V1190_FRAGMENT_TYPE = 5;

}  // namespace Config
}  // namespace tarn

#endif
