// The autocovariance is the inverse transform of the power spectrum of the
// centred series, zero-padded so that lags do not wrap around: O(N log N),
// so a million draws take a fraction of a second where the direct sum
// would take hours.
#include "diagnostics/autocorrelation.h"
#include "diagnostics/moments.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>
#include <stdexcept>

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

// The roots of transforms up to this many points are kept between calls.
constexpr std::size_t kept_roots = std::size_t{1} << 16U;

// Stages on spans up to this many points run block by block, in cache,
// instead of sweeping the whole array once per stage.
constexpr std::size_t block = std::size_t{1} << 14U;

// The butterflies of the stage on spans of `len` points over a[from, to):
// butterfly(u, v, w) on the k-th point of each span's two halves, with the
// k-th root of the stage, parts apart. The halves of a span, the real and
// imaginary parts and the roots never overlap: said so (__restrict), the
// compiler takes two butterflies at a time, each computed as before.
template <class Butterfly>
void stage(complex_array& a, const complex_array& root, std::size_t len, std::size_t from,
           std::size_t to, Butterfly butterfly) {
  const std::size_t half = len / 2;
  const double* __restrict wr = &root.re[half];
  const double* __restrict wi = &root.im[half];
  for (std::size_t start = from; start < to; start += len) {
    double* __restrict ur = &a.re[start];
    double* __restrict ui = &a.im[start];
    double* __restrict vr = ur + half;
    double* __restrict vi = ui + half;
    for (std::size_t k = 0; k < half; ++k) butterfly(ur[k], ui[k], vr[k], vi[k], wr[k], wi[k]);
  }
}

// Decimation in frequency takes natural order to bit-reversed order, and
// decimation in time takes it back: the autocovariance only multiplies
// pointwise in between, so neither needs the bit-reversal permutation.
void frequency_stage(complex_array& a, const complex_array& root, std::size_t len, std::size_t from,
                     std::size_t to) {
  stage(a, root, len, from, to,
        [](double& ur, double& ui, double& vr, double& vi, double wr, double wi) {
          const double dr = ur - vr;
          const double di = ui - vi;
          ur += vr;
          ui += vi;
          vr = dr * wr - di * wi;
          vi = dr * wi + di * wr;
        });
}

void time_stage(complex_array& a, const complex_array& root, std::size_t len, std::size_t from,
                std::size_t to) {
  stage(a, root, len, from, to,
        [](double& ur, double& ui, double& vr, double& vi, double wr, double wi) {
          const double tr = vr * wr - vi * wi;
          const double ti = vr * wi + vi * wr;
          vr = ur - tr;
          vi = ui - ti;
          ur += tr;
          ui += ti;
        });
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
  // The verdict transforms many series of one length in turn: their roots,
  // as many sines and cosines as points, cost about as much as the
  // transforms themselves, and are the same each time. Those of long
  // series are not kept: they would hold megabytes for good.
  thread_local complex_array kept;
  complex_array fresh;
  if (size > kept_roots) {
    fresh = roots_of_unity(size);
  } else if (kept.re.size() != size) {
    kept = roots_of_unity(size);
  }
  const complex_array& root = size > kept_roots ? fresh : kept;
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

std::vector<double> combined_autocorrelation(const std::vector<std::vector<double>>& chains) {
  const std::size_t n = chains.empty() ? 0 : chains[0].size();
  for (const std::vector<double>& c : chains) {
    if (c.size() != n) throw std::invalid_argument("chains of unequal length");
  }
  const bool all_equal = std::all_of(chains.begin(), chains.end(), [&](const auto& c) {
    return std::all_of(c.begin(), c.end(), [&](double v) { return v == chains[0][0]; });
  });
  if (n < 2 || all_equal) return {};
  const auto per_chain = static_cast<double>(chains.size());
  // W and the mean over chains of s_k^2 rho_k(t).
  double within = 0;
  std::vector<double> autocov(n, 0.0);
  std::vector<double> means;
  for (const std::vector<double>& c : chains) {
    const double var = variance_of(c);
    const std::vector<double> rho = autocorrelation(c);
    for (std::size_t t = 0; t < n; ++t) autocov[t] += var * rho[t] / per_chain;
    within += var / per_chain;
    means.push_back(mean_of(c));
  }
  const auto dn = static_cast<double>(n);
  const double var_plus = within * (dn - 1) / dn + (chains.size() > 1 ? variance_of(means) : 0.0);
  std::vector<double> rho(n, 1.0);
  for (std::size_t t = 1; t < n; ++t) rho[t] = 1.0 - (within - autocov[t]) / var_plus;
  return rho;
}
