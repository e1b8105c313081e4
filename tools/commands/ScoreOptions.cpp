/*
 * Declares the command line of `zansvm score` and binds each option to a field of ScoreOptions.
 * Parsing writes straight into those fields, so the object must stay alive and in place until the
 * parse is over; ScoreCommand then reads them.
 */
#include "tools/commands/ScoreOptions.h"

#include <CLI/CLI.hpp>

#include "tools/commands/MessageOptions.h"

void ScoreOptions::AddTo(CLI::App& score) {
    // The text promises exit statuses, result columns and stream behaviour that are carried out
    // elsewhere, so a change to scoring or to output handling has to be matched here.
    score.footer(
        "The model is a PMML 3.1 document written by `zansvm train --pmml` (or any host of the library), in\n"
        "ISO-8859-1 or UTF-8. Columns of the data file are matched to the model's fields by name; other columns\n"
        "are copied through. The predictions file holds every record of the data file followed by the result\n"
        "columns of `train --score`: predicted and probability_<category> for a classifier; predicted, std_dev,\n"
        "ci_lower and ci_upper for a regressor. A record that cannot be scored (an empty cell, an unknown\n"
        "category, text in a continuous column) keeps empty result cells and is counted in a warning. When the\n"
        "target column is present, accuracy and the confusion matrix (classifier) or RMSE, MAE and the share\n"
        "inside the 95% interval (regressor) are printed.\n"
        "A document that cannot be evaluated (another model type, a missing or mistyped field, a broken or\n"
        "truncated file, a document type declaration, a file over 256 MiB) is refused with its file and line:\n"
        "exit status 2, no file written. Exit status 130: interrupted, no file written.\n"
        "Standard input and output: - names standard input for the model or the data file (one of them) and\n"
        "standard output for one file written; when a file goes to standard output, the summary goes to\n"
        "standard error. A LIBSVM data file's record with a non-zero value at an index above the largest the\n"
        "model uses is not scored (a feature the model does not know).");
    const char* files = "Input and output";
    // No check for an existing file is attached to the inputs: `-` is a valid value, and such a
    // check would refuse it. A missing file is therefore found only when it is read.
    score.add_option("--model", model,
                     "The model: a PMML document with a SupportVectorMachineModel (- for standard input)")
        ->required()
        ->group(files);
    score.add_option("--data", data,
                     "CSV file with a header row, or LIBSVM file, whose records are scored (- for standard input)")
        ->required()
        ->group(files);
    // Left empty when not given, which means the extension decides. Standard input has no
    // extension, so by the rule in this help text LIBSVM data piped in needs `--format libsvm`.
    score.add_option("--format", format, "Format of the data file: csv, or libsvm (label index:value ...; default: "
                     "libsvm for the extensions .libsvm, .svm and .svmlight, csv otherwise)")
        ->check(CLI::IsMember({"csv", "libsvm"}))
        ->group(files);
    // Optional: an empty path means no predictions are written, and the run still scores the
    // records and prints its report.
    score.add_option("--predictions", predictions,
                     "Write the scored records with their results to this CSV file (- for standard output)")
        ->group(files);
    score.add_option("--json", json, "Write the run's summary as a JSON document to this file (- for standard output)")
        ->group(files);
    score.add_option("--encoding", encoding, "Encoding of the data file: utf8, or latin1 (ISO-8859-1, converted to UTF-8)")
        ->check(CLI::IsMember({"utf8", "latin1"}))
        ->capture_default_str()
        ->group(files);
    MessageOptions::AddTo(score, progress, quiet);
}
