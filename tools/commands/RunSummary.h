#ifndef ZANSVM_TOOLS_RUNSUMMARY_H
#define ZANSVM_TOOLS_RUNSUMMARY_H

#include <nlohmann/json.hpp>

#include <chrono>
#include <ostream>
#include <string>

class BuildRecords;
class ColumnTypes;
class ScoringPass;
class SVMSettings;
struct PointScore;

// The summary of one run as a JSON document (`--json`): what the command
// prints, in keys a script can read. Its keys are listed in the README.
class RunSummary {
public:
    explicit RunSummary(const char* command);

    nlohmann::ordered_json& Root() { return fRoot; }
    // Adds the seconds since the last lap (or the start) to timings.<stage>.
    void Lap(const char* stage);
    // Writes the document with timings.total, indented, and a line break.
    void Write(std::ostream& out);

    // The parts the commands share.
    static nlohmann::ordered_json Settings(const SVMSettings& settings);
    static nlohmann::ordered_json Columns(const ColumnTypes& types);
    static nlohmann::ordered_json Records(const BuildRecords& records);
    static nlohmann::ordered_json Scoring(const ScoringPass& pass, bool withInterval);
    // Of one grid point (or train --cv): mean, std_dev and the folds' scores, or the failure.
    static nlohmann::ordered_json Score(const PointScore& score, const std::string& failure);

private:
    using Clock = std::chrono::steady_clock;
    nlohmann::ordered_json fRoot;
    Clock::time_point fStart;
    Clock::time_point fLast;
};

#endif
