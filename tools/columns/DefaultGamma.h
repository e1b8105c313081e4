#ifndef ZANSVM_TOOLS_DEFAULTGAMMA_H
#define ZANSVM_TOOLS_DEFAULTGAMMA_H

#include <cstddef>

#include "tools/columns/ColumnTypes.h"

class SVMSettings;

// The tool's gamma when none is given: 1 / the number of design columns (one
// per continuous predictor, one per category of a categorical predictor).
// With predictors scaled to an interval of width one, a squared distance is
// then about one on average, so kernel values spread over (0, 1) rather than
// all lying near 1 as they do with the settings' own default.
class DefaultGamma {
public:
    static std::size_t DesignColumns(const ColumnTypes& types);
    static double For(const ColumnTypes& types);
    // Stores the default in the settings unless --gamma was given; returns
    // whether it did.
    static bool ApplyTo(SVMSettings& settings, const ColumnTypes& types, bool gammaGiven);
};

#endif
