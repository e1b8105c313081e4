/*
 * Draws a grid of scores as one SVG page, written to a stream as text. Write sorts both axes,
 * finds the score range, then emits cells, axes, colour bar and footnote; later elements paint
 * over earlier ones. Frame turns log10 values into page coordinates and ScoreRange turns scores
 * into shades, so cells, ticks and bar share one geometry and one colour scale. The title, labels
 * and higherIsBetter are read during Write and have to be set before it. Each axis needs at least
 * one value, and its values must be positive.
 */
#include "tools/search/SvgHeatMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "tools/runtime/NumberText.h"

namespace {

// Page units: the plot covers x 100 to 660 and y 60 to 460, the colour bar starts at x 700, and
// the page is 814 by 540. Captions and tick labels sit at fixed offsets in the margins, so
// shrinking a margin can cut them off.
constexpr double kLeft = 100.0, kTop = 60.0, kWidth = 560.0, kHeight = 400.0;
constexpr double kLegendLeft = kLeft + kWidth + 40.0, kLegendWidth = 24.0;
constexpr double kTotalWidth = kLegendLeft + kLegendWidth + 90.0, kTotalHeight = kTop + kHeight + 80.0;

// Goes character by character, so the & of an inserted entity is not escaped again.
std::string Escaped(const std::string& text) {
    std::string s;
    for (char c : text) {
        switch (c) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            default: s += c;
        }
    }
    return s;
}

std::string Num(double v) { return NumberText::Fixed(v, 2); }

std::string Short(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5g", v);
    return buffer;
}

