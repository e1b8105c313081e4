// What the tool says to people: suggestions for mistyped words, warnings,
// lists cut short, refusals alike across commands, progress of every
// command and the number of builds at once.

#include <sched.h>

#include <string>
#include <vector>

#include "ToolFixture.h"
#include "ToolRunner.h"

using tooltest::Describe;
using tooltest::Example;
using tooltest::RunResult;
using tooltest::RunTool;

namespace {

using MessagesTest = tooltest::ToolFixture;

// Runs the tool with mistaken, borderline and plain arguments and checks the wording on standard
// error, the exit code and what stays off standard output. Usage errors are expected to exit with
// 2 and print nothing on standard output. Several tests work in pairs, with one run that must show
// a message and a near twin that must not, or with train and tune given the same mistake. The last
// test narrows the processor mask of the test process itself and has to restore it before anything
// else is run.
TEST_F(MessagesTest, UnknownOptionOrCommandGetsTheNearestValidOne) {
    const std::string iris = Example("iris.csv");
    // Each text is searched for anywhere in standard error. Where it ends with a line break right
    // after the command, as for --xyzzy, it also shows that no suggestion follows: --xyzzy is near
    // to nothing, and tune has no option close to --pmml.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"trian", "--data", iris}, "zansvm: unknown command trian; did you mean train?\nRun 'zansvm --help'"},
        {{"tnue"}, "unknown command tnue; did you mean tune?"},
        {{"tune", "--data", iris, "--target", "species", "--gama", "1"},
         "zansvm: unknown option --gama for tune; did you mean --gamma?\nRun 'zansvm tune --help' for the options."},
        // Before the missing --data is mentioned.
        {{"tune", "--gama=1"}, "unknown option --gama for tune; did you mean --gamma?"},
        {{"train", "--epsilno", "1"}, "unknown option --epsilno for train; did you mean --epsilon?"},
        {{"train", "--probability", "x.csv"}, "unknown option --probability for train; did you mean --probability-data?"},
        {{"train", "--Gamma", "1"}, "unknown option --Gamma for train; did you mean --gamma?"},
        {{"train", "-gamma", "1"}, "unknown option -gamma for train; did you mean --gamma?"},
        {{"train", "-c", "10"}, "unknown option -c for train; did you mean --C?"},
        {{"score", "--modle", "m.pmml"}, "unknown option --modle for score; did you mean --model?"},
        {{"train", "--xyzzy"}, "zansvm: unknown option --xyzzy for train\n"},
        {{"tune", "--pmml", "m.pmml"}, "zansvm: unknown option --pmml for tune\n"},
        {{"--data", iris, "train"}, "unknown option --data; a command (train, score, tune) comes first"},
        {{}, "zansvm: A subcommand is required\nRun 'zansvm --help' for the options."},
    };
    for (const auto& [args, message] : cases) {
        const RunResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, 2) << Describe(r);
        EXPECT_NE(r.err.find(message), std::string::npos) << message << "\n" << r.err;
        // A refused command line leaves standard output empty, so a script reading it gets no
        // partial result.
        EXPECT_EQ(r.out, "");
    }
}

// Checks the warning on both sides of its limit, 21 distinct numbers against 20, and then the
// cutting of long lists to ten entries.
TEST_F(MessagesTest, ManyDistinctNumbersInAClassifiersTargetAreWarnedOfAndListsStopAtTen) {
    std::string many = "x,level\n", few = "x,level\n", wide;
    for (int i = 0; i < 42; ++i) {
        // 42 records over 21 values give two records of each; over 20 values, 0 and 1 occur three
        // times and the rest twice. The two files thus differ by one distinct number.
        many += std::to_string(i) + "," + std::to_string(i % 21) + "\n";
        few += std::to_string(i) + "," + std::to_string(i % 20) + "\n";
    }
    const std::string warning = "zansvm: warning: the target \"level\" holds 21 distinct numbers, each trained as a "
                                "category of a classifier; for a quantity use --type epsilon-svr";
    for (const std::string command : {"train", "tune"}) {
        std::vector<std::string> args{command, "--data", Write("many.csv", many), "--target", "level",
                                      "--progress", "lines"};
        if (command == std::string("train")) args.push_back("--no-probability");
        // One grid point and two folds keep tune to a small number of builds.
        if (command == std::string("tune")) args.insert(args.end(), {"--C", "1", "--gamma", "1", "--folds", "2"});
        // A fold of two records per category may fail its probability fit: only the warning counts.
        const RunResult r = RunTool(args);
        EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
        // args[2] is the path after --data, so the second run differs from the first only in its
        // file.
        args[2] = Write("few.csv", few);
        const RunResult quiet = RunTool(args);
        // The progress line shows that the file really was read. Without it, a run that failed
        // earlier would also lack the warning and pass the next check.
        EXPECT_NE(quiet.err.find("zansvm: read " + args[2]), std::string::npos) << Describe(quiet);
        EXPECT_EQ(quiet.err.find("distinct numbers"), std::string::npos) << quiet.err;
    }
    // The categories and the columns: ten, and the rest as a count.
    const RunResult trained = RunTool({"train", "--data", Path("many.csv"), "--target", "level", "--no-probability", "-q"});
    // 21 categories less the ten listed leave 11.
    EXPECT_NE(trained.out.find("Target: level (21 categories: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 and 11 more)"),
              std::string::npos)
        << trained.out;
    std::string row;
    // Builds the header c0 to c14 and one record of ones. Of the 15 columns ten are named, which
    // leaves 5 for the count.
    for (int c = 0; c < 15; ++c) {
        wide += (c ? ",c" : "c") + std::to_string(c);
        row += c ? ",1" : "1";
    }
    // The target is not among the columns, so the refusal lists those the file does have.
    const RunResult noTarget =
        RunTool({"train", "--data", Write("wide.csv", wide + "\n" + row + "\n"), "--target", "nosuch"});
    EXPECT_NE(noTarget.err.find("(its columns: c0, c1, c2, c3, c4, c5, c6, c7, c8, c9 and 5 more)"), std::string::npos)
        << noTarget.err;
}

