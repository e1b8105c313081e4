/*
 * Declares the command line of the search by taking over the training options, dropping those that
 * don't fit and adding its own. The values land as text in the members of TuneOptions and its
 * model; lists and numbers are parsed later, when the command runs. The removal must come before
 * the additions, because three names are declared again with another meaning.
 */
#include "tools/commands/TuneOptions.h"

#include <CLI/CLI.hpp>

#include "tools/search/Metrics.h"

// The parser keeps references to the members and the callbacks keep this, so the object must stay
// alive and in place until parsing is over.
void TuneOptions::AddTo(CLI::App& tune) {
    model.AddTo(tune);
    // What a search does not make: outputs of one model, and single values of the searched parameters.
    for (const char* name : {"--pmml", "--utf8", "--score", "--predictions", "--display", "--probability-data", "--cv",
                             "--C", "--gamma", "--epsilon"}) {
        // Looking up an unknown name throws in CLI11, so renaming one of these in the training
        // options stops the program at start-up. Without the removal, adding --C again would throw
        // as a duplicate.
        tune.remove_option(tune.get_option(name));
    }
    const char* search = "Search";
    tune.footer(
        "LIST|RANGE: a list V1,V2,... (e.g. 0.1,1,10), or a range LO:HI:xF (LO, LO*F, ... up to HI, e.g. "
        "1e-3:1e3:x10), B^E1:B^E2:S (exponents E1, E1+S, ... up to E2, e.g. 2^-5:2^15:2) or LO:HI:+S (LO, LO+S, ... "
        "up to HI, e.g. 0.05:0.5:+0.05); a value is a number or a power B^E, finite and > 0; at most 1000 values, 100000 grid points.\n"
        "Prints per grid point the mean and the standard deviation of the folds' metric (classifier: folds "
        "stratified by class), then the best point (ties: the smaller C, then the smaller gamma, then the larger "
        "epsilon), which ranges to extend when it lies on an edge of the grid, and the zansvm train command that "
        "uses it. Ctrl-C stops it and prints the points "
        "done (exit 130).\n"
        "Standard input and output: --data - reads standard input; --plot - or --json - writes standard output, and "
        "the table and the summary then go to standard error.");
    // Needs no flag of its own: an empty text means the default range.
    tune.add_option("--C", cValues, "Values of C (default 2^-2:2^10:2, i.e. 0.25,1,4,...,1024)")
        ->type_name("LIST|RANGE")
        ->group(search);
    // The callback runs when a value is parsed. The flag lets the command refuse a gamma that
    // doesn't fit the kernel, and tells given values from the default ones, which depend on the
    // data.
    tune.add_option("--gamma", gammaValues,
                    "Values of gamma (default G/16,G/4,G,4G,16G around the default gamma G = 1 / the number of "
                    "design columns)")
        ->type_name("LIST|RANGE")
        ->each([this](const std::string&) { gammaGiven = true; })
        ->group(search);
    // The flag serves the same check for a classifier; without it, the epsilon of the settings is
    // used.
    tune.add_option("--epsilon", epsilonValues, "Values of the regressor's epsilon (default 0.1, the train default)")
        ->type_name("LIST|RANGE")
        ->each([this](const std::string&) { epsilonGiven = true; })
        ->group(search);
    // An unknown name is refused while parsing; whether the metric suits the kind of model is
    // settled later, when the type is known.
    tune.add_option("--metric", metric,
                    "What the folds are scored by: accuracy (default), balanced-accuracy, f1-macro, roc-auc (two "
                    "classes) or log-loss for a classifier; rmse (default), mae or r2 for a regressor")
        ->check(CLI::IsMember(Metric::Names()))
        ->type_name("NAME")
        ->group(search);
    // Kept as text, so that the range check and its message come from the command and not from the
    // parser. The help shows the member's initial value, 5.
    tune.add_option("--folds", folds, "Number of cross-validation folds (>= 2)")
        ->type_name("K")
        ->capture_default_str()
        ->group(search);
    tune.add_option("--jobs", jobs, "Builds run at once (default: the processors this process may use, by its "
                    "affinity and its control group's CPU quota; lowered when their kernel matrices do not fit in the "
                    "available memory)")
        ->type_name("N")
        ->group(search);
    tune.add_flag("--warm-start", warmStart,
                  "Solve each fold's C values in increasing order, each from the last C's solution (faster by a "
                  "tenth or so); the fold models then differ from separate builds within --tolerance, so a score "
                  "may change in its last digits. Scoring by votes only (not with --metric roc-auc or log-loss)")
        ->group(search);
    tune.add_option("--plot", plot,
                    "Write a heat map of the mean score over C and gamma to this SVG file (a regressor's cells show "
                    "their best epsilon; - for standard output)")
        ->group(search);
}
