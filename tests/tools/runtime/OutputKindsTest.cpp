// What an output does to each kind of file it is given, end to end: the
// tool's predictions (and model) written over a new file, a regular file, a
// private one, links, a hard-linked file, a pipe, a device, a full file
// system and a read-only folder. Nothing the user had is lost or widened.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace fs = std::filesystem;
using tooltest::Describe;
using tooltest::Example;
using tooltest::ReadFile;
using tooltest::RunResult;
using tooltest::RunTool;

namespace {

// Everything until the end of the stream.
std::string Drain(int fd) {
    std::string got;
    char buffer[4096];
    // Both the end of the stream (0) and an error (-1) stop the loop, so a descriptor that cannot
    // be read gives an empty string, which then fails the comparison with the reference.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

// Describes what a path names, or with followLinks false the link itself. The word struct is
// needed because the function stat hides the type of the same name.
struct stat StatOf(const fs::path& path, bool followLinks = true) {
    struct stat info {};
    // A failed call leaves a mode of 0, which matches no file type, so the S_ISREG, S_ISFIFO and
    // similar checks fail on a missing file instead of reading stale data.
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) info.st_mode = 0;
    return info;
}

// A small tmpfs mounted on a folder for the length of a row.
class Mount {
public:
    // Mounting needs privileges that many environments lack, so a failure is kept for the caller
    // to ask about rather than thrown. The folder has to exist before something can be mounted on
    // it.
    explicit Mount(const fs::path& at) : fAt(at) {
        fs::create_directories(at);
        fMounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0;
        // errno is read before another call can overwrite it.
        if (!fMounted) fError = std::strerror(errno);
    }
    ~Mount() {
        // A lazy unmount detaches the folder even if something still holds a file open there.
        // Without a successful mount there is nothing to undo.
        if (fMounted) ::umount2(fAt.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return fMounted; }
    const std::string& Error() const { return fError; }
    // With MS_REMOUNT the source and the type are ignored, hence the null pointers. Files written
    // before the call stay readable, so a row has to create its target first.
    bool MakeReadOnly() const { return ::mount(nullptr, fAt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
    // Fills the file system to the last byte.
    void Fill() const {
        // Call this only when Mounted() is true: the loop ends when the file system has no room
        // left, and without the tmpfs that would be the disk underneath.
        std::ofstream filler(fAt / "filler", std::ios::binary);
        const std::string block(512, 'f');
        // The flush pushes each block out of the stream's buffer, so a lack of space sets the
        // stream's error state at once and the next write ends the loop. At most 128 blocks of 512
        // bytes fit in 64 KiB.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            filler.flush();
        }
    }

private:
    fs::path fAt;
    // Decides whether the destructor unmounts.
    bool fMounted = false;
    std::string fError;
};

// Trains a model on the iris data before each test and keeps the predictions of that same run.
// Scoring the same data with the saved model has to reproduce them byte for byte, which is how the
// tests recognise a complete output.
class OutputKindsTest : public tooltest::ToolFixture {
protected:
    void SetUp() override {
        ToolFixture::SetUp();
        model = Path("m.pmml");
        const RunResult trained = RunTool({"train", "-q", "--data", Example("iris.csv"), "--target", "species",
                                           "--pmml", model, "--score", Example("iris.csv"), "--predictions",
                                           Path("reference.csv")});
        // A fatal failure in SetUp keeps the test body from running, so no row is judged against a
        // model that was not made.
        ASSERT_EQ(trained.exitCode, 0) << Describe(trained);
        reference = ReadFile(Path("reference.csv"));
        // An empty or cut-off reference would let the later comparisons pass without proving
        // anything.
        ASSERT_GT(reference.size(), 1000u);
    }

    // Hands back the result unjudged, because some rows expect success and others exit code 2.
    RunResult Score(const std::string& predictions) const {
        return RunTool({"score", "--model", model, "--data", Example("iris.csv"), "--predictions", predictions});
    }

    // Every file in the test's folders, temporary files included.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        // The walk goes into subfolders and into file systems mounted on them, but not through
        // links to folders. It throws on a folder it may not read, so a row that takes permissions
        // away has to leave reading allowed.
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            // Only the file's own name is searched, not its folders, and only names holding this
            // piece are returned. An empty result means that the tool left no temporary file
            // behind.
            if (e.path().filename().string().find(".zansvm-tmp-") != std::string::npos) found.push_back(e.path());
        }
        return found;
    }

    // Prints a note for one row. GTEST_SKIP would end the whole test and drop the rows that
    // follow.
    void Skip(const std::string& row, const std::string& why) const {
        std::cout << "[ SKIPPED  ] row \"" << row << "\": " << why << std::endl;
    }

