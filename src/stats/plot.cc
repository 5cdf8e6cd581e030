// The SVG is written by hand: a few rectangles, lines, polylines and texts
// with presentation attributes only, so it needs no script, font or file.
#include "stats/plot.h"

#include "diagnostics/rank_bins.h"
#include "stats/svg_parts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>

namespace {

using namespace svg;

// The page, in SVG pixels. Each row is a heading line, the two panels side by
// side, and room below them for the tick labels and the axis labels.
constexpr double page_width = 1200;
constexpr double margin = 20;
constexpr double trace_left = 90;  // room for the y ticks and the rotated y label
constexpr double trace_width = 690;
constexpr double acf_left = trace_left + trace_width + 100;
constexpr double acf_width = page_width - margin - acf_left;
constexpr double panel_top = 30;  // below the row's top, after the panel headings
constexpr double panel_height = 210;
constexpr double row_height = panel_top + panel_height + 60;
constexpr double legend_line = 20;
constexpr double char_width = 6.6;  // a rough width of a 12px sans-serif character
constexpr std::size_t rank_chains = 5;  // from this many chains on, rank plots
constexpr std::size_t rank_bin_count = 20;
constexpr double rank_band = 16;  // the height of one chain's band in a rank plot

constexpr double settled_acf = 0.05;  // an autocorrelation taken as gone
constexpr std::size_t min_lags = 20;
constexpr std::size_t max_lags = 1000;

// The runs of the polyline `points` that lie between the heights `top` and
// `bottom` (pixels), each cut where it crosses them, so a burn-in beyond the
// fitted axis leaves the panel at its frame.
std::vector<std::vector<point>> within(const std::vector<point>& points, double top,
                                       double bottom) {
  std::vector<std::vector<point>> runs;
  const auto inside = [&](const point& p) { return p.y >= top && p.y <= bottom; };
  if (points.size() == 1 && inside(points[0])) runs.push_back(points);
  bool open = false;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const point p = points[i - 1], q = points[i];
    double t0 = 0, t1 = 1;
    if (p.y == q.y) {
      if (!inside(p)) t0 = 2;
    } else {
      const double ta = (top - p.y) / (q.y - p.y), tb = (bottom - p.y) / (q.y - p.y);
      t0 = std::max(t0, std::min(ta, tb));
      t1 = std::min(t1, std::max(ta, tb));
    }
    if (t0 > t1) {
      open = false;
      continue;
    }
    const auto at = [&](double t) { return point{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)}; };
    if (!open || t0 > 0) {
      runs.emplace_back();
      runs.back().push_back(at(t0));
    }
    runs.back().push_back(at(t1));
    open = t1 >= 1;
  }
  return runs;
}

// The finite values of `v` as (index, value); past two per bucket, only each
// bucket's lowest and highest, in their order, so a spike shorter than a
// pixel still shows while a million samples stay a few thousand points.
std::vector<std::pair<double, double>> thinned(const std::vector<double>& v, std::size_t buckets) {
  std::vector<std::pair<double, double>> out;
  const std::size_t n = v.size();
  if (n <= 2 * buckets) {
    for (std::size_t i = 0; i < n; ++i) {
      if (std::isfinite(v[i])) out.emplace_back(static_cast<double>(i), v[i]);
    }
    return out;
  }
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t none = n;
    std::size_t lo = none, hi = none;
    for (std::size_t i = b * n / buckets; i < (b + 1) * n / buckets; ++i) {
      if (!std::isfinite(v[i])) continue;
      if (lo == none || v[i] < v[lo]) lo = i;
      if (hi == none || v[i] > v[hi]) hi = i;
    }
    if (lo == none) continue;
    for (const std::size_t i : {std::min(lo, hi), std::max(lo, hi)}) {
      if (out.empty() || out.back().first != static_cast<double>(i)) {
        out.emplace_back(static_cast<double>(i), v[i]);
      }
    }
  }
  return out;
}

