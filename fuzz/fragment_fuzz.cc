// Fuzz target: the digitizer, trigger and TDC fragment checks and the
// overlays as the dump, the consistency filter and the monitors use them.
// Layout: a selector (u8), then raw fragment words (header, metadata and
// payload, as data files hold them). Selector bit 7 set: the rest is instead
// the bytes of a std::vector<artdaq::Fragment> product, and every fragment of
// it is checked as every kind.
// Holds: only "InvalidFragment", "BadFragment", "WrongV1190Word",
// "InvalidRequest" (metadata smaller than the record) and, for products,
// "DictionaryReadError" escape; a fragment the check passes keeps every
// overlay pointer inside its payload: the sample range, each channel block
// (ordered, not overlapping) and the TDC words.
#include "fuzz/FuzzSupport.hh"

#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V1190Fragment.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <optional>
#include <vector>

using namespace tarn;

namespace {

volatile std::uint64_t sink;  // keeps the reads of the walks below

bool inside(void const* p, artdaq::Fragment const& f) {
  auto const* b = reinterpret_cast<char const*>(f.dataBegin());
  auto const* e = reinterpret_cast<char const*>(f.dataEnd());
  auto const* q = reinterpret_cast<char const*>(p);
  return q >= b && q <= e;
}

void digitizer(artdaq::Fragment const& f) {
  bool const whole_ok = v172xFragmentProblem(f, false).empty();
  bool const channels_ok = v172xFragmentProblem(f, true).empty();
  fuzz::require(!channels_ok || whole_ok, "channel check passes where the whole-board check fails");
  if (f.hasMetadata()) {
    try {
      sink = f.metadata<V172xFragment::metadata>()->record_length;
    } catch (cet::exception const& e) {
      fuzz::requireCategory(e, {"InvalidRequest"});
    }
  }
  if (!whole_ok) {
    try {
      checkV172xFragment(f, false);
      fuzz::fail("checkV172xFragment passed a fragment that v172xFragmentProblem refuses");
    } catch (cet::exception const& e) {
      fuzz::requireCategory(e, {"BadFragment"});
    }
    return;
  }
  V172xFragment const overlay(f);
  // The dump and the consistency filter.
  sink = overlay.board_id() + overlay.event_size() + overlay.total_adc_values() +
         overlay.event_counter() + f.sequenceID();
  // The whole-board modules.
  fuzz::require(inside(overlay.dataEnd(), f) && overlay.dataBegin() <= overlay.dataEnd(),
                "sample range leaves the payload");
  std::uint64_t sum = 0;
  for (adc_type const* p = overlay.dataBegin(); p != overlay.dataEnd(); ++p) sum += *p;
  sink = sum;
  if (!channels_ok) return;
  // The monitors: per-channel blocks, and the count taken from channel 1.
  sink = static_cast<std::uint64_t>(overlay.chDataEnd(1) - overlay.chDataBegin(1));
  adc_type const* previous_end = overlay.dataBegin();
  for (int ch = 0; ch < 8; ++ch) {
    if (!overlay.channel_present(ch)) continue;
    adc_type const* b = overlay.chDataBegin(ch);
    adc_type const* e = overlay.chDataEnd(ch);
    fuzz::require(b >= previous_end && b <= e && e <= overlay.dataEnd(),
                  "channel block " + std::to_string(ch) + " outside the samples or overlapping");
    for (adc_type const* p = b; p != e; ++p) sum += *p;
    previous_end = e;
  }
  sink = sum;
}

void trigger(artdaq::Fragment const& f) {
  bool const ok = v1495FragmentProblem(f).empty();
  if (f.hasMetadata()) {
    try {
      sink = f.metadata<V1495Fragment::metadata>()->serial;
    } catch (cet::exception const& e) {
      fuzz::requireCategory(e, {"InvalidRequest"});
    }
  }
  if (!ok) return;
  V1495Fragment const overlay(f);
  std::uint64_t v = overlay.run_number() + overlay.trigger_type() + overlay.trigger_counter() +
                    overlay.gps_coarse() + overlay.gps_fine() + overlay.trigger_pattern();
  for (int ch = 0; ch < 40; ++ch) v += overlay.channel_in_trigger(ch);
  sink = v;
}

void tdc(artdaq::Fragment const& f) {
  fuzz::require(v1190FragmentProblem(f).empty(), "a V1190 payload refused");
  V1190Fragment const overlay(f);
  fuzz::require(overlay.dataBegin() <= overlay.dataEnd() && inside(overlay.dataEnd(), f),
                "TDC words leave the payload");
  for (V1190Fragment::Word const* w = overlay.dataBegin(); w != overlay.dataEnd(); ++w) {
    try {
      sink = w->event_count();
      fuzz::require(w->type() == V1190Fragment::Word::global_header,
                    "event_count read from a word that is not a global header");
    } catch (cet::exception const& e) {
      fuzz::requireCategory(e, {"WrongV1190Word"});
      fuzz::require(w->type() != V1190Fragment::Word::global_header,
                    "event_count refused on a global header");
    }
  }
}

void product(std::uint8_t const* data, std::size_t size) {
  std::unique_ptr<art::EDProduct> p;
  try {
    p = art::DictionaryRegistry::instance().read("std::vector<artdaq::Fragment>", data, size);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"DictionaryReadError"});
    return;
  }
  auto const* w = dynamic_cast<art::Wrapper<std::vector<artdaq::Fragment>> const*>(p.get());
  fuzz::require(w != nullptr, "the fragment dictionary made another type");
  for (artdaq::Fragment const& f : *w->product()) {
    digitizer(f);
    trigger(f);
    tdc(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::uint8_t const selector = in.u8();
  if (selector & 0x80) {
    product(data + 1, size > 0 ? size - 1 : 0);
    return 0;
  }
  std::vector<std::uint64_t> words = in.restAsWords();
  std::optional<artdaq::Fragment> f;
  try {
    f.emplace(artdaq::Fragment::fromRawWords(std::move(words)));
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"InvalidFragment"});
    return 0;
  }
  switch (selector % 3) {
    case 0:
      digitizer(*f);
      break;
    case 1:
      trigger(*f);
      break;
    default:
      tdc(*f);
      break;
  }
  return 0;
}
