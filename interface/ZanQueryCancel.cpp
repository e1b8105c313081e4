/*
 * Gives the cancel-query interface its out-of-line virtual destructor.
 */
#include "interface/ZanQueryCancel.h"

ZanQueryCancel::~ZanQueryCancel() = default;
