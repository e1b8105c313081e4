/*
 * Defines the listener's virtual destructor, so deletion through the base works.
 */
#include "interface/ProgressListener.h"

ProgressListener::~ProgressListener() = default;