// The lags worth drawing: three times the lag by which every chain's
// autocorrelation has dropped below `settled_acf`, within [min_lags,
// max_lags], at most half the series and no more than the chains give.
std::size_t shown_lags(const plotted_measure& m) {
  std::size_t samples = 0, given = 0;
  for (const auto& v : m.values) samples = std::max(samples, v.size());
  for (const auto& a : m.acf) given = std::max(given, a.size());
  if (samples == 0) samples = given;
  std::size_t settled = 0;
  for (const auto& a : m.acf) {
    std::size_t lag = 1;
    while (lag < a.size() && !(a[lag] < settled_acf)) ++lag;
    settled = std::max(settled, lag);
  }
  const std::size_t lags = std::min({std::max(min_lags, 3 * settled), samples / 2, max_lags});
  return given == 0 ? 0 : std::min(lags, given - 1);
}

void polyline(std::string& out, std::string_view cls, std::size_t chain,
              const std::vector<point>& points) {
  if (points.size() == 1) {
    out += "<circle class=\"dot\" cx=\"" + coord(points[0].x) + "\" cy=\"" +
           coord(points[0].y) + "\" r=\"2\" fill=\"" + std::string(colours[chain % colour_count]) +
           "\"/>\n";
    return;
  }
  if (points.empty()) return;
  out += "<polyline class=\"" + std::string(cls) + "\" points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ' ';
    out += coord(points[i].x) + "," + coord(points[i].y);
  }
  out += "\" fill=\"none\" " + stroke(chain) + " stroke-width=\"1.2\" stroke-opacity=\"0.85\" stroke-linejoin=\"round\"/>\n";
}

void draw_trace(std::string& out, const plot_frame& frame, const plotted_measure& m, double top) {
  const box b{trace_left, top + panel_top, trace_width, panel_height};
  std::size_t samples = 0;
  double lo = INFINITY, hi = -INFINITY;              // after the burn-in
  double all_lo = INFINITY, all_hi = -INFINITY;      // with it
  const auto burn_in = static_cast<double>(std::max(frame.burn_in, 0L));
  std::vector<std::vector<std::pair<double, double>>> kept;
  for (const auto& v : m.values) {
    samples = std::max(samples, v.size());
    kept.push_back(thinned(v, static_cast<std::size_t>(b.w)));
    for (const auto& [i, value] : kept.back()) {
      all_lo = std::min(all_lo, value), all_hi = std::max(all_hi, value);
      if (i >= burn_in) lo = std::min(lo, value), hi = std::max(hi, value);
    }
  }
  if (lo > hi) lo = all_lo, hi = all_hi;  // nothing after the burn-in: fit it all
  const double first = static_cast<double>(frame.first_sample);
  const double last = first + static_cast<double>(samples) - 1;
  const axis x = make_axis(first, std::max(last, first), 6, false);
  const bool empty = lo > hi;
  const axis y = empty ? make_axis(0, 1, 5, true) : make_axis(lo, hi, 5, true);
  open_panel(out, b, x, y, empty, m.name + ": trace per chain", "sample", m.name);
  if (burn_in > 0 && samples > 0) {
    const double right =
        std::min(b.x + b.w, std::max(b.x, to_px(x, first + burn_in - 0.5, b.x, b.w)));
    out += "<rect class=\"burn-in\" x=\"" + coord(b.x) + "\" y=\"" + coord(b.y) +
           "\" width=\"" + coord(right - b.x) + "\" height=\"" + coord(b.h) +
           "\" fill=\"#d9d9d9\" fill-opacity=\"0.6\"/>\n";
    if (right - b.x > 50) {
      text(out, b.x + 4, b.y + 13, "burn-in", "font-size=\"11\" fill=\"#555\"");
    }
  }
  for (std::size_t c = 0; c < kept.size(); ++c) {
    std::vector<point> points;
    for (const auto& [i, value] : kept[c]) points.push_back(place(b, x, y, first + i, value));
    for (const auto& run : within(points, b.y, b.y + b.h)) polyline(out, "trace", c, run);
  }
  close_panel(out, b, empty ? "no samples" : "");
}

