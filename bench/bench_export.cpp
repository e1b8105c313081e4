// PMML export of a many-class model store filled by hand: K classes, two
// support vectors per class, each with a coefficient against every other
// class (as one-against-one training leaves them), probabilities on. The
// cancel object only watches: it records the longest time between two polls
// and the time from the last poll to the end of the export (the write,
// which is one call and not interrupted).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/SVMDataSet.h"
#include "interface/CancelHook.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/ZanQueryCancel.h"
#include "model/SVMModelInfo.h"
#include "model/supportVector.h"
#include "pmml/SVMPMMLExporter.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers each poll with "not cancelled" and keeps the time of it, so the export runs to its end
// while its polling is measured.
class GapWatch : public ZanQueryCancel {
public:
    bool IsCancelled() override {
        const Clock::time_point now = Clock::now();
        // The first poll has no predecessor, so it sets last without giving a gap; the time from
        // the start of the export to that poll is not part of longest.
        if (polls > 0) longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
        ++polls;
        return false;
    }
    double longest = 0.0;
    Clock::time_point last{};
    std::size_t polls = 0;
};

// The data set is constructed from the addresses of settings and list. They are declared before
// it, so they are destroyed after it, and the case is passed on by pointer so that those addresses
// do not change.
struct ExportCase {
    SVMSettings settings;
    ZanVarList list;
    std::unique_ptr<SVMDataSet> data;
    std::unique_ptr<SVMModelInfo> model;
};

std::unique_ptr<ExportCase> MakeCase(unsigned numOfClass) {
    auto c = std::make_unique<ExportCase>();
    std::vector<std::string> classes;
    for (unsigned k = 0; k < numOfClass; ++k) classes.push_back("c" + std::to_string(k));
    c->list.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, classes, false));
    for (int p = 0; p < 4; ++p) {
        c->list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, 0.0, 1.0));
    }
    c->settings.SetAppendProbability(true);
    c->settings.SetKernelType(SVMConst::RBF);
    std::vector<ZanCommon::Record> records;
    std::vector<supportVector> svs;
    // Rows r and r + numOfClass share a class: with 100 classes, rows 7 and 107 both belong to
    // class 7.
    for (unsigned r = 0; r < 2 * numOfClass; ++r) {
        const unsigned t = r % numOfClass;
        // The remainders spread the values over [0, 1), inside the declared range, without a
        // random generator. Row 9 gets 2/7, 4/5, 0 and 9/11.
        records.push_back({static_cast<double>(t), (r % 7) / 7.0, (r % 5) / 5.0, (r % 3) / 3.0, (r % 11) / 11.0});
        supportVector sv;
        sv.target = t;
        sv.record = r;
        // With 100 classes each vector gets 99 coefficients, 19800 over the 200 vectors, so this
        // part of the model grows with the square of the class count.
        for (unsigned o = 0; o < numOfClass; ++o) {
            if (o != t) sv.coefficients.emplace_back(o, 0.25 + 0.001 * r);
        }
        svs.push_back(std::move(sv));
    }
    c->data = std::make_unique<SVMDataSet>(&c->settings, &c->list);
    MemoryRecordSource source(records);
    c->data->ReadData(&source);
    const std::uint32_t pairs = SVMModelInfo::NumOfPairs(numOfClass);
    // The size is taken here because the next statement moves svs away.
    c->model = std::make_unique<SVMModelInfo>(numOfClass, static_cast<unsigned>(svs.size()));
    c->model->SetAllSupportVectors(std::move(svs));
    c->model->SetBias(std::vector<double>(pairs, 0.1));
    c->model->SetParamA(std::vector<double>(pairs, -1.0));
    c->model->SetParamB(std::vector<double>(pairs, 0.0));
    return c;
}

void BM_ExportManyClasses(benchmark::State& state) {
    const auto numOfClass = static_cast<unsigned>(state.range(0));
    const std::unique_ptr<ExportCase> c = MakeCase(numOfClass);
    double longestGap = 0.0;
    double tail = 0.0;
    std::size_t polls = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A fresh watch per export keeps the pause between two iterations from counting as a gap.
        GapWatch watch;
        CancelHook hook(&watch);
        std::ostringstream out;
        SVMPMMLExporter exporter(&c->settings, c->data.get(), c->model.get(), &hook, nullptr);
        if (!exporter.Export(&c->list, out).IsOK()) {
            state.SkipWithError("export failed");
            return;
        }
        // Read directly after the export, before out.str() copies the document, so that the copy
        // does not lengthen the tail.
        tail = std::max(tail, std::chrono::duration<double>(Clock::now() - watch.last).count());
        longestGap = std::max(longestGap, watch.longest);
        // Polls and bytes are those of the last iteration, while the two times are the worst over
        // all iterations of the run.
        polls = watch.polls;
        bytes = out.str().size();
    }
    state.counters["pairs"] = SVMModelInfo::NumOfPairs(numOfClass);
    state.counters["polls"] = static_cast<double>(polls);
    state.counters["longest_gap_ms"] = longestGap * 1e3;
    state.counters["write_ms"] = tail * 1e3;
    state.counters["doc_MB"] = static_cast<double>(bytes) / 1e6;
}
// Wall-clock time is used for the reported duration, in keeping with the steady clock behind the
// gap and write times.
BENCHMARK(BM_ExportManyClasses)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
