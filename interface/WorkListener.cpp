/*
 * Gives the work listener interface its out-of-line virtual destructor.
 */
#include "interface/WorkListener.h"

WorkListener::~WorkListener() = default;