// Each chain's band: for every bin of the pooled ranks after the burn-in, a
// bar of the chain's count against the chains' mean count: half the band
// when they are equal, the whole band at twice the mean or more.
void draw_ranks(std::string& out, const plot_frame& frame, const plotted_measure& m,
                double top) {
  const double height = rank_band * static_cast<double>(m.values.size());
  const box b{trace_left, top + panel_top, trace_width, height};
  std::vector<std::vector<double>> after;
  for (const auto& v : m.values) {
    const auto skip = std::min<std::size_t>(static_cast<std::size_t>(std::max(frame.burn_in, 0L)),
                                            v.size());
    after.emplace_back(v.begin() + static_cast<std::ptrdiff_t>(skip), v.end());
  }
  const rank_bins r = bin_ranks(after, rank_bin_count);
  out += "<g class=\"panel\">\n";
  text(out, b.x, b.y - 10, m.name + ": ranks per chain after the burn-in",
       "font-size=\"13\" font-weight=\"bold\"");
  const double bin_width = b.w / static_cast<double>(rank_bin_count);
  const double tall = rank_band - 3;
  for (std::size_t c = 0; c < r.counts.size(); ++c) {
    const double bottom = b.y + (static_cast<double>(c) + 1) * rank_band - 1;
    text(out, b.x - 7, bottom - rank_band / 2 + 1, "chain " + std::to_string(c),
         "font-size=\"10\" fill=\"#333\" text-anchor=\"end\" dy=\"0.35em\"");
    for (std::size_t k = 0; k < rank_bin_count; ++k) {
      if (!(r.mean[k] > 0)) continue;
      const double h = std::min(r.counts[c][k] / r.mean[k] / 2, 1.0) * tall;
      out += "<rect class=\"rank\" x=\"" +
             coord(b.x + static_cast<double>(k) * bin_width + 1) + "\" y=\"" +
             coord(bottom - h) + "\" width=\"" + coord(bin_width - 2) + "\" height=\"" +
             coord(h) + "\" fill=\"" + std::string(colours[c % colour_count]) + "\"/>\n";
    }
    line(out, {b.x, bottom - tall / 2}, {b.x + b.w, bottom - tall / 2},
         "stroke=\"#444\" stroke-width=\"0.6\" stroke-dasharray=\"3 3\"");
  }
  text(out, b.x + b.w / 2, b.y + b.h + 20,
       "rank among all chains' samples, in " + std::to_string(rank_bin_count) +
           " bins (dashed: the chains' mean count; a full band: twice it or more)",
       "font-size=\"12\" text-anchor=\"middle\"");
  text(out, acf_left, b.y + 12, "Chains that agree reach the dashed line in",
       "font-size=\"12\" fill=\"#444\"");
  text(out, acf_left, b.y + 28, "every bin; a chain tall at one end and low at",
       "font-size=\"12\" fill=\"#444\"");
  text(out, acf_left, b.y + 44, "the other samples a region of its own.",
       "font-size=\"12\" fill=\"#444\"");
  close_panel(out, b, r.counts.empty() ? "no samples" : "");
}

