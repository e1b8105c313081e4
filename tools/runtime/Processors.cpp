/*
 * Works out how many processors the process can use: the size of its affinity mask, or the
 * hardware count when the mask cannot be read, capped by the CPU quota of its control groups.
 * QuotaLimit goes through the cgroup file line by line, climbs from each named folder to the root
 * and keeps the smallest quota. In the helpers 0 means unknown or no limit, so unreadable files
 * and unlimited groups simply drop out.
 */
#include "tools/runtime/Processors.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// A file that cannot be opened gives an empty text, which FromCpuMax turns into 0.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

unsigned WholeProcessors(double quota, double period) {
    // The negated tests also catch NaN; v1's quota of -1, meaning no limit, ends here as 0.
    if (!(quota > 0.0) || !(period > 0.0)) return 0;
    // The small subtraction keeps a rounding error just above a whole number from adding a
    // processor. A quotient of 1.5 gives 2, and 0.5 gives 1.
    return static_cast<unsigned>(std::max(1.0, std::ceil(quota / period - 1e-9)));
}

// The folders from `path` (as /proc/self/cgroup names it) up to the root.
std::vector<std::string> Ancestors(const std::string& root, std::string path) {
    std::vector<std::string> folders;
    // "/a/b" gives root/a/b, then root/a, then root; a path without a slash is erased whole, so
    // the loop ends.
    while (!path.empty() && path != "/") {
        folders.push_back(root + path);
        path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    }
    folders.push_back(root);
    return folders;
}

// Smaller(0, 4) and Smaller(4, 0) are both 4, since 0 is no limit on either side.
unsigned Smaller(unsigned limit, unsigned quota) { return quota != 0 && (limit == 0 || quota < limit) ? quota : limit; }

}  // namespace

unsigned Processors::FromCpuMax(const std::string& text) {
    std::istringstream fields(text);
    std::string quota;
    double period = 0.0;
    if (!(fields >> quota >> period) || quota == "max") return 0;
    // std::stod throws on text that is no number or is out of range.
    try {
        return WholeProcessors(std::stod(quota), period);
    } catch (...) {
        return 0;
    }
}

unsigned Processors::QuotaLimit(const std::string& cgroupFile, const std::string& root) {
    std::ifstream in(cgroupFile);
    unsigned limit = 0;
    for (std::string line; std::getline(in, line);) {
        // hierarchy-ID:controllers:path
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        // The cgroup v2 entry has the form "0::/path".
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            for (const std::string& folder : Ancestors(root, path)) {
                limit = Smaller(limit, FromCpuMax(FirstLine(folder + "/cpu.max")));
            }
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) {
            // Whole names are compared, so "cpuacct" and "cpuset" do not pass for "cpu".
            if (name != "cpu") continue;
            for (const std::string& folder : Ancestors(root + "/cpu", path)) {
                const std::string quota = FirstLine(folder + "/cpu.cfs_quota_us");
                const std::string period = FirstLine(folder + "/cpu.cfs_period_us");
                // Joined in the layout of cpu.max, so that one parser serves both versions.
                limit = Smaller(limit, FromCpuMax(quota + " " + period));
            }
        }
    }
    return limit;
}

unsigned Processors::Affinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

unsigned Processors::Usable() {
    unsigned count = Affinity();
    if (count == 0) count = std::thread::hardware_concurrency();
    const unsigned quota = QuotaLimit("/proc/self/cgroup", "/sys/fs/cgroup");
    // The hardware count may be 0 as well; the quota then stands alone.
    if (quota != 0) count = count == 0 ? quota : std::min(count, quota);
    return std::max(count, 1u);
}