// Six significant digits hide the rounding noise of a multiplied step: 0.30000000000000004 shows
// as 0.3.
std::string Tick(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

// The label of the value at `index`: the given one, else the value itself.
std::string AxisLabel(const std::vector<std::string>& labels, const std::vector<double>& values, std::size_t index) {
    return index < labels.size() && !labels[index].empty() ? labels[index] : Short(values[index]);
}

// Cell edges in log10 scale, sorted by value: halfway to the neighbours, and
// at the ends as far out as the nearest neighbour is (half a decade alone).
std::vector<double> Edges(const std::vector<double>& sortedLogs) {
    // Must be at least 1. Logs 0, 1, 3 give edges -0.5, 0.5, 2, 4, and the cell at position i lies
    // between edges i and i + 1.
    const std::size_t n = sortedLogs.size();
    std::vector<double> edges(n + 1);
    for (std::size_t i = 1; i < n; ++i) edges[i] = (sortedLogs[i - 1] + sortedLogs[i]) / 2.0;
    const double firstHalf = n > 1 ? (sortedLogs[1] - sortedLogs[0]) / 2.0 : 0.5;
    const double lastHalf = n > 1 ? (sortedLogs[n - 1] - sortedLogs[n - 2]) / 2.0 : 0.5;
    edges[0] = sortedLogs[0] - firstHalf;
    edges[n] = sortedLogs[n - 1] + lastHalf;
    return edges;
}

struct Axis {
    std::vector<std::size_t> order;  // position -> index into the values
    std::vector<double> edges;       // log10 edges by position
    double Span() const { return edges.back() - edges.front(); }
};

// Sorts indexes, not values, so that cells and tick labels can stay in the caller's order. Values
// 100, 1, 10 give order 1, 2, 0 and edges -0.5, 0.5, 1.5, 2.5.
Axis MakeAxis(const std::vector<double>& values) {
    Axis axis;
    axis.order.resize(values.size());
    std::iota(axis.order.begin(), axis.order.end(), std::size_t{0});
    std::sort(axis.order.begin(), axis.order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> logs;
    for (std::size_t i : axis.order) logs.push_back(std::log10(values[i]));
    axis.edges = Edges(logs);
    return axis;
}

// A perceptually even scale from dark blue (worst) to yellow (best).
std::string Colour(double t) {
    static const double stops[][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
    t = std::clamp(t, 0.0, 1.0) * 4.0;
    // Capped at 3 so that t = 1 uses the last pair of stops with f = 1 instead of reading past the
    // table. An input of 0.6 scales to 2.4: segment 2, f = 0.4, colour #39a77b.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(t), 3);
    const double f = t - static_cast<double>(i);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x",
                  static_cast<unsigned>(std::lround(stops[i][0] + f * (stops[i + 1][0] - stops[i][0]))),
                  static_cast<unsigned>(std::lround(stops[i][1] + f * (stops[i + 1][1] - stops[i][1]))),
                  static_cast<unsigned>(std::lround(stops[i][2] + f * (stops[i + 1][2] - stops[i][2]))));
    return buffer;
}

}  // namespace

// Where the axes' log values lie on the page.
struct SvgHeatMap::Frame {
    Axis x;
    Axis y;
    // With edges from -0.5 to 2.5, a log value of 1 lands at 100 + 1.5 / 3 * 560 = 380.
    double Px(double logValue) const { return kLeft + (logValue - x.edges.front()) / x.Span() * kWidth; }
    // Larger values upwards.
    double Py(double logValue) const { return kTop + kHeight - (logValue - y.edges.front()) / y.Span() * kHeight; }
};

// The lowest and highest score of the cells that have one.
struct SvgHeatMap::ScoreRange {
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    int decimals = 4;  // of the cells' values: 4 for scores within [-1, 1], fewer for larger ones

    // 0 at the worst score, 1 at the best.
    double Shade(double score, bool higherBetter) const {
        // The bounds are equal when no cell has a score, and dividing would then give NaN. Where
        // lower is better the shade is mirrored: 0.3 within 0.2 to 0.6 gives 1 - 0.25 = 0.75.
        const double t = high > low ? (score - low) / (high - low) : 1.0;
        return higherBetter ? t : 1.0 - t;
    }
};

SvgHeatMap::ScoreRange SvgHeatMap::Range() const {
    ScoreRange r;
    for (const Cell& c : fCells) {
        if (!c.hasScore) continue;
        r.low = r.any ? std::min(r.low, c.score) : c.score;
        r.high = r.any ? std::max(r.high, c.score) : c.score;
        r.any = true;
    }
    // Taken before the widening below, so the decimals follow the real scores: a lone score of 1
    // keeps 4 decimals though its band reaches 1.01.
    const double largest = std::max(std::fabs(r.low), std::fabs(r.high));
    // One score everywhere: a narrow band around it, so that the bar still has its ticks.
    if (r.any && r.high == r.low) {
        // 1% of the score, or 0.001 near zero, where 1% would vanish. A lone 0.85 gives 0.8415 to
        // 0.8585 and gets the middle colour.
        const double band = std::max(std::fabs(r.low) * 0.01, 1e-3);
        r.low -= band;
        r.high += band;
    }
    // A largest score of 3.2 gets 3 decimals, 12.3 gets 2, 250 gets 1 and 5000 none. The first
    // branch also keeps 0 away from the logarithm.
    r.decimals = largest <= 1.0 ? 4 : std::clamp(3 - static_cast<int>(std::floor(std::log10(largest))), 0, 3);
    return r;
}

SvgHeatMap::SvgHeatMap(std::vector<double> xs, std::vector<double> ys, std::vector<Cell> cells, long best)
    : fXs(std::move(xs)), fYs(std::move(ys)), fCells(std::move(cells)), fBest(best) {}

void SvgHeatMap::Write(std::ostream& out) const {
    const Frame f{MakeAxis(fXs), MakeAxis(fYs)};
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(kTotalWidth) << "\" height=\""
        << Num(kTotalHeight) << "\" viewBox=\"0 0 " << Num(kTotalWidth) << " " << Num(kTotalHeight)
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<title>" << Escaped(title) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << Num(kLeft + kWidth / 2) << "\" y=\"30\" text-anchor=\"middle\" font-size=\"15\">"
        << Escaped(title) << "</text>\n";

    const ScoreRange range = Range();
    WriteCells(out, f, range);
    WriteAxes(out, f);
    WriteLegend(out, range);
    WriteFootnote(out);
    out << "</svg>\n";
}

std::vector<double> SvgHeatMap::ScaleTicks(double low, double high) {
    if (!(high > low)) return {low};
    const double range = high - low;
    // The search starts one power of ten above the range's own. For 0.81 to 0.93 the range of 0.12
    // gives top = 0, and the first step to fit is 0.025, with ticks 0.825, 0.85, 0.875, 0.9 and
    // 0.925.
    const int top = static_cast<int>(std::floor(std::log10(range))) + 1;
    // Round steps from large to small: the first that gives 3 to 5 ticks.
    for (int e = top; e >= top - 3; --e) {
        for (double m : {5.0, 2.5, 2.0, 1.0}) {
            const double step = m * std::pow(10.0, e);
            // Both count in steps. The slack keeps a bound that is itself a multiple: 0.3 / 0.1
            // comes out just under 3, and floor alone would lose that tick.
            const double first = std::ceil(low / step - 1e-9), last = std::floor(high / step + 1e-9);
            const double count = last - first + 1.0;
            if (count < 3.0 || count > 5.0) continue;
            std::vector<double> ticks;
            // Zero is written out because ceil can return -0, which would be printed as "-0".
            for (double k = first; k <= last; k += 1.0) ticks.push_back(std::fabs(k) < 1e-9 ? 0.0 : k * step);
            return ticks;
        }
    }
    return {low, (low + high) / 2.0, high};
}

void SvgHeatMap::WriteCells(std::ostream& out, const Frame& f, const ScoreRange& r) const {
    out << "<g class=\"cells\">\n";
    for (std::size_t xp = 0; xp < f.x.order.size(); ++xp) {
        for (std::size_t yp = 0; yp < f.y.order.size(); ++yp) {
            // Leads from sorted positions back to the caller's layout, which fBest uses too. With
            // 4 ys, x index 2 and y index 1 give cell 9. fCells must hold one cell for each pair.
            const std::size_t index = f.x.order[xp] * fYs.size() + f.y.order[yp];
            const Cell& cell = fCells[index];
            const double left = f.Px(f.x.edges[xp]), right = f.Px(f.x.edges[xp + 1]);
            // y grows downwards on the page, so the higher edge value is the top.
            const double top = f.Py(f.y.edges[yp + 1]), bottom = f.Py(f.y.edges[yp]);
            const double t = r.Shade(cell.score, higherIsBetter);
            out << "<rect class=\"cell\" x=\"" << Num(left) << "\" y=\"" << Num(top) << "\" width=\""
                << Num(right - left) << "\" height=\"" << Num(bottom - top) << "\" fill=\""
                << (cell.hasScore ? Colour(t) : std::string("#bdbdbd")) << "\" stroke=\"white\" "
                << "stroke-width=\"0.5\"><title>" << Escaped(cell.tooltip) << "</title></rect>\n";
            const bool best = static_cast<long>(index) == fBest;
            if (best) {
                // The inset of half the stroke width keeps the outline inside its cell, where
                // neighbours drawn later do not cover half of it. The sizes are held at 0 or more
                // because a negative width is an error in SVG.
                out << "<rect class=\"best\" x=\"" << Num(left + 1.5) << "\" y=\"" << Num(top + 1.5) << "\" width=\""
                    << Num(std::max(0.0, right - left - 3)) << "\" height=\"" << Num(std::max(0.0, bottom - top - 3))
                    << "\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"3\"><title>best: "
                    << Escaped(cell.tooltip) << "</title></rect>\n";
            }
            // Text comes after fill and outline so that it lies on top. Shades below 0.6 count as
            // dark and get white letters.
            if (cell.hasScore) {
                WriteValue(out, cell, left, top, right - left, bottom - top, best, t < 0.6, r.decimals);
            }
        }
    }
    out << "</g>\n";
}

void SvgHeatMap::WriteValue(std::ostream& out, const Cell& cell, double left, double top, double width,
                            double height, bool best, bool darkFill, int decimals) const {
    const std::string value = NumberText::Fixed(cell.score, decimals);
    // The longer of the two lines sets the size, at an estimated 0.62 of the font size per
    // character. Six characters in a cell 28 wide allow 28 * 0.9 / 3.72 = 6.8.
    const double chars = static_cast<double>(std::max(value.size(), cell.note.size()));
    // As large as fits, at most the page's size; none in cells too small to read.
    const double size = std::min({12.0, width * 0.9 / (chars * 0.62), height * (cell.note.empty() ? 0.6 : 0.38)});
    // The cell keeps its fill, outline and tooltip. At a width of 22.4 the same six characters
    // come to 5.4 and are left out.
    if (size < 6.0) return;
    const double cx = left + width / 2, cy = top + height / 2;
    const char* colour = darkFill ? "white" : "black";
    // y is the baseline, so a lone value is moved down by 0.35 of its size to look centred; with a
    // note it moves up to make room below.
    out << "<text class=\"value\" x=\"" << Num(cx) << "\" y=\""
        << Num(cell.note.empty() ? cy + size * 0.35 : cy - size * 0.15) << "\" text-anchor=\"middle\" font-size=\""
        << Num(size) << "\" fill=\"" << colour << "\"" << (best ? " font-weight=\"bold\"" : "") << ">"
        << Escaped(value) << "</text>\n";
    if (!cell.note.empty()) {
        out << "<text class=\"note\" x=\"" << Num(cx) << "\" y=\"" << Num(cy + size * 0.95)
            << "\" text-anchor=\"middle\" font-size=\"" << Num(size * 0.85) << "\" fill=\"" << colour << "\""
            << (best ? " font-weight=\"bold\"" : "") << ">" << Escaped(cell.note) << "</text>\n";
    }
}

void SvgHeatMap::WriteAxes(std::ostream& out, const Frame& f) const {
    // Axes: a tick and a label per value, thinned to at most about 12.
    out << "<g class=\"axes\" fill=\"black\">\n";
    // The count divided by 12, rounded up: 12 values are all labelled, 13 give every second (7
    // labels), 30 every third (10).
    const std::size_t xEvery = (f.x.order.size() + 11) / 12, yEvery = (f.y.order.size() + 11) / 12;
    for (std::size_t xp = 0; xp < f.x.order.size(); xp += xEvery) {
        // The tick marks the middle of the cell, which for uneven values is not the value's own
        // place: with logs 0, 1, 3 the tick for 1 stands at 1.25.
        const double cx = f.Px((f.x.edges[xp] + f.x.edges[xp + 1]) / 2);
        out << "<line x1=\"" << Num(cx) << "\" y1=\"" << Num(kTop + kHeight) << "\" x2=\"" << Num(cx) << "\" y2=\""
            << Num(kTop + kHeight + 5) << "\" stroke=\"black\"/>"
            << "<text class=\"axis-tick\" x=\"" << Num(cx) << "\" y=\"" << Num(kTop + kHeight + 19) << "\" text-anchor=\"middle\">"
            << Escaped(AxisLabel(xTicks, fXs, f.x.order[xp])) << "</text>\n";
    }
    for (std::size_t yp = 0; yp < f.y.order.size(); yp += yEvery) {
        const double cy = f.Py((f.y.edges[yp] + f.y.edges[yp + 1]) / 2);
        out << "<line x1=\"" << Num(kLeft - 5) << "\" y1=\"" << Num(cy) << "\" x2=\"" << Num(kLeft) << "\" y2=\""
            << Num(cy) << "\" stroke=\"black\"/>"
            << "<text class=\"axis-tick\" x=\"" << Num(kLeft - 8) << "\" y=\"" << Num(cy + 4) << "\" text-anchor=\"end\">"
            << Escaped(AxisLabel(yTicks, fYs, f.y.order[yp])) << "</text>\n";
    }
    // Drawn after the cells, so the frame covers their white strokes at the border.
    out << "<rect x=\"" << Num(kLeft) << "\" y=\"" << Num(kTop) << "\" width=\"" << Num(kWidth) << "\" height=\""
        << Num(kHeight) << "\" fill=\"none\" stroke=\"black\"/>\n"
        << "<text x=\"" << Num(kLeft + kWidth / 2) << "\" y=\"" << Num(kTop + kHeight + 45)
        << "\" text-anchor=\"middle\" font-size=\"14\">" << Escaped(xLabel) << " (log scale)</text>\n"
        << "<text transform=\"translate(" << Num(kLeft - 70) << " " << Num(kTop + kHeight / 2)
        << ") rotate(-90)\" text-anchor=\"middle\" font-size=\"14\">" << Escaped(yLabel) << " (log scale)</text>\n"
        << "</g>\n";
}

void SvgHeatMap::WriteLegend(std::ostream& out, const ScoreRange& r) const {
    // Colour bar: best at the top.
    out << "<g class=\"legend\">\n<defs><linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
    // These five stops fall on Colour's own, and SVG blends linearly between them as Colour does,
    // so the bar matches the cells.
    for (int s = 0; s <= 4; ++s) {
        out << "<stop offset=\"" << Num(s / 4.0) << "\" stop-color=\"" << Colour(s / 4.0) << "\"/>";
    }
    out << "</linearGradient></defs>\n"
        << "<rect x=\"" << Num(kLegendLeft) << "\" y=\"" << Num(kTop) << "\" width=\"" << Num(kLegendWidth)
        << "\" height=\"" << Num(kHeight) << "\" fill=\"url(#scale)\" stroke=\"black\"/>\n";
    if (r.any) {
        for (double tick : ScaleTicks(r.low, r.high)) {
            // Ticks use the same shade as the cells, so where lower is better the small values are
            // at the top: 0.3 within 0.2 to 0.6 lies at 460 - 0.75 * 400 = 160.
            const double y = kTop + kHeight - r.Shade(tick, higherIsBetter) * kHeight;
            const double right = kLegendLeft + kLegendWidth;
            out << "<line class=\"tick\" x1=\"" << Num(right) << "\" y1=\"" << Num(y) << "\" x2=\"" << Num(right + 5)
                << "\" y2=\"" << Num(y) << "\" stroke=\"black\"/><text class=\"tick\" x=\"" << Num(right + 8)
                << "\" y=\"" << Num(y + 4) << "\">" << Escaped(Tick(tick)) << "</text>\n";
        }
    }
    out << "<text transform=\"translate(" << Num(kLegendLeft + kLegendWidth + 62) << " " << Num(kTop + kHeight / 2)
        << ") rotate(90)\" text-anchor=\"middle\" font-size=\"13\">" << Escaped(scoreLabel) << "</text>\n"
        << "</g>\n";
}

void SvgHeatMap::WriteFootnote(std::ostream& out) const {
    // A single cell without a score is enough to add the sentence about grey.
    const bool anyMissing = std::any_of(fCells.begin(), fCells.end(), [](const Cell& c) { return !c.hasScore; });
    out << "<text class=\"footnote\" x=\"" << Num(kLeft) << "\" y=\"" << Num(kTotalHeight - 8)
        << "\" font-size=\"11\">Bold and outlined: the best point." << (anyMissing ? " Grey: the build failed." : "")
        << "</text>\n";
}
