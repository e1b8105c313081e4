#ifndef ZANCOMMONR_ZANCOMPONENTDISPLAY_H
#define ZANCOMMONR_ZANCOMPONENTDISPLAY_H

#include <ostream>
#include <string>
#include <vector>

#include "zancommonr/ZanCommonrExport.h"

// Display routines for component dumps. They write to the stream chosen with
// SetStream (standard output by default).
namespace ZanComponentDisplay {

ZANCOMMONR_EXPORT void SetStream(std::ostream* stream);
ZANCOMMONR_EXPORT std::ostream& GetStream();

// A text line, indented by its level.
ZANCOMMONR_EXPORT void DisplayText(int level, const std::string& text);
// A labelled integer.
ZANCOMMONR_EXPORT void DisplayI(const std::string& label, int value);
// A labelled array of n doubles; asColumn prints one value per line.
ZANCOMMONR_EXPORT void DisplayDA(const std::string& label, const double* values, int n, bool asColumn);
// A labelled packed lower triangle of an n x n matrix, one matrix row per line.
ZANCOMMONR_EXPORT void DisplayDVTR(const std::string& label, const std::vector<double>& packed, int n);

}  // namespace ZanComponentDisplay

#endif
