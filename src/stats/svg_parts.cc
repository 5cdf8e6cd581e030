#include "stats/svg_parts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace svg {

std::string escaped(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 cannot carry the other control characters at all.
        out += static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
    }
  }
  return out;
}

// Locale-independent, unlike printf.
std::string fixed(double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

std::string coord(double v) { return fixed(v, 1); }

// `v` with no more decimals than it needs, at most `decimals`.
std::string trimmed(double v, int decimals) {
  std::string s = fixed(v, std::max(decimals, 0));
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

// The unit of an axis's tick labels: thousands and up only on axes with
// big numbers, and never finer than the step, so "200k" rather than "0.2M".
std::pair<double, std::string> tick_unit(const std::vector<double>& ticks, double step) {
  double biggest = 0;
  for (const double t : ticks) biggest = std::max(biggest, std::abs(t));
  if (biggest < 1e4) return {1, ""};
  if (step >= 1e9) return {1e9, "G"};
  if (step >= 1e6) return {1e6, "M"};
  if (step >= 1e3) return {1e3, "k"};
  return {1, ""};
}

// A tick label: "0.25", "1500", "200k", "1.2M".
std::string tick_label(double v, double step, const std::pair<double, std::string>& unit) {
  const int decimals = static_cast<int>(-std::floor(std::log10(step / unit.first) + 1e-9));
  return trimmed(v / unit.first, std::min(decimals, 12)) + unit.second;
}

// 1, 2 or 5 times a power of ten, giving about `target` steps over `span`.
double nice_step(double span, int target) {
  const double rough = span / target;
  const double magnitude = std::pow(10, std::floor(std::log10(rough)));
  const double f = rough / magnitude;
  return magnitude * (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10);
}

// An axis over [lo, hi]; `widen` stretches it out to whole steps, so the
// values on a trace never touch the frame at odd places.
axis make_axis(double lo, double hi, int target, bool widen) {
  if (!(hi > lo)) {
    const double pad = lo == 0 ? 1 : std::abs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  const double step = nice_step(hi - lo, target);
  if (widen) {
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
  }
  return {lo, hi, step};
}

std::vector<double> ticks(const axis& a) {
  std::vector<double> out;
  if (!(a.step > 0) || !std::isfinite(a.lo / a.step)) return out;
  // Whole multiples of the step, counted rather than summed so they stay round;
  // the cap stops a range too narrow for doubles from looping.
  for (double k = std::ceil(a.lo / a.step - 1e-9); k * a.step <= a.hi + a.step * 1e-9; ++k) {
    out.push_back(std::abs(k) < 0.5 ? 0.0 : k * a.step);
    if (out.size() > 50) break;
  }
  return out;
}

double to_px(const axis& a, double v, double start, double length) {
  return start + (v - a.lo) / (a.hi - a.lo) * length;
}

point place(const box& b, const axis& x, const axis& y, double vx, double vy) {
  return {to_px(x, vx, b.x, b.w), b.y + b.h - to_px(y, vy, 0, b.h)};
}

// A number as people write it: "1000", "0.5", "2.5e+07".
std::string plain(double v) {
  if (v == std::round(v) && std::abs(v) < 1e15) return fixed(v, 0);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
  return std::string(buf, r.ptr);
}

std::string stroke(std::size_t chain) {
  std::string s = "stroke=\"" + std::string(colours[chain % colour_count]) + "\"";
  const std::string_view dash = dashes[chain / colour_count % std::size(dashes)];
  if (!dash.empty()) s += " stroke-dasharray=\"" + std::string(dash) + "\"";
  return s;
}

void text(std::string& out, double x, double y, std::string_view content,
          std::string_view attributes) {
  // Appended piece by piece: g++ 12 at -O3 warns falsely on "literal" + string.
  out += "<text x=\"";
  out += coord(x);
  out += "\" y=\"";
  out += coord(y);
  out += '"';
  if (!attributes.empty()) {
    out += ' ';
    out += attributes;
  }
  out += '>';
  out += escaped(content);
  out += "</text>\n";
}

void line(std::string& out, point a, point b, std::string_view attributes) {
  out += "<line x1=\"" + coord(a.x) + "\" y1=\"" + coord(a.y) + "\" x2=\"" + coord(b.x) +
         "\" y2=\"" + coord(b.y) + "\" " + std::string(attributes) + "/>\n";
}

// A panel's heading, grid, ticks and axis labels (no ticks on a panel with
// nothing to read off); the caller's drawing goes between this and
// close_panel, so the frame lies on top of the data.
void open_panel(std::string& out, const box& b, const axis& x, const axis& y, bool bare,
                std::string_view heading, std::string_view x_label, std::string_view y_label) {
  out += "<g class=\"panel\">\n";
  text(out, b.x, b.y - 10, heading, "font-size=\"13\" font-weight=\"bold\"");
  const std::vector<double> x_ticks = bare ? std::vector<double>() : ticks(x);
  const std::vector<double> y_ticks = bare ? std::vector<double>() : ticks(y);
  const auto x_unit = tick_unit(x_ticks, x.step), y_unit = tick_unit(y_ticks, y.step);
  for (const double t : x_ticks) {
    const double px = to_px(x, t, b.x, b.w);
    line(out, {px, b.y}, {px, b.y + b.h}, "stroke=\"#e6e6e6\"");
    line(out, {px, b.y + b.h}, {px, b.y + b.h + 4}, "stroke=\"#666\"");
    text(out, px, b.y + b.h + 17, tick_label(t, x.step, x_unit),
         "font-size=\"11\" fill=\"#333\" text-anchor=\"middle\"");
  }
  for (const double t : y_ticks) {
    const double py = b.y + b.h - to_px(y, t, 0, b.h);
    line(out, {b.x, py}, {b.x + b.w, py}, "stroke=\"#e6e6e6\"");
    line(out, {b.x - 4, py}, {b.x, py}, "stroke=\"#666\"");
    text(out, b.x - 7, py, tick_label(t, y.step, y_unit),
         "font-size=\"11\" fill=\"#333\" text-anchor=\"end\" dy=\"0.35em\"");
  }
  text(out, b.x + b.w / 2, b.y + b.h + 38, x_label, "font-size=\"12\" text-anchor=\"middle\"");
  const std::string at = coord(b.x - 62) + "," + coord(b.y + b.h / 2);
  text(out, 0, 0, y_label,
       "font-size=\"12\" text-anchor=\"middle\" transform=\"translate(" + at + ") rotate(-90)\"");
}

void close_panel(std::string& out, const box& b, std::string_view note) {
  if (!note.empty()) {
    text(out, b.x + b.w / 2, b.y + b.h / 2, note,
         "class=\"note\" font-size=\"13\" fill=\"#666\" text-anchor=\"middle\"");
  }
  out += "<rect class=\"area\" x=\"" + coord(b.x) + "\" y=\"" + coord(b.y) + "\" width=\"" +
         coord(b.w) + "\" height=\"" + coord(b.h) + "\" fill=\"none\" stroke=\"#888\"/>\n";
  out += "</g>\n";
}

}  // namespace svg
