/*
 * Gathers one text while polling a stop callback by byte count. Take passes sizes to Count, which
 * polls and latches the stop; text changes only after every piece has passed.
 */
#include "pmml/PMMLDocumentBuffer.h"

#include <algorithm>
#include <utility>

PMMLDocumentBuffer::PMMLDocumentBuffer(std::function<bool()> stop_)
    : stop(std::move(stop_)), text(), sincePoll(0), stopped(false) {}

PMMLDocumentBuffer::~PMMLDocumentBuffer() = default;

bool PMMLDocumentBuffer::Count(std::size_t n) {
    if (stopped) return false;
    sincePoll += n;
    if (sincePoll >= kPollBytes) {
        sincePoll = 0;
        if (stop && stop()) {
            stopped = true;
            return false;
        }
    }
    return true;
}

bool PMMLDocumentBuffer::Take(std::string made) {
    // A 150,000-byte text polls twice, and the remaining 18,928 bytes count towards the next call.
    for (std::size_t at = 0; at < made.size(); at += kPollBytes) {
        if (!Count(std::min(kPollBytes, made.size() - at))) return false;
    }
    // The text without a copy of it.
    if (text.empty()) {
        text = std::move(made);
    } else {
        text += made;
    }
    return true;
}
