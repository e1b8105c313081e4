#ifndef ZANCOMMONR_ZANCOMPONENTDISPLAY_H
#define ZANCOMMONR_ZANCOMPONENTDISPLAY_H

#include <ostream>
#include <string>
#include <vector>

#include "zancommonr/ZanCommonrExport.h"

// Display routines for component dumps. They write to the stream chosen with
// SetStream (standard output by default; SetStream(nullptr) restores it).
// Layout: a label is followed by ": " unless it already ends in a blank (then
// the values follow at once) or a colon (then one blank follows). Numbers use
// the stream's current format; every line ends with std::endl.
namespace ZanComponentDisplay {

ZANCOMMONR_EXPORT void SetStream(std::ostream* stream);
ZANCOMMONR_EXPORT std::ostream& GetStream();

// A text line, indented by two blanks per level (none for a level <= 0).
ZANCOMMONR_EXPORT void DisplayText(int level, const std::string& text);
// A labelled integer.
ZANCOMMONR_EXPORT void DisplayI(const std::string& label, int value);
// A labelled array of n doubles on one line, blank-separated; asColumn prints
// the label on its own line and then one value per line, indented by two
// blanks. A null array or n <= 0 prints the label alone.
ZANCOMMONR_EXPORT void DisplayDA(const std::string& label, const double* values, int n, bool asColumn);
// A labelled packed lower triangle of an n x n matrix: the label on its own
// line, then matrix row r (its r+1 values) per line, indented by two blanks.
// A packed array shorter than n(n+1)/2 is printed as far as it goes.
ZANCOMMONR_EXPORT void DisplayDVTR(const std::string& label, const std::vector<double>& packed, int n);

}  // namespace ZanComponentDisplay

#endif
