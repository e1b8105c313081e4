#include "driver/ISVMAlgorithm.h"

ISVMAlgorithm::ISVMAlgorithm() = default;

ISVMAlgorithm::ISVMAlgorithm(const ISVMAlgorithm&) {}

// The interface has no data; there is nothing to copy.
ISVMAlgorithm& ISVMAlgorithm::operator=(const ISVMAlgorithm&) { return *this; }

ISVMAlgorithm::~ISVMAlgorithm() = default;
