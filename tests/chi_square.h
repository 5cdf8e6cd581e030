// The chi-square test's p-value: the upper regularized incomplete gamma
// function Q(df / 2, statistic / 2), by its series below a + 1 and its
// continued fraction above.
#pragma once

#include <cmath>

inline double upper_regularized_gamma(double a, double x) {
  if (x <= 0.0) return 1.0;
  const double log_prefix = -x + a * std::log(x) - std::lgamma(a);
  if (x < a + 1.0) {
    double term = 1.0 / a;
    double sum = term;
    for (int k = 1; k < 10000 && std::fabs(term) > std::fabs(sum) * 1e-16; ++k) {
      term *= x / (a + k);
      sum += term;
    }
    return 1.0 - sum * std::exp(log_prefix);
  }
  // Lentz's method.
  const double tiny = 1e-300;
  double b = x + 1.0 - a;
  double c = 1.0 / tiny;
  double d = 1.0 / b;
  double h = d;
  for (int k = 1; k < 10000; ++k) {
    const double an = -k * (k - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-16) break;
  }
  return std::exp(log_prefix) * h;
}

inline double chi_square_p_value(double statistic, int degrees_of_freedom) {
  return upper_regularized_gamma(0.5 * degrees_of_freedom, 0.5 * statistic);
}
