// The picture of a run: a well-formed SVG whatever the names and values,
// every point inside its panel, long series thinned without losing spikes,
// and the autocorrelation drawn as far as the chains need.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "stats/plot.h"

namespace {

// Why `xml` is not one well-formed element ("" when it is): tags balance,
// attribute values are quoted, and text holds no raw '<' and no '&' outside
// an entity.
std::string xml_fault(const std::string& xml) {
  std::vector<std::string> open;
  bool had_root = false;
  std::size_t i = 0;
  auto entity_ok = [&](std::size_t at) {
    for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (xml.compare(at, std::char_traits<char>::length(e), e) == 0) return true;
    }
    return false;
  };
  while (i < xml.size()) {
    if (xml[i] == '&' && !entity_ok(i)) return "bare & at " + std::to_string(i);
    if (xml[i] == '>') return "bare > at " + std::to_string(i);
    if (xml[i] != '<') {
      if (open.empty() && !std::isspace(static_cast<unsigned char>(xml[i]))) {
        return "text outside the root at " + std::to_string(i);
      }
      ++i;
      continue;
    }
    if (xml.compare(i, 2, "<?") == 0) {
      const std::size_t end = xml.find("?>", i);
      if (end == std::string::npos || had_root) return "bad declaration";
      i = end + 2;
      continue;
    }
    const bool closing = xml.compare(i, 2, "</") == 0;
    std::size_t j = i + (closing ? 2 : 1);
    const std::size_t name_start = j;
    while (j < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[j])) || xml[j] == '-')) {
      ++j;
    }
    const std::string name = xml.substr(name_start, j - name_start);
    if (name.empty()) return "tag without a name at " + std::to_string(i);
    bool quoted = false;
    for (; j < xml.size() && (quoted || xml[j] != '>'); ++j) {
      if (xml[j] == '"') quoted = !quoted;
      if (quoted && xml[j] == '<') return "< in an attribute of " + name;
      if (quoted && xml[j] == '&' && !entity_ok(j)) return "bare & in an attribute of " + name;
      if (!quoted && xml[j] == '=' && (j + 1 >= xml.size() || xml[j + 1] != '"')) {
        return "unquoted attribute in " + name;
      }
    }
    if (j >= xml.size()) return "unterminated tag " + name;
    const bool self_closing = xml[j - 1] == '/';
    if (closing) {
      if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
      open.pop_back();
    } else if (!self_closing) {
      if (open.empty() && had_root) return "second root " + name;
      open.push_back(name);
      had_root = true;
    }
    i = j + 1;
  }
  if (!open.empty()) return "<" + open.back() + "> never closed";
  return had_root ? "" : "no root element";
}

// xmllint's opinion too, where it is installed ("" when it has none or finds
// nothing wrong).
std::string xmllint_fault(const std::string& xml) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return "";
  // ctest runs the cases of this file side by side: one file each.
  static int written = 0;
  const std::string path = testing::TempDir() + "plot_test." + std::to_string(getpid()) + "." +
                           std::to_string(written++) + ".svg";
  std::ofstream(path) << xml;
  const int status = std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str());
  std::remove(path.c_str());
  return status == 0 ? "" : "xmllint rejects the document";
}

struct xy {
  double x, y;
};

// A coordinate as the plot writes it in a points list: one decimal, then ','.
std::string coord_of(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, ",%.1f ", v);
  return buf;
}

// The value of attribute `name` in the tag that starts at `at`.
std::string attribute(const std::string& svg, std::size_t at, const std::string& name) {
  const std::size_t end = svg.find('>', at);
  const std::size_t key = svg.find(" " + name + "=\"", at);
  if (key == std::string::npos || key > end) return "";
  const std::size_t start = key + name.size() + 3;
  return svg.substr(start, svg.find('"', start) - start);
}

