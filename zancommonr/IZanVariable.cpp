/*
 * Holds the out-of-line definition of the interface's virtual destructor.
 */
#include "zancommonr/IZanVariable.h"

IZanVariable::~IZanVariable() = default;
