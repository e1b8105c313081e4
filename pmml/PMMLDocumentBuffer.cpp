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

bool PMMLDocumentBuffer::Append(const char* s, std::size_t n) {
    if (!Count(n)) return false;
    text.append(s, n);
    return true;
}

bool PMMLDocumentBuffer::Take(std::string made) {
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

PMMLDocumentBuffer::int_type PMMLDocumentBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return Append(&ch, 1) ? c : traits_type::eof();
}

std::streamsize PMMLDocumentBuffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    return Append(s, static_cast<std::size_t>(n)) ? n : 0;
}
