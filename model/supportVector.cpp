#include "model/supportVector.h"

// Every modeler assigns target and record before a support vector is stored;
// they start at 0 so that a default-constructed vector is fully defined.
supportVector::supportVector() : target(0), record(0), coefficients() {}

supportVector::supportVector(const supportVector& other) = default;

supportVector& supportVector::operator=(const supportVector& other) = default;

supportVector::~supportVector() = default;
