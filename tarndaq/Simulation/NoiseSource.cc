#include "tarndaq/Simulation/NoiseSource.hh"

#include "tarndaq/Simulation/Xoshiro256.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The vectorised passes are also built for AVX2 (without FMA, so that every
// operation rounds as in the baseline build and the samples stay the same),
// chosen at run time where the processor has it.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TARN_NOISE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TARN_NOISE_CLONES
#endif

namespace tarn {

namespace {

constexpr double two_pi = 6.283185307179586476925286766559;
constexpr unsigned quantile_bits = 12;
constexpr std::size_t quantiles = std::size_t{1} << quantile_bits;
// Steps this many decay constants before a record still count at its start.
constexpr double preamp_history_taus = 10.0;

void require(bool ok, char const* field, double value) {
  if (!ok)
    throw cet::exception("NoiseSourceConfig")
        << "NoiseSource: configuration value " << field << " = " << value << " is out of range";
}

bool finiteAtLeast(double v, double lo) {
  return std::isfinite(v) && v >= lo;
}

void checkLines(std::vector<NoiseSource::Line> const& lines) {
  require(lines.size() <= NoiseSource::max_lines, "pickup (number of lines)",
          static_cast<double>(lines.size()));
  for (NoiseSource::Line const& l : lines) {
    require(std::isfinite(l.cycles_per_sample) && l.cycles_per_sample >= 0.0 &&
                l.cycles_per_sample <= 0.5,
            "pickup frequency (cycles per sample)", l.cycles_per_sample);
    require(finiteAtLeast(l.amplitude, 0.0) && l.amplitude <= 65535.0, "pickup amplitude",
            l.amplitude);
  }
}

void checkConfig(NoiseSource::Config const& c) {
  require(c.adc_bits >= 1 && c.adc_bits <= 16, "adc_bits", c.adc_bits);
  double const top = std::ldexp(1.0, static_cast<int>(c.adc_bits)) - 1.0;
  require(finiteAtLeast(c.baseline, 0.0) && c.baseline <= top, "baseline", c.baseline);
  require(finiteAtLeast(c.white_sd, 0.0) && c.white_sd <= 65535.0, "white_sd", c.white_sd);
  require(finiteAtLeast(c.smoothing, 0.0) && c.smoothing <= 1.0, "smoothing", c.smoothing);
  require(finiteAtLeast(c.walk_sd, 0.0) && c.walk_sd <= 65535.0, "walk_sd", c.walk_sd);
  require(finiteAtLeast(c.walk_tau, 1.0) && c.walk_tau <= 1e12, "walk_tau", c.walk_tau);
  checkLines(c.pickup);
  if (c.preamp_tau == 0.0) return;
  require(finiteAtLeast(c.preamp_tau, 1.0) && c.preamp_tau <= 1e9, "preamp_tau", c.preamp_tau);
  require(std::isfinite(c.preamp_rise) && c.preamp_rise > 0.0 && c.preamp_rise < c.preamp_tau,
          "preamp_rise", c.preamp_rise);
  require(finiteAtLeast(c.preamp_rate, 0.0) && c.preamp_rate * c.preamp_tau <= 100.0, "preamp_rate",
          c.preamp_rate);
  require(std::isfinite(c.preamp_amplitude) && std::fabs(c.preamp_amplitude) <= 65535.0,
          "preamp_amplitude", c.preamp_amplitude);
  require(finiteAtLeast(c.preamp_amplitude_sd, 0.0) && c.preamp_amplitude_sd <= 65535.0,
          "preamp_amplitude_sd", c.preamp_amplitude_sd);
}

// The standard normal quantile of p in (0, 1): a rational approximation
// (relative error about 1e-9) refined by one Newton step on erfc.
double normalQuantile(double p) {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  double x;
  if (p < 0.02425 || p > 1.0 - 0.02425) {
    double const q = std::sqrt(-2.0 * std::log(p < 0.5 ? p : 1.0 - p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    if (p > 0.5) x = -x;
  } else {
    double const q = p - 0.5, r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  }
  double const e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
  return x - e * std::sqrt(two_pi) * std::exp(0.5 * x * x);
}

// The quantiles at the middles of `quantiles` equal slices, scaled to unit
// variance (cutting the tails at 3.5 sd lowers it a little).
std::vector<float> unitQuantiles() {
  std::vector<double> q(quantiles);
  double sum2 = 0.0;
  for (std::size_t i = 0; i < quantiles; ++i) {
    q[i] = normalQuantile((static_cast<double>(i) + 0.5) / static_cast<double>(quantiles));
    sum2 += q[i] * q[i];
  }
  double const norm = 1.0 / std::sqrt(sum2 / static_cast<double>(quantiles));
  std::vector<float> out(quantiles);
  for (std::size_t i = 0; i < quantiles; ++i) out[i] = static_cast<float>(q[i] * norm);
  return out;
}

// j / knot for j = 0 .. knot - 1: the way from one point of the walk to the next.
constexpr float ramp[NoiseSource::knot] = {
    0.0f / 16, 1.0f / 16, 2.0f / 16,  3.0f / 16,  4.0f / 16,  5.0f / 16,  6.0f / 16,  7.0f / 16,
    8.0f / 16, 9.0f / 16, 10.0f / 16, 11.0f / 16, 12.0f / 16, 13.0f / 16, 14.0f / 16, 15.0f / 16};

// 12-bit table indices from the top 48 bits of a draw.
inline std::size_t index(uint64_t r, unsigned k) {
  return static_cast<std::size_t>((r >> (52 - 12 * k)) & (quantiles - 1));
}

}  // namespace

struct NoiseSource::Record {
  explicit Record(uint64_t key) : rng(key) {}
  Xoshiro256 rng;
  float walk = 0.0f;               // the walk at the next knot
  float before[2] = {0.0f, 0.0f};  // the last two unfiltered values of the chunk before
  // Each pickup line's amplitude times the sine and cosine of its phase at
  // the chunk start.
  std::array<double, max_lines> line_sin{}, line_cos{};
  double slow = 0.0, fast = 0.0;  // decaying and rising sums at the chunk start
  double next_step = 0.0;         // sample of the next preamplifier step
};

NoiseSource::NoiseSource(Config const& cfg) : cfg_(cfg) {
  checkConfig(cfg_);
  unit_ = unitQuantiles();
  double const sm = cfg_.smoothing;
  double const norm = cfg_.white_sd / std::sqrt(1.0 + sm * sm + sm * sm * sm * sm);
  taps_ = {static_cast<float>(norm), static_cast<float>(norm * sm),
           static_cast<float>(norm * sm * sm)};
  double const a = std::exp(-static_cast<double>(knot) / cfg_.walk_tau);
  walk_a_ = a;
  walk_s_ = cfg_.walk_sd * std::sqrt(1.0 - a * a);
  for (Line const& l : cfg_.pickup) {
    LineTables t;
    double const omega = two_pi * l.cycles_per_sample;
    t.amplitude = l.amplitude;
    t.turn_sin = std::sin(omega * static_cast<double>(chunk));
    t.turn_cos = std::cos(omega * static_cast<double>(chunk));
    for (std::size_t j = 0; j < chunk; ++j) {
      t.sin[j] = static_cast<float>(std::sin(omega * static_cast<double>(j)));
      t.cos[j] = static_cast<float>(std::cos(omega * static_cast<double>(j)));
    }
    lines_.push_back(t);
  }
  if (cfg_.preamp_tau > 0.0) {
    decay_ = std::exp(-1.0 / cfg_.preamp_tau);
    rise_ = std::exp(-1.0 / cfg_.preamp_rise);
    for (std::size_t j = 0; j < chunk; ++j) {
      decay_pow_[j] = static_cast<float>(std::pow(decay_, static_cast<double>(j)));
      rise_pow_[j] = static_cast<float>(std::pow(rise_, static_cast<double>(j)));
    }
    for (std::size_t j = 0; j <= chunk; ++j) {
      decay_far_[j] = std::pow(decay_, static_cast<double>(j));
      rise_far_[j] = std::pow(rise_, static_cast<double>(j));
    }
  }
}

NoiseSource::Record NoiseSource::start(uint64_t key) const {
  Record r(key);
  r.walk = static_cast<float>(cfg_.walk_sd * r.rng.gauss());
  uint64_t const bits = r.rng();
  r.before[0] = unit_[index(bits, 0)];
  r.before[1] = unit_[index(bits, 1)];
  for (std::size_t l = 0; l < lines_.size(); ++l) {
    double const phase = two_pi * r.rng.uniform();
    r.line_sin[l] = lines_[l].amplitude * std::sin(phase);
    r.line_cos[l] = lines_[l].amplitude * std::cos(phase);
  }
  if (cfg_.preamp_tau > 0.0 && cfg_.preamp_rate > 0.0) {
    // Steps of the history: their sums as they stand at sample 0.
    double t = -preamp_history_taus * cfg_.preamp_tau;
    for (;;) {
      t += -std::log1p(-r.rng.uniform()) / cfg_.preamp_rate;
      double const at = std::floor(t);
      if (at >= 0.0) {
        r.next_step = at;
        break;
      }
      double const h = cfg_.preamp_amplitude + cfg_.preamp_amplitude_sd * r.rng.gauss();
      r.slow += h * std::pow(decay_, -at);
      r.fast += h * std::pow(rise_, -at);
    }
  } else {
    r.next_step = HUGE_VAL;
  }
  return r;
}

void NoiseSource::drawRaw(Record& r, Chunk& c) const {
  float const* __restrict u = unit_.data();
  c.raw[0] = r.before[0];
  c.raw[1] = r.before[1];
  for (std::size_t i = 0; i < chunk; i += 4) {
    uint64_t const bits = r.rng();
    c.raw[i + 2] = u[index(bits, 0)];
    c.raw[i + 3] = u[index(bits, 1)];
    c.raw[i + 4] = u[index(bits, 2)];
    c.raw[i + 5] = u[index(bits, 3)];
  }
  r.before[0] = c.raw[chunk];
  r.before[1] = c.raw[chunk + 1];
}

void NoiseSource::drawWalk(Record& r, Chunk& c) const {
  auto const a = static_cast<float>(walk_a_);
  auto const s = static_cast<float>(walk_s_);
  for (std::size_t k = 0; k < chunk / knot; k += 4) {
    uint64_t const bits = r.rng();
    for (unsigned q = 0; q < 4; ++q) {
      float const x1 = a * r.walk + s * unit_[index(bits, q)];
      c.walk[k + q] = r.walk;
      c.rise[k + q] = x1 - r.walk;
      r.walk = x1;
    }
  }
}

// sin(theta + omega j) = sin(theta) cos(omega j) + cos(theta) sin(omega j).
TARN_NOISE_CLONES void NoiseSource::addPickup(Record const& r, float* buf) const {
  for (std::size_t l = 0; l < lines_.size(); ++l) {
    LineTables const& t = lines_[l];
    auto const sn = static_cast<float>(r.line_sin[l]);
    auto const cs = static_cast<float>(r.line_cos[l]);
    float const* __restrict cos_j = t.cos.data();
    float const* __restrict sin_j = t.sin.data();
    float* __restrict b = buf;
    for (std::size_t j = 0; j < chunk; ++j) b[j] += sn * cos_j[j] + cs * sin_j[j];
  }
}

// Every line's phase turns by one chunk (the rounding of the turns stays far
// below a count over any record length).
void NoiseSource::turnLines(Record& r) const {
  for (std::size_t l = 0; l < lines_.size(); ++l) {
    LineTables const& t = lines_[l];
    double const s = r.line_sin[l], c = r.line_cos[l];
    r.line_sin[l] = s * t.turn_cos + c * t.turn_sin;
    r.line_cos[l] = c * t.turn_cos - s * t.turn_sin;
  }
}

void NoiseSource::addPreamp(Record& r, std::size_t at, float* buf) const {
  auto const slow = static_cast<float>(r.slow), fast = static_cast<float>(r.fast);
  for (std::size_t j = 0; j < chunk; ++j) buf[j] += slow * decay_pow_[j] - fast * rise_pow_[j];
  double const end = static_cast<double>(at + chunk);
  double add_slow = 0.0, add_fast = 0.0;  // steps of this chunk as they stand at its end
  while (r.next_step < end) {
    auto const o = static_cast<std::size_t>(r.next_step - static_cast<double>(at));
    double const h = cfg_.preamp_amplitude + cfg_.preamp_amplitude_sd * r.rng.gauss();
    auto const hf = static_cast<float>(h);
    for (std::size_t j = o; j < chunk; ++j) buf[j] += hf * (decay_pow_[j - o] - rise_pow_[j - o]);
    add_slow += h * decay_far_[chunk - o];
    add_fast += h * rise_far_[chunk - o];
    r.next_step += std::floor(-std::log1p(-r.rng.uniform()) / cfg_.preamp_rate) + 1.0;
  }
  r.slow = r.slow * decay_far_[chunk] + add_slow;
  r.fast = r.fast * rise_far_[chunk] + add_fast;
}

// The filter, the walk between its knots, the sum, the baseline and the
// rounding, in loops of fixed length that the compiler vectorises, over the
// whole chunk; copied out as far as the record goes.
template <bool Sum>
TARN_NOISE_CLONES void NoiseSource::finish(Chunk const& c, std::size_t m, adc_type* out) const {
  // Adding 0.5 and truncating rounds to the nearest count once clamped at 0.
  auto const base = static_cast<float>(cfg_.baseline + 0.5);
  auto const top = static_cast<float>(std::ldexp(1.0, static_cast<int>(cfg_.adc_bits)) - 1.0);
  float const t0 = taps_[0], t1 = taps_[1], t2 = taps_[2];
  alignas(32) adc_type whole[chunk];
  for (std::size_t k = 0; k < chunk / knot; ++k) {
    float const level = base + c.walk[k], rise = c.rise[k];
    float const* __restrict raw = c.raw + k * knot;
    float const* __restrict sum = c.sum + k * knot;
    adc_type* __restrict to = whole + k * knot;
    for (std::size_t j = 0; j < knot; ++j) {
      float v = level + rise * ramp[j] + t0 * raw[j + 2] + t1 * raw[j + 1] + t2 * raw[j];
      if (Sum) v += sum[j];
      v = v < 0.0f ? 0.0f : v;
      v = v > top ? top : v;
      to[j] = static_cast<adc_type>(static_cast<int32_t>(v));
    }
  }
  std::memcpy(out, whole, m * sizeof(adc_type));
}

void NoiseSource::fill(adc_type* out, std::size_t n, uint64_t key) const {
  bool const preamp = cfg_.preamp_tau > 0.0;
  bool const sum = preamp || !lines_.empty();
  Record r = start(key);
  Chunk c;
  for (std::size_t at = 0; at < n; at += chunk) {
    drawRaw(r, c);
    drawWalk(r, c);
    std::size_t const m = std::min(chunk, n - at);
    if (sum) {
      std::fill(std::begin(c.sum), std::end(c.sum), 0.0f);
      addPickup(r, c.sum);
      if (preamp) addPreamp(r, at, c.sum);
      finish<true>(c, m, out + at);
    } else {
      finish<false>(c, m, out + at);
    }
    turnLines(r);
  }
}

}  // namespace tarn
