/*
 * Groups refusals by key text in a list searched from the front, which keeps the reasons in the
 * order they first occurred; the reports read that list without changing it.
 */
#include "tools/columns/RefusalCounter.h"

void RefusalCounter::Add(const Refusal& refusal) {
    ++fTotal;
    for (Entry& e : fEntries) {
        if (e.first.key == refusal.key) {
            ++e.count;
            return;
        }
    }
    // Later refusals with this key raise the count alone, so the example stays that of the first
    // record.
    fEntries.push_back(Entry{refusal, 1});
}

std::vector<std::string> RefusalCounter::Lines() const {
    std::vector<std::string> lines;
    for (const Entry& e : fEntries) {
        lines.push_back(std::to_string(e.count) + " with " + e.first.key + " (first: " + e.first.example + ")");
    }
    return lines;
}

std::string RefusalCounter::Summary() const {
    std::string s;
    for (const Entry& e : fEntries) s += (s.empty() ? "" : ", ") + std::to_string(e.count) + " with " + e.first.key;
    return s;
}

std::vector<RefusalCounter::Count> RefusalCounter::Counts() const {
    std::vector<Count> counts;
    for (const Entry& e : fEntries) counts.push_back(Count{e.first.key, e.first.example, e.count});
    return counts;
}
