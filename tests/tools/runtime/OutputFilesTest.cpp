// The outputs of a command appear together or not at all.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "ToolFiles.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/OutputFiles.h"

namespace {

// Empties the directory first, since files left by an earlier run would upset the existence checks
// and the entry count.
std::filesystem::path Fresh(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(ZANSVM_TOOL_TEST_DIR) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(OutputFilesTest, NoFileAppearsBeforeTheCommitAndEveryFileAfterIt) {
    const std::filesystem::path dir = Fresh("output-files");
    OutputFiles outputs;
    EXPECT_TRUE(outputs.IsEmpty());
    outputs.Add((dir / "a.txt").string()).Stream() << "first";
    outputs.Add((dir / "b.txt").string()).Stream() << "second";
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));
    ASSERT_TRUE(outputs.CommitAll());
    // Read while outputs is still alive, so the commit itself must have written the content out,
    // not the destructor.
    EXPECT_EQ(tooltest::ReadFile(dir / "a.txt"), "first");
    EXPECT_EQ(tooltest::ReadFile(dir / "b.txt"), "second");
    // Only the two outputs are left: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
}

// Runs last in its process: the signal stays received.
TEST(OutputFilesTest, AfterASignalNothingIsPutInPlaceUnlessTheCommitIsNotCancellable) {
    const std::filesystem::path dir = Fresh("output-files-signal");
    CancelWatch cancel;
    // Must come before the raise: the default action of SIGTERM would end the test process.
    cancel.InstallSignalHandlers();
    ASSERT_EQ(std::raise(SIGTERM), 0);
    // The handler has run by the time raise returns, so the signal can be checked at once.
    ASSERT_EQ(CancelWatch::ReceivedSignal(), SIGTERM);
    {
        // The inner scope destroys the refused outputs before the directory is inspected, so the
        // emptiness check covers temporary files as well as a.txt and b.txt.
        OutputFiles outputs;
        outputs.Add((dir / "a.txt").string()).Stream() << "a";
        outputs.Add((dir / "b.txt").string()).Stream() << "b";
        EXPECT_FALSE(outputs.CommitAll());
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    OutputFiles outputs;
    outputs.Add((dir / "c.txt").string()).Stream() << "c";
    // The signal is still recorded here; passing false is what lets this commit go through.
    EXPECT_TRUE(outputs.CommitAll(false));
    EXPECT_EQ(tooltest::ReadFile(dir / "c.txt"), "c");
}

}  // namespace
