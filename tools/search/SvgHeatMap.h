#ifndef ZANSVM_TOOLS_SVGHEATMAP_H
#define ZANSVM_TOOLS_SVGHEATMAP_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// A heat map of a score over two logarithmic axes as a standalone SVG
// document: one rectangle of class "cell" per pair of axis values, each
// spanning half the way in log scale to its neighbours, coloured on a
// scale from the worst to the best score, with a legend, labelled axes and
// the best cell marked. A cell without a score (a failed build) is grey.
class SvgHeatMap {
public:
    struct Cell {
        double score = 0.0;
        bool hasScore = false;
        std::string tooltip;  // shown by browsers on hover
    };

    // cells[x * ys.size() + y]; best < 0 when no cell has a score.
    SvgHeatMap(std::vector<double> xs, std::vector<double> ys, std::vector<Cell> cells, long best);

    std::string title;
    std::string xLabel;
    std::string yLabel;
    std::string scoreLabel;
    bool higherIsBetter = true;

    void Write(std::ostream& out) const;

private:
    struct Frame;
    struct ScoreRange;
    ScoreRange Range() const;
    void WriteCells(std::ostream& out, const Frame& f, const ScoreRange& r) const;
    void WriteAxes(std::ostream& out, const Frame& f) const;
    void WriteLegend(std::ostream& out, const ScoreRange& r) const;

    std::vector<double> fXs;
    std::vector<double> fYs;
    std::vector<Cell> fCells;
    long fBest;
};

#endif
