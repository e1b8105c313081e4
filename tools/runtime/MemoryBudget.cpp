/*
 * Lowers a job count to what free memory can hold; Available reads a figure that Concurrent can
 * take as its limit.
 */
#include "tools/runtime/MemoryBudget.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

unsigned MemoryBudget::Concurrent(unsigned jobs, double bytesPerBuild, double availableBytes) {
    jobs = std::max(jobs, 1u);
    // The negated comparisons also catch NaN.
    if (!(availableBytes >= 0.0) || !(bytesPerBuild > 0.0)) return jobs;
    const double fit = std::floor(availableBytes / bytesPerBuild);
    if (fit >= static_cast<double>(jobs)) return jobs;
    // With 10 GB free and 3 GB a build, 8 jobs become 3; with 2 GB free the quotient is 0 and one
    // job still runs.
    return std::max(1u, static_cast<unsigned>(fit));
}

double MemoryBudget::Available() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        // 13 is the length of "MemAvailable:"; the number after it counts units of 1024 bytes.
        std::istringstream fields(line.substr(13));
        double kib = -1.0;
        fields >> kib;
        return kib >= 0.0 ? kib * 1024.0 : -1.0;
    }
    return -1.0;
}
