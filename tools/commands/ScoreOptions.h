#ifndef ZANSVM_TOOLS_SCOREOPTIONS_H
#define ZANSVM_TOOLS_SCOREOPTIONS_H

#include <string>

namespace CLI {
class App;
}

// The options of `zansvm score`.
struct ScoreOptions {
    std::string model;
    std::string data;
    std::string predictions;
    std::string encoding = "utf8";
    std::string format;  // csv, libsvm; empty: by the data file's extension
    std::string json;
    bool quiet = false;
    std::string progress = "auto";

    // Declares the options on the `score` subcommand.
    void AddTo(CLI::App& score);
};

#endif
