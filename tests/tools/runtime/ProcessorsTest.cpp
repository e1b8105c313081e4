// The processors a process may use: its control group's CPU quota, read
// from a made-up hierarchy.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/runtime/Processors.h"

namespace {

namespace fs = std::filesystem;

TEST(ProcessorsTest, CpuMaxIsRoundedUpToWholeProcessors) {
    // The text is a quota and a period, and the result is their quotient rounded up: 150000 /
    // 100000 = 1.5 gives 2 and 0.5 gives 1. A result of 0 means no limit, which covers "max",
    // unreadable text, a negative quota and a period of 0.
    const std::vector<std::pair<std::string, unsigned>> cases = {
        {"max 100000", 0}, {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
        {"100000 100000\n", 1}, {"", 0}, {"junk", 0}, {"-1 100000", 0}, {"400000 0", 0},
    };
    for (const auto& [text, processors] : cases) EXPECT_EQ(Processors::FromCpuMax(text), processors) << text;
}

TEST(ProcessorsTest, TheSmallestQuotaFromTheGroupUpToTheRootCounts) {
    const fs::path root = fs::path(ZANSVM_TOOL_TEST_DIR) / "ProcessorsTest.cgroup";
    // Clears what an interrupted earlier run may have left.
    fs::remove_all(root);
    fs::create_directories(root / "a/b");
    fs::create_directories(root / "cpu/slice");
    const auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << text; };
    write(root / "self-v2", "0::/a/b\n");
    write(root / "a/b/cpu.max", "max 100000\n");
    write(root / "a/cpu.max", "300000 100000\n");
    // Group b sets no limit, so its parent's 300000 / 100000 = 3 counts.
    EXPECT_EQ(Processors::QuotaLimit((root / "self-v2").string(), root.string()), 3u);
    write(root / "a/b/cpu.max", "120000 100000\n");
    // Now b allows 1.2, rounded up to 2, which is below the 3 of its parent.
    EXPECT_EQ(Processors::QuotaLimit((root / "self-v2").string(), root.string()), 2u);

    // cgroup v1: the cpu controller's CFS quota; -1 is none.
    write(root / "self-v1", "4:memory:/x\n2:cpu,cpuacct:/slice\n0::/\n");
    write(root / "cpu/slice/cpu.cfs_quota_us", "-1\n");
    write(root / "cpu/slice/cpu.cfs_period_us", "100000\n");
    // No limit, although the quota file exists.
    EXPECT_EQ(Processors::QuotaLimit((root / "self-v1").string(), root.string()), 0u);
    write(root / "cpu/slice/cpu.cfs_quota_us", "250000\n");
    // 250000 / 100000 = 2.5 is rounded up to 3.
    EXPECT_EQ(Processors::QuotaLimit((root / "self-v1").string(), root.string()), 3u);

    // A missing file means no limit, not an error.
    EXPECT_EQ(Processors::QuotaLimit((root / "missing").string(), root.string()), 0u);
    // The answer depends on the machine, so only the lower bound can be checked.
    EXPECT_GE(Processors::Usable(), 1u);
    fs::remove_all(root);
}

}  // namespace