void draw_acf(std::string& out, const plot_frame& frame, const plotted_measure& m, double top) {
  const box b{acf_left, top + panel_top, acf_width, panel_height};
  const std::size_t lags = shown_lags(m);
  double lo = -0.2, hi = 1;
  bool any = false;
  for (const auto& a : m.acf) {
    for (std::size_t k = 0; k < a.size() && k <= lags; ++k) {
      if (!std::isfinite(a[k])) continue;
      any = true;
      lo = std::min(lo, a[k]), hi = std::max(hi, a[k]);
    }
  }
  const axis x = make_axis(0, static_cast<double>(std::max<std::size_t>(lags, 1)), 5, false);
  const axis y{lo, hi, nice_step(hi - lo, 5)};
  const double per = frame.iterations_per_sample;
  const std::string step = std::isnan(per) ? "each chain's own spacing"
                           : plain(per) + (per == 1 ? " iteration" : " iterations");
  open_panel(out, b, x, y, !any, m.name + ": autocorrelation",
             "lag in samples (one lag = " + step + ")", "autocorrelation");
  if (any) {
    line(out, place(b, x, y, x.lo, 0), place(b, x, y, x.hi, 0),
         "class=\"zero\" stroke=\"#444\" stroke-width=\"1\"");
  }
  for (std::size_t c = 0; c < m.acf.size() && lags > 0; ++c) {
    std::vector<point> points;
    for (std::size_t k = 0; k < m.acf[c].size() && k <= lags; ++k) {
      if (std::isfinite(m.acf[c][k])) {
        points.push_back(place(b, x, y, static_cast<double>(k), m.acf[c][k]));
      }
    }
    polyline(out, "acf", c, points);
  }
  close_panel(out, b, !any ? "no samples" : lags == 0 ? "too few samples" : "");
}

std::vector<std::string> chain_names(const plot_frame& frame,
                                     const std::vector<plotted_measure>& measures) {
  std::vector<std::string> names = frame.chain_names;
  std::size_t chains = names.size();
  for (const auto& m : measures) chains = std::max({chains, m.values.size(), m.acf.size()});
  for (std::size_t c = names.size(); c < chains; ++c) names.push_back("chain " + std::to_string(c));
  return names;
}

// One swatch and name per chain, wrapped over lines; returns the lines used.
int draw_legend(std::string& out, const std::vector<std::string>& names, double top) {
  double x = margin;
  int lines = names.empty() ? 0 : 1;
  out += "<g class=\"legend\">\n";
  for (std::size_t c = 0; c < names.size(); ++c) {
    const double width = 30 + char_width * static_cast<double>(names[c].size()) + 20;
    if (x > margin && x + width > page_width - margin) x = margin, ++lines;
    const double y = top + (lines - 1) * legend_line;
    out += "<line x1=\"" + coord(x) + "\" y1=\"" + coord(y) + "\" x2=\"" + coord(x + 24) +
           "\" y2=\"" + coord(y) + "\" " + stroke(c) + " stroke-width=\"3\"/>\n";
    text(out, x + 30, y, names[c], "font-size=\"12\" dy=\"0.35em\"");
    x += width;
  }
  out += "</g>\n";
  return lines;
}

}  // namespace

std::string plot_svg(const plot_frame& frame, const std::vector<plotted_measure>& measures) {
  std::string body;
  text(body, margin, margin + 14, frame.title, "font-size=\"16\" font-weight=\"bold\"");
  const int lines = draw_legend(body, chain_names(frame, measures), margin + 38);
  double top = margin + 38 + lines * legend_line;
  if (measures.empty()) {
    text(body, margin, top + 20, "no measures", "class=\"note\" font-size=\"13\" fill=\"#666\"");
    top += 40;
  }
  for (const plotted_measure& m : measures) {
    draw_trace(body, frame, m, top);
    draw_acf(body, frame, m, top);
    top += row_height;
    if (m.values.size() >= rank_chains) {
      draw_ranks(body, frame, m, top);
      top += panel_top + rank_band * static_cast<double>(m.values.size()) + 40;
    }
  }
  const std::string height = coord(top + margin);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coord(page_width) +
         "\" height=\"" + height + "\" viewBox=\"0 0 " + coord(page_width) + " " + height +
         "\" font-family=\"sans-serif\">\n<title>" + escaped(frame.title) + "</title>\n"
         "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + body +
         "</svg>\n";
}
