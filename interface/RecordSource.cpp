/*
 * Gives the record iterator interface its out-of-line virtual destructor.
 */
#include "interface/RecordSource.h"

RecordSource::~RecordSource() = default;