// Gives both commands the same unsuitable option and expects the same single message from each.
TEST_F(MessagesTest, AnOptionForAnotherModelIsRefusedAlikeByTrainAndTune) {
    const std::string iris = Example("iris.csv");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--epsilon", "0.5"},
         "zansvm: --epsilon is refused for a classifier: it is a regressor's parameter (--type epsilon-svr)\n"},
        {{"--kernel", "linear", "--gamma", "1"},
         "zansvm: --gamma is refused with --kernel linear: the linear kernel has no gamma\n"},
    };
    for (const auto& [extra, message] : cases) {
        for (const std::string command : {"train", "tune"}) {
            std::vector<std::string> args{command, "--data", iris, "--target", "species"};
            args.insert(args.end(), extra.begin(), extra.end());
            const RunResult r = RunTool(args);
            EXPECT_EQ(r.exitCode, 2) << Describe(r);
            // Compares the whole of standard error rather than searching in it, so an extra line
            // or a wording that depends on the command fails the test.
            EXPECT_EQ(r.err, message) << command;
        }
    }
}

// Scores the same file with progress lines and with each spelling of the quiet option.
TEST_F(MessagesTest, ScoreTakesQuietAndProgressLikeTheOthers) {
    const std::string iris = Example("iris.csv");
    const RunResult trained = RunTool({"train", "--data", iris, "--target", "species", "--pmml", Path("m.pmml"), "-q"});
    ASSERT_EQ(trained.exitCode, 0) << Describe(trained);
    const RunResult lines = RunTool({"score", "--model", Path("m.pmml"), "--data", iris, "--progress", "lines"});
    EXPECT_EQ(lines.exitCode, 0) << Describe(lines);
    EXPECT_NE(lines.err.find("zansvm: read " + iris + ": 150 records"), std::string::npos) << lines.err;
    EXPECT_NE(lines.err.find("zansvm: scored 150 of 150 records of " + iris), std::string::npos) << lines.err;
    for (const char* quiet : {"-q", "--quiet"}) {
        const RunResult q = RunTool({"score", "--model", Path("m.pmml"), "--data", iris, quiet});
        EXPECT_EQ(q.exitCode, 0) << Describe(q);
        EXPECT_EQ(q.err, "");
        // Progress and quiet affect standard error alone; the report on standard output has to be
        // identical.
        EXPECT_EQ(q.out, lines.out);
    }
}

// Limits this process to one processor, so that the tool it starts finds one, and reads the
// resulting number of parallel builds from the progress lines.
TEST_F(MessagesTest, JobsDefaultToTheProcessorsOfTheAffinityMaskAndShrinkingSaysItChangesNoResult) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    // Looks for a processor that this process may use, since number 0 need not be in the mask. The
    // search ends because the mask of a running process holds at least one.
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // The child inherits the mask.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const RunResult r = RunTool({"tune", "--data", Example("iris.csv"), "--target", "species", "--C", "1", "--gamma",
                                 "1", "--progress", "lines"});
    // Restored before the checks, so that the runs and tests that follow in this process get the
    // full mask back.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    // One value of C and one of gamma make one grid point, and the 5 folds are the default, as the
    // command names none.
    EXPECT_NE(r.err.find("1 grid points x 5 folds = 5 builds"), std::string::npos) << r.err;
    // The number of builds at once follows the mask of one processor, not the processors of the
    // machine.
    EXPECT_NE(r.err.find("1 at a time on 1 thread"), std::string::npos) << r.err;

    for (const char* command : {"train", "tune"}) {
        const RunResult help = RunTool({command, "--help"});
        EXPECT_NE(help.out.find("changes nothing in the result"), std::string::npos) << help.out;
    }
}

}  // namespace
