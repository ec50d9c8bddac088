/*
 * Turns a fragment_generator table into checked settings for one board kind. simSettings() refuses
 * keys that do not apply, then reads the simulation's settings, the pool size and, for digitizers,
 * the board ID, whose range depends on the board counts just read. Messages quote the offending
 * entry through entryText().
 */
#include "tarndaq/Generators/SimSettings.hh"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <algorithm>
#include <iterator>

namespace tarn {

namespace {

// The detector simulation's keys that apply to a board reader.
constexpr char const* detector_keys[] = {"seed",
                                         "boards",
                                         "v1724_boards",
                                         "channel_mask",
                                         "record_length",
                                         "post_trigger",
                                         "sample_rate_MHz",
                                         "trigger_mix",
                                         "trigger_rate_hz",
                                         "start_time",
                                         "readout_latency_us",
                                         "baseline",
                                         "noise_model",
                                         "noise_sd",
                                         "noise_smoothing",
                                         "walk_sd",
                                         "walk_tau_samples",
                                         "pickup_MHz",
                                         "pickup_amplitude",
                                         "preamp_tau_samples",
                                         "preamp_rise_samples",
                                         "preamp_rate",
                                         "preamp_amplitude",
                                         "preamp_amplitude_sd",
                                         "spe_amplitude",
                                         "spe_amplitude_sd",
                                         "pulse_tau",
                                         "dark_rate",
                                         "laser_mean_pe",
                                         "laser_jitter",
                                         "light_delay_samples",
                                         "tpc_channel_fraction",
                                         "tpc_pulse_amplitude",
                                         "tpc_pulse_amplitude_sd",
                                         "tpc_pulse_tau",
                                         "tdc_mean_hits",
                                         "noise_pool_samples",
                                         "corrupt_every",
                                         "corruption",
                                         "numberEvents"};

// These would be refused anyway, not being in detector_keys; listing them only selects a more
// helpful message in checkKeys().
constexpr char const* run_keys[] = {"run", "subRun", "firstEvent"};

bool isDigitizer(std::string const& kind) {
  return kind == "V1720" || kind == "V1724";
}

template <std::size_t N>
bool listed(char const* const (&keys)[N], std::string const& key) {
  // key is a std::string, so == compares the characters, not the pointers.
  return std::any_of(std::begin(keys), std::end(keys), [&](char const* k) { return key == k; });
}

// Throws at the first key that does not apply, so a table with several bad keys reports one at a
// time.
void checkKeys(fhicl::ParameterSet const& pset, std::string const& kind) {
  for (std::string const& key : pset.get_names()) {
    if (key == "generator_type" || key == "pulse_pool_size" || listed(detector_keys, key)) continue;
    // For the other kinds board_id falls through to the refusal below, which has its own wording
    // for it.
    if (key == "board_id" && isDigitizer(kind)) continue;
    cet::exception e("Configuration");
    e << "fragment_generator (Sim" << kind << "): " << entryText(pset, key);
    if (listed(run_keys, key))
      e << " does not apply to a board reader (run control gives the run number; sequence IDs "
           "start at 1)";
    else if (key == "board_id")
      e << " does not apply: the " << kind << " keeps the detector simulation's fragment ID";
    else
      e << " is not a setting of a simulated board";
    throw e;
  }
}

// Needs s.kind and the board counts in s.sim to be filled in already. There is no default: a
// missing board_id throws.
unsigned boardID(fhicl::ParameterSet const& pset, SimSettings const& s) {
  if (!pset.has_key("board_id"))
    throw cet::exception("Configuration")
        << "fragment_generator (Sim" << s.kind << "): \"board_id\" is required";
  auto const id = pset.get<unsigned>("board_id");
  DetectorSimConfig const& c = s.sim;
  // V1724 boards are numbered on from the V1720 boards, and hi is exclusive. With boards 2 and
  // v1724_boards 1, a V1720 may be 0 or 1 and a V1724 only 2. With v1724_boards 0, lo equals hi
  // and every V1724 ID is refused.
  unsigned const lo = s.kind == "V1720" ? 0 : c.boards;
  unsigned const hi = s.kind == "V1720" ? c.boards : c.boards + c.v1724_boards;
  if (id < lo || id >= hi)
    throw cet::exception("Configuration")
        << "fragment_generator (Sim" << s.kind << "): " << entryText(pset, "board_id")
        << " is out of range: the " << s.kind << " boards are " << lo << " to " << hi
        << " - 1 (boards: " << c.boards << ", v1724_boards: " << c.v1724_boards << ")";
  return id;
}

std::size_t poolSize(fhicl::ParameterSet const& pset, std::string const& kind) {
  // An absent key gives 4096, the same default as the SimSettings member; the two must be kept
  // equal by hand.
  auto const n = pset.get<std::size_t>("pulse_pool_size", 4096);
  if (n < 1 || n > max_pulse_pool_size)
    throw cet::exception("Configuration")
        << "fragment_generator (Sim" << kind << "): " << entryText(pset, "pulse_pool_size")
        << " is out of range (1 to " << max_pulse_pool_size << ")";
  return n;
}

}  // namespace

std::string entryText(fhicl::ParameterSet const& pset, std::string const& key) {
  // Works on a copy stripped down to the one entry, so that the table's own to_string() renders a
  // value of whatever type and the caller's table stays intact.
  fhicl::ParameterSet one = pset;
  for (std::string const& k : pset.get_names())
    if (k != key) one.erase(k);
  std::string text = one.to_string();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Only the first colon separates key from value, so later colons stay in the value: board_id:7
  // is shown as "board_id" = 7. Without a colon the whole text is shown.
  std::size_t const colon = text.find(':');
  return "\"" + key + "\" = " + (colon == std::string::npos ? text : text.substr(colon + 1));
}

SimSettings simSettings(fhicl::ParameterSet const& pset, std::string const& kind) {
  // Runs before any value is read, so that a misspelled key is reported instead of its default
  // being used silently.
  checkKeys(pset, kind);
  SimSettings s;
  s.kind = kind;
  try {
    s.sim = detectorSimConfig(pset);
    s.pulse_pool_size = poolSize(pset, kind);
    // Must follow the two assignments to s.kind and s.sim, which boardID() reads. For other kinds
    // board_id keeps its initial 0.
    if (isDigitizer(kind)) s.board_id = boardID(pset, s);
  } catch (cet::exception const& e) {
    // Messages that are already of this category pass unchanged. Other cet exceptions, such as a
    // value that does not convert to the wanted type, are wrapped with the board kind, so callers
    // need to handle one category only.
    if (e.category() == "Configuration") throw;
    throw cet::exception("Configuration")
        << "fragment_generator (Sim" << kind << "): " << e.explain_self();
  }
  return s;
}

}  // namespace tarn