// Every polyline of class `cls` in `svg`, as its points.
std::vector<std::vector<xy>> polylines(const std::string& svg, const std::string& cls) {
  std::vector<std::vector<xy>> lines;
  const std::string tag = "<polyline class=\"" + cls + "\"";
  for (std::size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) {
    std::vector<xy> points;
    const std::string list = attribute(svg, at, "points");
    const char* p = list.c_str();
    char* end = nullptr;
    while (*p != '\0') {
      const double x = std::strtod(p, &end);
      const double y = std::strtod(end + 1, &end);  // past the comma
      points.push_back({x, y});
      p = end;
      while (*p == ' ') ++p;
    }
    lines.push_back(points);
  }
  return lines;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Geometric decay from 1 at lag 0 by `rate` a lag, `n` lags.
std::vector<double> decaying(double rate, std::size_t n) {
  std::vector<double> acf(n);
  for (std::size_t k = 0; k < n; ++k) acf[k] = std::pow(rate, static_cast<double>(k));
  return acf;
}

TEST(PlotSvg, IsOneWellFormedDocumentWithEveryTextEscaped) {
  const plot_frame frame{"n < 5 & \"odd\" > 4", {"a<b", "c&d", "\"e\">"}, 1000, 1};
  plotted_measure m{"x<y & \"z\"", {}, {}};
  for (int c = 0; c < 3; ++c) {
    std::vector<double> v(200);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(i * (c + 1) * 0.1) * 10 + c;
    m.values.push_back(v);
    m.acf.push_back(decaying(0.8, 200));
  }
  const std::string svg = plot_svg(frame, {m, m});
  EXPECT_EQ(xml_fault(svg), "");
  EXPECT_EQ(xmllint_fault(svg), "");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0U);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  // Self-contained: nothing to run and nothing to fetch.
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("href"), std::string::npos);
  EXPECT_EQ(svg.find("url("), std::string::npos);
  for (const char* raw : {"a<b", "c&d", "\"e\">", "x<y", "n < 5"}) {
    EXPECT_EQ(svg.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(svg.find("n &lt; 5 &amp; &quot;odd&quot; &gt; 4"), std::string::npos);
  EXPECT_NE(svg.find(">a&lt;b<"), std::string::npos);
  EXPECT_NE(svg.find(">c&amp;d<"), std::string::npos);
  EXPECT_NE(svg.find(">&quot;e&quot;&gt;<"), std::string::npos);
  EXPECT_NE(svg.find("x&lt;y &amp; &quot;z&quot;"), std::string::npos);
  // One trace and one autocorrelation line per chain and measure.
  EXPECT_EQ(polylines(svg, "trace").size(), 6U);
  EXPECT_EQ(polylines(svg, "acf").size(), 6U);
  EXPECT_NE(svg.find("1000 iterations"), std::string::npos);
}

// Negative values, a constant measure and an autocorrelation below -0.2 all
// stay within the frames they are drawn in.
TEST(PlotSvg, DrawsEveryPointInsideItsPanel) {
  plotted_measure swinging{"swinging", {{-50, 3, 1e4, -7.5, 0}, {2, 2, 2}}, {}};
  swinging.acf = {{1, -0.6, 0.3, -0.1, 0.02}, {1, 0, 0}};
  const plotted_measure constant{"constant", {{7, 7, 7, 7}, {7, 7}}, {{1, 0, 0, 0}, {1, 0}}};
  const std::string svg = plot_svg({"ranges", {}, 1, 10}, {swinging, constant});
  ASSERT_EQ(xml_fault(svg), "");
  const std::string open = "<g class=\"panel\">";
  std::size_t panels = 0;
  std::size_t drawn = 0;
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    ++panels;
    const std::string panel = svg.substr(at, svg.find("</g>", at) - at);
    const std::size_t rect = panel.find("<rect class=\"area\"");
    ASSERT_NE(rect, std::string::npos);
    const double x = std::stod(attribute(panel, rect, "x"));
    const double y = std::stod(attribute(panel, rect, "y"));
    const double w = std::stod(attribute(panel, rect, "width"));
    const double h = std::stod(attribute(panel, rect, "height"));
    for (const char* cls : {"trace", "acf"}) {
      for (const auto& line : polylines(panel, cls)) {
        for (const xy p : line) {
          ++drawn;
          EXPECT_GE(p.x, x - 0.05) << cls;
          EXPECT_LE(p.x, x + w + 0.05) << cls;
          EXPECT_GE(p.y, y - 0.05) << cls;
          EXPECT_LE(p.y, y + h + 0.05) << cls;
        }
      }
    }
  }
  EXPECT_EQ(panels, 4U);
  EXPECT_EQ(drawn, 5U + 3 + 3 + 3 + 4 + 2 + 3 + 2);  // every value, lags 0 to 2
  EXPECT_EQ(svg.find("no samples"), std::string::npos);
}