    // Path of the model trained in SetUp.
    std::string model;
    // Content, not path, of the predictions written by the training run.
    std::string reference;
};

// One kind of target. The loop calls setUp, runs the tool on the path it returns and passes the
// result and that path to check; whatever else the two share lives in local variables of the test,
// which the lambdas capture by reference.
struct Row {
    const char* name;
    // Makes the target and gives the path to pass; empty: the row is skipped.
    std::function<std::string()> setUp;
    // Checks the run's result and what became of the target.
    std::function<void(const RunResult&, const std::string&)> check;
};

TEST_F(OutputKindsTest, EachKindOfTargetGetsTheNewContentAndKeepsWhatItWas) {
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 a new file is expected to get 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Makes a file with known content and an exact mode. The chmod is needed because the mode a
    // file is created with is cut down by the process's mask.
    const auto old = [&](const std::string& name, mode_t mode) {
        const std::string path = Write(name, "old content\n");
        ::chmod(path.c_str(), mode);
        return path;
    };
    // Builds the check for targets that end up as a plain file with the new content and the given
    // mode.
    const auto replaced = [&](mode_t mode) {
        // The mode is captured by copy: the parameter is gone by the time the returned check runs.
        return [&, mode](const RunResult& r, const std::string& path) {
            EXPECT_EQ(r.exitCode, 0) << Describe(r);
            EXPECT_EQ(ReadFile(path), reference);
            // Looks at the path without following links, so a link in place of the file would fail
            // here.
            EXPECT_TRUE(S_ISREG(StatOf(path, false).st_mode));
            // 07777 covers the set-user, set-group and sticky bits besides the nine permission
            // bits.
            EXPECT_EQ(StatOf(path).st_mode & 07777, mode);
        };
    };
    // These variables carry descriptors, the inode and the mounts from a row's setUp to its check.
    // They are declared before the table because its lambdas refer to them.
    int fifoReader = -1;
    int listener = -1;
    std::string socketFolder;
    // The mounts stay up until the test body ends and are then detached, before the fixture's
    // TearDown runs. They must last through the tool's run, so they cannot be local to setUp.
    std::unique_ptr<Mount> full, readOnly;
    ino_t hardInode = 0;
    const std::vector<Row> rows = {
        {"new file", [&] { return Path("new.csv"); }, replaced(0666 & ~mask)},
        {"regular file", [&] { return old("regular.csv", 0640); }, replaced(0640)},
        {"0600 file", [&] { return old("private.csv", 0600); }, replaced(0600)},
        {"link",
         [&] {
             old("linked.csv", 0644);
             // The link holds a relative name, which is resolved from the folder of the link and
             // not from the working directory of the tool.
             fs::create_symlink("linked.csv", dir / "link.csv");
             return Path("link.csv");
         },
         [&](const RunResult& r, const std::string& path) {
             EXPECT_EQ(r.exitCode, 0) << Describe(r);
             // The link has to survive: renaming a new file over the path itself would turn it
             // into a regular file and leave linked.csv with its old content.
             EXPECT_TRUE(fs::is_symlink(path));
             EXPECT_EQ(ReadFile(Path("linked.csv")), reference);
         }},
        {"dangling link",
         [&] {
             // made.csv does not exist yet, and creating a link does not require it to. The tool
             // has to create the file that the link names.
             fs::create_symlink("made.csv", dir / "dangling.csv");
             return Path("dangling.csv");
         },
         [&](const RunResult& r, const std::string& path) {
             EXPECT_EQ(r.exitCode, 0) << Describe(r);
             EXPECT_TRUE(fs::is_symlink(path));
             EXPECT_EQ(ReadFile(Path("made.csv")), reference);
             // The file behind the link is new, so it gets the same mode as in the row for a new
             // file.
             EXPECT_EQ(StatOf(Path("made.csv")).st_mode & 07777, 0666 & ~mask);
         }},
        {"link into another folder",
         [&] {
             fs::create_directories(dir / "other");
             // The mode 0640 differs from what a newly created file gets under the usual mask of
             // 022, so the check can tell a kept mode from a default one.
             old("other/far.csv", 0640);
             fs::create_symlink("other/far.csv", dir / "far-link.csv");
             return Path("far-link.csv");
         },
         [&](const RunResult& r, const std::string& path) {
             EXPECT_EQ(r.exitCode, 0) << Describe(r);
             EXPECT_TRUE(fs::is_symlink(path));
             EXPECT_EQ(ReadFile(Path("other/far.csv")), reference);
             EXPECT_EQ(StatOf(Path("other/far.csv")).st_mode & 07777, 0640u);
         }},
        {"hard-linked file",
         [&] {
             old("hard.csv", 0640);
             fs::create_hard_link(dir / "hard.csv", dir / "hard-too.csv");
             // Remembered before the run, to tell writing into the existing file from putting
             // another one in its place.
             hardInode = StatOf(Path("hard.csv")).st_ino;
             return Path("hard.csv");
         },
         [&](const RunResult& r, const std::string& path) {
             EXPECT_EQ(r.exitCode, 0) << Describe(r);
             EXPECT_EQ(ReadFile(path), reference);
             // Both names have to show the new content. A rename over hard.csv would give that
             // name a new inode and leave hard-too.csv with the old text, and the link count would
             // fall from 2 to 1.
             EXPECT_EQ(ReadFile(Path("hard-too.csv")), reference);
             EXPECT_EQ(StatOf(path).st_ino, hardInode);
             EXPECT_EQ(StatOf(path).st_nlink, 2u);
             EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
         }},
        {"pipe with a reader",
         [&] {
             const std::string path = Path("pipe");
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             // Open before the tool: its open finds a reader, and the
             // predictions fit in the pipe's buffer.
             fifoReader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
             // O_NONBLOCK lets the open for reading return although no writer exists yet. A
             // blocking open would wait here for a tool that is started only after setUp returns.
             EXPECT_GE(fifoReader, 0);
             return path;
         },
         [&](const RunResult& r, const std::string& path) {
             EXPECT_EQ(r.exitCode, 0) << Describe(r);
             // The tool has ended by now, so no writer is left: once the buffered bytes are read,
             // the next read gives 0 and Drain closes the descriptor.
             EXPECT_EQ(Drain(fifoReader), reference);
             EXPECT_TRUE(S_ISFIFO(StatOf(path).st_mode));
         }},
        {"socket with a listener",
         [&] {
             // Its backlog takes the tool's connection, its buffer the predictions. A
             // socket's path is short (108 bytes): it is made in a folder of its own in /tmp.
             char folder[] = "/tmp/zansvm-socket-XXXXXX";
             // mkdtemp writes the final name into the array it is given, which is why folder is
             // not a pointer to a literal.
             EXPECT_NE(::mkdtemp(folder), nullptr);
             socketFolder = folder;
             const std::string path = socketFolder + "/socket";
             struct sockaddr_un address {};
             address.sun_family = AF_UNIX;
             // The address starts zeroed and one byte less than the array is copied, so the name
             // stays terminated.
             std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
             listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
             // bind is what creates the socket file at the path that the tool is given.
             EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
             EXPECT_EQ(::listen(listener, 1), 0);
             return path;
         },
         [&](const RunResult& r, const std::string& path) {
             EXPECT_EQ(r.exitCode, 0) << Describe(r);
             // The connection has waited in the listen queue since the tool made it. What the tool
             // sent can still be read although the tool has ended.
             const int connection = ::accept(listener, nullptr, nullptr);
             ::close(listener);
             // This leaves only the lambda, not the test, so the later rows still run.
             ASSERT_GE(connection, 0);
             EXPECT_EQ(Drain(connection), reference);
             EXPECT_TRUE(S_ISSOCK(StatOf(path).st_mode));
             // The folder lies outside the test's own, so the row removes it itself, after the
             // last look at the socket.
             fs::remove_all(socketFolder);
         }},
        {"character device",
         [&]() -> std::string {
             // A private null device: a faulty build replaces only this one.
             const std::string path = Path("null");
             // Creating a device node needs privileges, so without them the row is skipped rather
             // than failed.
             if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 Skip("character device", std::string("mknod is not permitted: ") + std::strerror(errno));
                 return "";
             }
             return path;
         },
         [&](const RunResult& r, const std::string& path) {
             EXPECT_EQ(r.exitCode, 0) << Describe(r);
             EXPECT_TRUE(S_ISCHR(StatOf(path).st_mode));
             // The same device number as before shows that the node itself was kept, not just that
             // some character device stands there.
             EXPECT_EQ(StatOf(path).st_rdev, makedev(1, 3));
         }},
        {"full file system",
         [&]() -> std::string {
             full = std::make_unique<Mount>(dir / "full");
             if (!full->Mounted()) {
                 Skip("full file system", "mounting a tmpfs is not permitted: " + full->Error());
                 return "";
             }
             // The old file has to be written before Fill, while there is still room for its
             // content.
             old("full/out.csv", 0600);
             full->Fill();
             return Path("full/out.csv");
         },
         [&](const RunResult& r, const std::string& path) {
             EXPECT_EQ(r.exitCode, 2) << Describe(r);
             EXPECT_NE(r.err.find(path + ": writing failed (is the disk full?); nothing was changed"),
                       std::string::npos) << r.err;
             // The old content must survive the failed write, so the tool may not cut the target
             // short before it knows that the new content fits.
             EXPECT_EQ(ReadFile(path), "old content\n");
             EXPECT_EQ(StatOf(path).st_mode & 07777, 0600u);
         }},
        {"read-only folder",
         [&]() -> std::string {
             fs::create_directories(dir / "ro");
             old("ro/out.csv", 0644);
             if (::geteuid() != 0) {
                 // The owner may still list and enter the folder but not create or rename entries
                 // in it. The target is written first because that would be refused afterwards.
                 fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                 return Path("ro/out.csv");
             }
             // Permission bits do not stop root: a read-only file system does.
             readOnly = std::make_unique<Mount>(dir / "ro-mount");
             if (!readOnly->Mounted()) {
                 Skip("read-only folder", "mounting a tmpfs is not permitted: " + readOnly->Error());
                 return "";
             }
             // The file has to be in place before the remount, which forbids further writing.
             old("ro-mount/out.csv", 0644);
             EXPECT_TRUE(readOnly->MakeReadOnly());
             return Path("ro-mount/out.csv");
         },
         [&](const RunResult& r, const std::string& path) {
             EXPECT_EQ(r.exitCode, 2) << Describe(r);
             // The message differs from that of the full disk because the failure comes when the
             // file is created, before content is written. The system's reason follows the colon.
             EXPECT_NE(r.err.find(path + ": cannot create the file: "), std::string::npos) << r.err;
             EXPECT_EQ(ReadFile(path), "old content\n");
             // Gives the owner write access back so that the folder's content can be deleted
             // later. The folder ro is made whichever way setUp goes, so the call works for root
             // too.
             fs::permissions(dir / "ro", fs::perms::owner_all);
         }},
    };
    for (const Row& row : rows) {
        // Adds the row's name to failures reported from the shared lambdas, which would otherwise
        // not tell which target was involved.
        SCOPED_TRACE(row.name);
        const std::string path = row.setUp();
        // setUp has already printed why, and neither the tool nor the check runs.
        if (path.empty()) continue;
        row.check(Score(path), path);
        // Holds after failed runs as well as successful ones. The search covers the whole test
        // folder, so a leftover beside the target of a link is found too.
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
}

// A full disk under the model ends like any other output, and the outputs
// are committed together: a full disk under the predictions leaves the model
// on another file system as it was.
TEST_F(OutputKindsTest, FullDiskUnderAnyOutputChangesNothing) {
    // The tmpfs is separate from the file system that holds old.pmml, so one output can fail for
    // lack of space while the other has room.
    Mount full(dir / "full");
    if (!full.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted: " << full.Error();
    full.Fill();
    const std::string iris = Example("iris.csv");
    const std::string oldModel = Write("old.pmml", "old model\n");
    // Pairs the extra arguments with the output that must fail. In the first case that is the
    // model itself; in the second the model goes over old.pmml and only the predictions meet the
    // full disk.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--pmml", Path("full/m.pmml")}, Path("full/m.pmml")},
        {{"--pmml", oldModel, "--score", iris, "--predictions", Path("full/p.csv")}, Path("full/p.csv")},
    };
    for (const auto& [extra, failing] : cases) {
        std::vector<std::string> args{"train", "-q", "--data", iris, "--target", "species"};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, 2) << Describe(r);
        EXPECT_NE(r.err.find(failing + ": writing failed (is the disk full?); nothing was changed"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("150105"), std::string::npos) << r.err;
        // This matters most in the second case: the new model could have been written, yet the old
        // one must stay because the predictions failed.
        EXPECT_EQ(ReadFile(oldModel), "old model\n");
        // Neither failing file existed before, so not even an empty one may be left.
        EXPECT_FALSE(fs::exists(failing));
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
}

// A pipe without a reader: the tool waits in its open, and a signal ends the wait.
TEST_F(OutputKindsTest, SignalWhileAnOutputPipeWaitsForItsReaderEndsTheTool) {
    const std::string fifo = Path("pipe");
    // Opening a pipe for writing blocks until a reader opens it, and this test opens none, so the
    // tool cannot get past its open by itself.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    tooltest::RunOptions options;
    options.interruptWhenBlocked = true;
    options.timeoutSeconds = 30;
    const RunResult r =
        RunTool({"score", "--model", model, "--data", Example("iris.csv"), "--predictions", fifo}, options);
    // The checks below say something about a cancelled run only if the tool really was
    // interrupted, so the test stops here otherwise.
    ASSERT_TRUE(r.interrupted) << Describe(r);
    EXPECT_EQ(r.exitCode, 130) << Describe(r);
    EXPECT_NE(r.err.find("zansvm: cancelled; no output file was written"), std::string::npos) << r.err;
    // The pipe belongs to the user and has to remain a pipe after the cancelled run.
    EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
}

}  // namespace
