/*
 * Collects stream output in a string. No put area is ever set up, so characters arrive through
 * overflow or xsputn, and both hand them to Append, where the stop test sits.
 */
#include "pmml/PMMLDocumentBuffer.h"

#include <utility>

PMMLDocumentBuffer::PMMLDocumentBuffer(std::function<bool()> stop_)
    : stop(std::move(stop_)), text(), sincePoll(0), stopped(false) {}

PMMLDocumentBuffer::~PMMLDocumentBuffer() = default;

// Polls before storing, so the write that meets a stop is dropped whole. Two 40000-byte writes
// reach 80000 >= 65536, and the second one polls.
bool PMMLDocumentBuffer::Append(const char* s, std::size_t n) {
    if (stopped) return false;
    sincePoll += n;
    if (sincePoll >= kPollBytes) {
        sincePoll = 0;
        if (stop && stop()) {
            stopped = true;
            return false;
        }
    }
    text.append(s, n);
    return true;
}

PMMLDocumentBuffer::int_type PMMLDocumentBuffer::overflow(int_type c) {
    // An eof argument carries no character, so success is reported with nothing stored.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return Append(&ch, 1) ? c : traits_type::eof();
}

std::streamsize PMMLDocumentBuffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    return Append(s, static_cast<std::size_t>(n)) ? n : 0;
}
