/*
 * Declares the command-line options of a parameter search on top of those for a single model. The
 * model's options are registered first, those that make no sense for a search are removed, and
 * some names are then registered again to take lists or ranges.
 */
#include "tools/TuneOptions.h"

#include <CLI/CLI.hpp>

void TuneOptions::AddTo(CLI::App& tune) {
    model.AddTo(tune);
    // What a search does not make: outputs of one model, and single values of the searched parameters.
    for (const char* name : {"--pmml", "--utf8", "--score", "--predictions", "--display", "--probability-data", "--cv",
                             "--C", "--gamma", "--epsilon"}) {
        // Removal must come before the additions below, because CLI11 refuses a second option of
        // the same name. Looking up an unregistered name throws, so this list must stay in step
        // with the model's options.
        tune.remove_option(tune.get_option(name));
    }
    const char* search = "Search";
    const char* syntax =
        " Values: a list V1,V2,... or a range LO:HI:xF (times F), B^E1:B^E2:S (exponent step S) or LO:HI:+S "
        "(plus S); a value is a number or a power B^E.";
    tune.add_option("--C", cValues, std::string("Values of C (default 2^-2:2^10:2, i.e. 0.25,1,4,...,1024).") + syntax)
        ->type_name("LIST|RANGE")
        ->group(search);
    tune.add_option("--gamma", gammaValues,
                    "Values of gamma (default G/16,G/4,G,4G,16G around the default gamma G = 1 / the number of "
                    "design columns)")
        ->type_name("LIST|RANGE")
        ->each([this](const std::string&) { gammaGiven = true; })
        ->group(search);
    tune.add_option("--epsilon", epsilonValues, "Values of the regressor's epsilon (default 0.1)")
        ->type_name("LIST|RANGE")
        ->each([this](const std::string&) { epsilonGiven = true; })
        ->group(search);
    tune.add_option("--folds", folds, "Number of cross-validation folds (>= 2)")
        ->type_name("K")
        ->capture_default_str()
        ->group(search);
    tune.add_option("--jobs", jobs, "Builds run at once (default: the number of cores; lowered when their kernel "
                    "matrices do not fit in the available memory)")
        ->type_name("N")
        ->group(search);
    tune.add_option("--plot", plot, "Write a heat map of the score over C and gamma to this SVG file")->group(search);
}