TEST(PlotSvg, SkipsNonFiniteValuesAndNotesEmptySeries) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  plotted_measure gappy{"gappy", {{1, nan, 2, inf, 3, -inf}, std::vector<double>(40, nan)}, {}};
  gappy.acf = {{1, nan, 0.2, 0.1, 0.0, 0.0}, std::vector<double>(40, nan)};
  const plotted_measure empty{"empty", {}, {}};
  const plotted_measure unsampled{"unsampled", {{}, {}}, {{}, {}}};
  const std::string svg = plot_svg({"gaps", {"one", "two"}, 1, 1}, {gappy, empty, unsampled});
  EXPECT_EQ(xml_fault(svg), "");
  EXPECT_EQ(xmllint_fault(svg), "");
  const auto traces = polylines(svg, "trace");
  ASSERT_EQ(traces.size(), 1U);  // the chain of NaN draws nothing
  EXPECT_EQ(traces[0].size(), 3U);
  // Both panels of the two measures without samples say so; gappy's do not.
  EXPECT_EQ(count(svg, ">no samples<"), 4U);
  for (const char* word : {"nan", "NaN", "inf", "INF"}) {
    EXPECT_EQ(svg.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(xml_fault(plot_svg({"nothing", {}, 1, 1}, {})), "");
}

// A million samples, flat but for one spike and one dip a sample wide.
TEST(PlotSvg, ThinsAMillionSamplesKeepingSpikes) {
  std::vector<double> v(1'000'000, 0.0);
  v[654'321] = 5;
  v[123'456] = -3;
  const plotted_measure m{"spiky", {v, v}, {decaying(0.5, v.size()), decaying(0.5, v.size())}};
  const std::string svg = plot_svg({"long", {}, 1, 1}, {m});
  EXPECT_LT(svg.size(), 150'000U);
  const auto traces = polylines(svg, "trace");
  ASSERT_EQ(traces.size(), 2U);
  for (const auto& line : traces) {
    EXPECT_LE(line.size(), 2000U);
    std::set<double> heights;
    for (std::size_t i = 0; i < line.size(); ++i) {
      heights.insert(line[i].y);
      if (i > 0) {
        EXPECT_LE(line[i - 1].x, line[i].x);  // in sample order
      }
    }
    ASSERT_EQ(heights.size(), 3U);  // the flat line, the spike and the dip
    const double flat = traces[0][0].y;
    EXPECT_LT(*heights.begin(), flat);   // the spike, above
    EXPECT_GT(*heights.rbegin(), flat);  // the dip, below
  }
}

// The points of the first autocorrelation line for chains whose acf settle
// below 0.05 at the lags given by `rates`, series of `n` samples.
std::size_t acf_points(const std::vector<double>& rates, std::size_t n) {
  plotted_measure m{"m", {}, {}};
  for (const double rate : rates) {
    m.values.emplace_back(n, 1.0);
    m.acf.push_back(decaying(rate, n));
  }
  const auto lines = polylines(plot_svg({"lags", {}, 1, 1}, {m}), "acf");
  return lines.size() == rates.size() ? lines[0].size() : 0;
}

TEST(PlotSvg, DrawsLagsUntilEveryChainHasSettled) {
  // 0.7^k drops below 0.05 at lag 9, 0.8^k at lag 14: three times the later, 42 lags.
  EXPECT_EQ(acf_points({0.7, 0.8}, 500), 43U);
  EXPECT_EQ(acf_points({0.8, 0.7}, 500), 43U);
  // Settled at once: still 20 lags.
  EXPECT_EQ(acf_points({0.01}, 500), 21U);
  // Never settled: half the series, but at most 1000 lags.
  EXPECT_EQ(acf_points({0.999, 0.5}, 500), 251U);
  EXPECT_EQ(acf_points({1.0}, 5000), 1001U);
  // Too short for even 20 lags: half the series.
  EXPECT_EQ(acf_points({0.5}, 16), 9U);
}

// The panel boxes (x, y, width, height) of `svg`, in order.
std::vector<std::vector<double>> panel_boxes(const std::string& svg) {
  std::vector<std::vector<double>> boxes;
  const std::string tag = "<rect class=\"area\"";
  for (std::size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) {
    boxes.push_back({std::stod(attribute(svg, at, "x")), std::stod(attribute(svg, at, "y")),
                     std::stod(attribute(svg, at, "width")),
                     std::stod(attribute(svg, at, "height"))});
  }
  return boxes;
}

TEST(PlotSvg, ShadesTheBurnInAndFitsTheAxisToTheSamplesAfterIt) {
  // A burn-in spike of 1000, then values between 5 and 6.
  const plotted_measure m{"edges", {{1000, 400, 5, 6, 5, 6, 5, 6}, {0, 5.5, 6, 5, 6, 5, 6, 5}},
                          {{1, 0, 0, 0}, {1, 0, 0, 0}}};
  plot_frame frame{"burn-in", {}, 1, 1};
  frame.burn_in = 2;
  const std::string svg = plot_svg(frame, {m});
  ASSERT_EQ(xml_fault(svg), "");
  EXPECT_EQ(xmllint_fault(svg), "");
  const auto boxes = panel_boxes(svg);
  ASSERT_EQ(boxes.size(), 2U);
  const double x = boxes[0][0], y = boxes[0][1], w = boxes[0][2], h = boxes[0][3];
  // Samples 1 and 2 of 1..8 shaded: up to sample 2.5, 1.5/7 of the width.
  const std::size_t shade = svg.find("<rect class=\"burn-in\"");
  ASSERT_NE(shade, std::string::npos);
  EXPECT_NEAR(std::stod(attribute(svg, shade, "width")), w * 1.5 / 7, 0.11);
  EXPECT_NE(svg.find(">burn-in<"), std::string::npos);
  // No tick as high as the spike: the axis is that of 5..6.
  EXPECT_EQ(svg.find(">1000<"), std::string::npos);
  EXPECT_EQ(svg.find(">400<"), std::string::npos);
  double lowest = y + h, highest = y;
  for (const auto& line : polylines(svg, "trace")) {
    for (const xy p : line) {
      EXPECT_GE(p.y, y - 0.05);
      EXPECT_LE(p.y, y + h + 0.05);
      EXPECT_GE(p.x, x - 0.05);
      EXPECT_LE(p.x, x + w + 0.05);
      if (p.x > x + w * 2 / 7) lowest = std::min(lowest, p.y), highest = std::max(highest, p.y);
    }
  }
  // The kept values spread over most of the panel's height.
  EXPECT_GT(highest - lowest, h / 3);
  // Chain 0 leaves through the top edge and comes back: cut at the frame.
  EXPECT_NE(svg.find(coord_of(y)), std::string::npos);
}

TEST(PlotSvg, DrawsRankPlotsFromFiveChainsOn) {
  for (const std::size_t chains : {4U, 5U, 16U}) {
    plotted_measure m{"edges", {}, {}};
    for (std::size_t c = 0; c < chains; ++c) {
      std::vector<double> v(200);
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>((i * 7 + c * 3) % 41);
      m.values.push_back(v);
      m.acf.push_back({1, 0.1, 0});
    }
    plot_frame frame{"ranks", {}, 1, 1};
    frame.burn_in = 100;
    const std::string svg = plot_svg(frame, {m});
    ASSERT_EQ(xml_fault(svg), "") << chains;
    EXPECT_EQ(xmllint_fault(svg), "") << chains;
    const std::size_t bars = count(svg, "<rect class=\"rank\"");
    EXPECT_EQ(bars, chains > 4 ? chains * 20 : 0U) << chains;
    EXPECT_EQ(panel_boxes(svg).size(), chains > 4 ? 3U : 2U) << chains;
    EXPECT_EQ(count(svg, ": ranks per chain after the burn-in<"), chains > 4 ? 1U : 0U);
  }
}

}  // namespace
