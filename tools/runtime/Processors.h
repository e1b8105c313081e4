#ifndef ZANSVM_TOOLS_PROCESSORS_H
#define ZANSVM_TOOLS_PROCESSORS_H

#include <string>

// How many processors this process may keep busy: not the machine's count,
// but those of its affinity mask, lowered to the CPU quota of its control
// group (in a container or a systemd slice, say).
class Processors {
public:
    // At least 1.
    static unsigned Usable();

    // The processors of the affinity mask; 0 when unknown.
    static unsigned Affinity();
    // The smallest quota on the way from the process's control group up to
    // the root, rounded up to whole processors; 0 when there is none.
    // `cgroupFile` is /proc/self/cgroup, `root` the mount point of the
    // hierarchy (/sys/fs/cgroup): cgroup v2's cpu.max, or v1's
    // cpu.cfs_quota_us and cpu.cfs_period_us under root/cpu.
    static unsigned QuotaLimit(const std::string& cgroupFile, const std::string& root);
    // "150000 100000": 2; "max 100000" or unreadable: 0.
    static unsigned FromCpuMax(const std::string& text);
};

#endif
