#ifndef ZANSVM_TOOLS_SVGHEATMAP_H
#define ZANSVM_TOOLS_SVGHEATMAP_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// A heat map of a score over two logarithmic axes as a standalone SVG
// document: one rectangle of class "cell" per pair of axis values, each
// spanning half the way in log scale to its neighbours, coloured on a
// scale from the worst to the best score and showing its score (text of
// class "value", bold in the best cell, which is outlined too), with a
// colour bar of 3 to 5 labelled ticks and labelled axes. A cell without a
// score (a failed build) is grey, and only then says a footnote so.
class SvgHeatMap {
public:
    struct Cell {
        double score = 0.0;
        bool hasScore = false;
        std::string tooltip;  // shown by browsers on hover
        std::string note;     // a second line under the score, e.g. "ε 10"
    };

    // cells[x * ys.size() + y]; best < 0 when no cell has a score.
    SvgHeatMap(std::vector<double> xs, std::vector<double> ys, std::vector<Cell> cells, long best);

    std::string title;
    std::string xLabel;
    std::string yLabel;
    std::string scoreLabel;
    bool higherIsBetter = true;
    // The axes' tick labels in the order of xs and ys; a missing one is the value itself.
    std::vector<std::string> xTicks;
    std::vector<std::string> yTicks;

    // The colour bar's ticks over [low, high]: 3 to 5 round values within it,
    // or low, the middle and high when no round step gives 3 to 5; one
    // value when low == high (the map widens a single score to a band).
    static std::vector<double> ScaleTicks(double low, double high);

    void Write(std::ostream& out) const;

private:
    struct Frame;
    struct ScoreRange;
    ScoreRange Range() const;
    void WriteCells(std::ostream& out, const Frame& f, const ScoreRange& r) const;
    void WriteValue(std::ostream& out, const Cell& cell, double left, double top, double width, double height,
                    bool best, bool darkFill, int decimals) const;
    void WriteAxes(std::ostream& out, const Frame& f) const;
    void WriteLegend(std::ostream& out, const ScoreRange& r) const;
    void WriteFootnote(std::ostream& out) const;

    std::vector<double> fXs;
    std::vector<double> fYs;
    std::vector<Cell> fCells;
    long fBest;
};

#endif
