// The autocovariance is the inverse transform of the power spectrum of the
// centred series, zero-padded so that lags do not wrap around: O(N log N),
// so a million draws take a fraction of a second where the direct sum
// would take hours.
#include "diagnostics/autocorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>

namespace {

// Real and imaginary parts in separate arrays: std::complex in the butterfly
// made the compiler spill through the stack and ran twice as slow.
struct complex_array {
  std::vector<double> re;
  std::vector<double> im;
};

// Entries [h, 2h) hold e^{-2 pi i k/(2h)} for k < h: each stage reads its
// roots in sequence. Each root of the largest stage from its own angle (a
// running product would gather rounding over a million points); the smaller
// stages' roots are among them.
complex_array roots_of_unity(std::size_t n) {
  complex_array root{std::vector<double>(n), std::vector<double>(n)};
  for (std::size_t k = 0; k < n / 2; ++k) {
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    root.re[n / 2 + k] = std::cos(angle);
    root.im[n / 2 + k] = std::sin(angle);
  }
  for (std::size_t h = n / 4; h >= 1; h /= 2) {
    for (std::size_t k = 0; k < h; ++k) {
      root.re[h + k] = root.re[2 * h + 2 * k];
      root.im[h + k] = root.im[2 * h + 2 * k];
    }
  }
  return root;
}

// Stages on spans up to this many points run block by block, in cache,
// instead of sweeping the whole array once per stage.
constexpr std::size_t block = std::size_t{1} << 14U;

// The butterflies of the stage on spans of `len` points over a[from, to).
// Decimation in frequency takes natural order to bit-reversed order, and
// decimation in time takes it back: the autocovariance only multiplies
// pointwise in between, so neither needs the bit-reversal permutation.
void frequency_stage(complex_array& a, const complex_array& root, std::size_t len,
                     std::size_t from, std::size_t to) {
  const std::size_t half = len / 2;
  const double* wr = &root.re[half];
  const double* wi = &root.im[half];
  for (std::size_t start = from; start < to; start += len) {
    double* ur = &a.re[start];
    double* ui = &a.im[start];
    double* vr = ur + half;
    double* vi = ui + half;
    for (std::size_t k = 0; k < half; ++k) {
      const double dr = ur[k] - vr[k];
      const double di = ui[k] - vi[k];
      ur[k] += vr[k];
      ui[k] += vi[k];
      vr[k] = dr * wr[k] - di * wi[k];
      vi[k] = dr * wi[k] + di * wr[k];
    }
  }
}

void time_stage(complex_array& a, const complex_array& root, std::size_t len, std::size_t from,
                std::size_t to) {
  const std::size_t half = len / 2;
  const double* wr = &root.re[half];
  const double* wi = &root.im[half];
  for (std::size_t start = from; start < to; start += len) {
    double* ur = &a.re[start];
    double* ui = &a.im[start];
    double* vr = ur + half;
    double* vi = ui + half;
    for (std::size_t k = 0; k < half; ++k) {
      const double tr = vr[k] * wr[k] - vi[k] * wi[k];
      const double ti = vr[k] * wi[k] + vi[k] * wr[k];
      vr[k] = ur[k] - tr;
      vi[k] = ui[k] - ti;
      ur[k] += tr;
      ui[k] += ti;
    }
  }
}

// Forward transforms (kernel e^{-2 pi i jk/n}, n a power of two, `root`
// from roots_of_unity(n)): natural order in, bit-reversed out ...
void fft_to_bit_reversed(complex_array& a, const complex_array& root) {
  const std::size_t n = a.re.size();
  const std::size_t b = std::min(n, block);
  for (std::size_t len = n; len > b; len >>= 1U) frequency_stage(a, root, len, 0, n);
  for (std::size_t from = 0; from < n; from += b) {
    for (std::size_t len = b; len >= 2; len >>= 1U) frequency_stage(a, root, len, from, from + b);
  }
}

// ... and bit-reversed in, natural order out.
void fft_from_bit_reversed(complex_array& a, const complex_array& root) {
  const std::size_t n = a.re.size();
  const std::size_t b = std::min(n, block);
  for (std::size_t from = 0; from < n; from += b) {
    for (std::size_t len = 2; len <= b; len <<= 1U) time_stage(a, root, len, from, from + b);
  }
  for (std::size_t len = 2 * b; len <= n; len <<= 1U) time_stage(a, root, len, 0, n);
}

}  // namespace

std::vector<double> autocorrelation(const std::vector<double>& x) {
  const std::size_t n = x.size();
  if (n == 0) return {};
  std::vector<double> rho(n, 0.0);
  rho[0] = 1.0;
  // Checked exactly: centring a constant series by a rounded mean would
  // leave a tiny constant whose autocorrelation is near 1 at every lag.
  if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; })) return rho;

  const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(n);
  std::size_t size = 1;
  while (size < 2 * n) size <<= 1U;
  complex_array a{std::vector<double>(size, 0.0), std::vector<double>(size, 0.0)};
  for (std::size_t i = 0; i < n; ++i) a.re[i] = x[i] - mean;
  const complex_array root = roots_of_unity(size);
  fft_to_bit_reversed(a, root);
  for (std::size_t k = 0; k < size; ++k) {
    a.re[k] = a.re[k] * a.re[k] + a.im[k] * a.im[k];
    a.im[k] = 0;
  }
  // The power spectrum is real and even, so the forward transform inverts it
  // (up to the factor `size`, which the normalisation removes).
  fft_from_bit_reversed(a, root);
  const double lag0 = a.re[0];
  for (std::size_t t = 1; t < n; ++t) rho[t] = a.re[t] / lag0;
  return rho;
}
