// A picture of a run for a browser: the trace of a few measures per chain,
// and their autocorrelation against the lag, as one self-contained SVG.
#pragma once

#include <string>
#include <vector>

struct plotted_measure {
  std::string name;                          // "edges"
  std::vector<std::vector<double>> values;   // per chain, one value per sample
  std::vector<std::vector<double>> acf;      // per chain, autocorrelation at lag 0, 1, ...
};

struct plot_frame {
  std::string title;                    // e.g. "n = 10, 1000 iterations between samples, 4 chains"
  std::vector<std::string> chain_names; // "chain 0", ... (one per chain, same order as values)
  // To label the lag axis in iterations too; NaN when the chains' spacings
  // differ, and a lag is one sample of each.
  double iterations_per_sample = 1;
  long first_sample = 1;                // the sample number of values[c][0]
  long burn_in = 0;                     // values[c][0 .. burn_in-1] are the burn-in
};

// The SVG document: one row per measure, trace on the left (sample number
// on x), autocorrelation on the right (lag in samples on x, with iterations
// in the axis label). The burn-in is shaded on the traces and their y-axis
// fits the samples after it (a burn-in beyond that range is cut at the
// frame). With more than four chains, whose traces overlay into a band,
// each measure also gets a rank plot of its samples after the burn-in.
std::string plot_svg(const plot_frame& frame, const std::vector<plotted_measure>& measures);
