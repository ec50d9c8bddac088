// StatsKeeper: statistics of compression ratios (compressed size divided by
// uncompressed size): a histogram of 200 bins of width 0.01, the last one also
// collecting every ratio of 2 or more, and the running mean and spread kept by
// Welford's method. Callers pass sizes in the same unit and an uncompressed
// size above 0.
#ifndef tarndaq_Compression_StatsKeeper_hh
#define tarndaq_Compression_StatsKeeper_hh

#include <cmath>
#include <cstddef>
#include <ostream>
#include <vector>

namespace tarn {

class StatsKeeper {
 public:
  static constexpr std::size_t nbins = 200;

  StatsKeeper() : bins_(nbins, 0) {}

  // Adds the ratio compressed / uncompressed: one count in bin
  // floor(100 * ratio) (199 for anything beyond, and for a ratio that is not a
  // number) and one step of the running moments.
  void put(std::size_t uncompressed, std::size_t compressed) {
    double const r = static_cast<double>(compressed) / static_cast<double>(uncompressed);
    double const scaled = std::floor(100.0 * r);
    // Compare in double before converting: an infinite or NaN ratio must not
    // reach the integer conversion.
    std::size_t const bin = scaled < static_cast<double>(nbins - 1)
                                ? static_cast<std::size_t>(scaled < 0.0 ? 0.0 : scaled)
                                : nbins - 1;
    ++bins_[bin];
    ++n_;
    double const d = r - mean_;
    mean_ += d / static_cast<double>(n_);
    m2_ += (r - mean_) * d;
  }

  // The 200 bin counts.
  std::vector<std::size_t> const& bins() const { return bins_; }
  // Mean ratio; 0 before the first put.
  double mean() const { return mean_; }
  // Sample standard deviation of the ratios, sqrt(m2 / (n - 1)); 0 for fewer
  // than two ratios.
  double s() const { return n_ < 2 ? 0.0 : std::sqrt(m2_ / static_cast<double>(n_ - 1)); }
  // Number of ratios added.
  std::size_t count() const { return n_; }

  // Writes "ratios <n> mean <mean> s <s>" and then one line "bin <k> <count>"
  // for every bin that is not empty, bin k covering [k / 100, (k + 1) / 100).
  void print(std::ostream& os) const {
    os << "ratios " << n_ << " mean " << mean_ << " s " << s() << "\n";
    for (std::size_t k = 0; k < bins_.size(); ++k)
      if (bins_[k] != 0) os << "bin " << k << " " << bins_[k] << "\n";
  }

 private:
  std::vector<std::size_t> bins_;
  double mean_ = 0.0;
  double m2_ = 0.0;
  std::size_t n_ = 0;
};

}  // namespace tarn

#endif
