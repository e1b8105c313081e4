/*
 * Supplies the special members of an abstract report; copying transfers nothing, as the base has
 * no data.
 */
#include "interface/ProgressReport.h"

ProgressReport::ProgressReport() = default;
ProgressReport::ProgressReport(const ProgressReport&) {}
ProgressReport& ProgressReport::operator=(const ProgressReport&) { return *this; }
ProgressReport::~ProgressReport() = default;
