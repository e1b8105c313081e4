/*
 * Counts the design columns of the predictors and stores the reciprocal as gamma, unless the user
 * gave one.
 */
#include "tools/columns/DefaultGamma.h"

#include "interface/SVMSettings.h"

std::size_t DefaultGamma::DesignColumns(const ColumnTypes& types) {
    std::size_t columns = 0;
    for (const ModelColumn& c : types.GetColumns()) {
        if (c.isTarget) continue;
        columns += c.IsCategorical() ? c.categories.size() : 1u;
    }
    return columns;
}

double DefaultGamma::For(const ColumnTypes& types) {
    const std::size_t columns = DesignColumns(types);
    // Three continuous predictors and one with 5 categories count 8, giving 0.125; a count of zero
    // must not reach the division.
    return columns > 0 ? 1.0 / static_cast<double>(columns) : 1.0;
}

bool DefaultGamma::ApplyTo(SVMSettings& settings, const ColumnTypes& types, bool gammaGiven) {
    if (gammaGiven) return false;
    return settings.SetGamma(For(types));
}
