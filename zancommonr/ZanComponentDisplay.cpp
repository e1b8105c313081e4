#include "zancommonr/ZanComponentDisplay.h"

#include <atomic>
#include <cstddef>
#include <iostream>

namespace ZanComponentDisplay {

namespace {

// Atomic so that a host may redirect dumps while another thread prints.
std::atomic<std::ostream*> gStream{nullptr};

// The label followed by ": ", unless it already ends in a blank or a colon.
void WriteLabel(std::ostream& out, const std::string& label) {
    out << label;
    if (label.empty() || label.back() == ' ') return;
    out << (label.back() == ':' ? " " : ": ");
}

}  // namespace

void SetStream(std::ostream* stream) { gStream.store(stream); }

std::ostream& GetStream() {
    std::ostream* s = gStream.load();
    return s != nullptr ? *s : std::cout;
}

void DisplayText(int level, const std::string& text) {
    std::ostream& out = GetStream();
    for (int i = 0; i < level; ++i) out << "  ";
    out << text << std::endl;
}

void DisplayI(const std::string& label, int value) {
    std::ostream& out = GetStream();
    WriteLabel(out, label);
    out << value << std::endl;
}

void DisplayDA(const std::string& label, const double* values, int n, bool asColumn) {
    std::ostream& out = GetStream();
    if (values == nullptr) n = 0;
    if (asColumn) {
        out << label << std::endl;
        for (int i = 0; i < n; ++i) out << "  " << values[i] << std::endl;
        return;
    }
    WriteLabel(out, label);
    for (int i = 0; i < n; ++i) {
        if (i > 0) out << ' ';
        out << values[i];
    }
    out << std::endl;
}

void DisplayDVTR(const std::string& label, const std::vector<double>& packed, int n) {
    std::ostream& out = GetStream();
    out << label << std::endl;
    std::size_t pos = 0;
    // A packed array shorter than n(n+1)/2 is printed as far as it goes.
    for (int r = 0; r < n && pos < packed.size(); ++r) {
        out << ' ';
        for (int c = 0; c <= r && pos < packed.size(); ++c) out << ' ' << packed[pos++];
        out << std::endl;
    }
}

}  // namespace ZanComponentDisplay
