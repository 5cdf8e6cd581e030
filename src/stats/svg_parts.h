// The pieces of the hand-written SVG pictures: escaped text, numbers as
// coordinates and tick labels, axes with round steps, and the frame of a
// panel with its grid, ticks and labels.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace svg {

// Okabe-Ito, without its yellow, which is too faint on white; past seven
// chains the colours repeat with a dash pattern.
constexpr std::string_view colours[] = {"#0072B2", "#E69F00", "#009E73", "#D55E00",
                                        "#56B4E9", "#CC79A7", "#000000"};
constexpr std::string_view dashes[] = {"", "6 3", "2 2", "8 3 2 3"};
constexpr std::size_t colour_count = std::size(colours);

struct box {
  double x, y, w, h;
};

// A range on one axis and the step between its ticks.
struct axis {
  double lo, hi, step;
};

struct point {
  double x, y;
};

// `text` with &, <, > and " as entities and other control characters as
// blanks (XML 1.0 cannot carry them).
std::string escaped(std::string_view text);
// `v` with `decimals` decimals, whatever the locale.
std::string fixed(double v, int decimals);
// A coordinate: one decimal.
std::string coord(double v);
// A number as people write it: "1000", "0.5", "2.5e+07".
std::string plain(double v);
// A tick label of `v` on an axis of step `step`, in the unit tick_unit gives.
std::pair<double, std::string> tick_unit(const std::vector<double>& ticks, double step);
std::string tick_label(double v, double step, const std::pair<double, std::string>& unit);
// 1, 2 or 5 times a power of ten, giving about `target` steps over `span`.
double nice_step(double span, int target);
// An axis over [lo, hi]; `widen` stretches it out to whole steps.
axis make_axis(double lo, double hi, int target, bool widen);
// The ticks of `a`: its whole multiples of the step.
std::vector<double> ticks(const axis& a);
// Where `v` falls on an axis drawn from `start` over `length` pixels.
double to_px(const axis& a, double v, double start, double length);
// The pixel of (vx, vy) in the panel `b` with axes x and y.
point place(const box& b, const axis& x, const axis& y, double vx, double vy);

// The stroke colour (and dashes) of chain `chain`, as attributes.
std::string stroke(std::size_t chain);
// Appends a <text> at (x, y), its content escaped.
void text(std::string& out, double x, double y, std::string_view content,
          std::string_view attributes = "");
// Appends a <line> from a to b.
void line(std::string& out, point a, point b, std::string_view attributes);

// A panel's heading, grid, ticks and axis labels (no ticks on a `bare`
// panel, with nothing to read off); the caller's drawing goes between this
// and close_panel, so the frame lies on top of the data.
void open_panel(std::string& out, const box& b, const axis& x, const axis& y, bool bare,
                std::string_view heading, std::string_view x_label, std::string_view y_label);
// The panel's `note` in its middle (when not empty), its frame, and the end
// of its group.
void close_panel(std::string& out, const box& b, std::string_view note);

}  // namespace svg
