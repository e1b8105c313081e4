/*
 * Tests fill the settings and the variable list of a Fixture, call Read to build the data set from
 * them, and then call Export to get the document text for a model. The free functions build the
 * models and variables that go in. Read has to come before DenseRow, which dereferences the data
 * set. StableOutline makes exported documents comparable between runs by hiding the one text that
 * changes with the clock.
 */
#ifndef ZANSVM_TESTS_PMML_PMMLFIXTURES_H
#define ZANSVM_TESTS_PMML_PMMLFIXTURES_H

// Exporter-level fixtures: a variable list, a data set read from records,
// and model stores filled by hand.

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/SVMDataSet.h"
#include "interface/CancelHook.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/ZanQueryCancel.h"
#include "model/SVMModelInfo.h"
#include "pmml/SVMPMMLExporter.h"
#include "support/PmmlDocument.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"
#include "zancommonr/ZanVariable.h"

namespace pmmltest {

inline supportVector SV(unsigned target, unsigned record, std::vector<std::pair<std::uint32_t, double>> pairs) {
    supportVector sv;
    sv.target = target;
    sv.record = record;
    sv.coefficients = std::move(pairs);
    return sv;
}

// The vector count is taken from the list before it is moved, since the constructor fixes a count
// that SetAllSupportVectors does not change. Biases go in pair order: three classes need (0, 1),
// (0, 2) and (1, 2).
inline std::unique_ptr<SVMModelInfo> ClassModel(unsigned numOfClass, std::vector<supportVector> svs,
                                                std::vector<double> bias) {
    auto model = std::make_unique<SVMModelInfo>(numOfClass, static_cast<unsigned>(svs.size()));
    model->SetAllSupportVectors(std::move(svs));
    model->SetBias(std::move(bias));
    return model;
}

// The one-argument constructor selects the regression form, which has a single bias.
inline std::unique_ptr<SVMModelInfo> RegressionModel(std::vector<supportVector> svs, double bias, double stdDev) {
    auto model = std::make_unique<SVMModelInfo>(static_cast<unsigned>(svs.size()));
    model->SetAllSupportVectors(std::move(svs));
    model->SetBias({bias});
    model->SetStdDev(stdDev);
    return model;
}

// The false passed last makes the values strings, which export with data type string. The label is
// empty unless the caller gives one.
inline std::unique_ptr<ZanCatVar> Cat(const std::string& name, int role, std::vector<std::string> values,
                                      const std::string& label = std::string()) {
    auto var = std::make_unique<ZanCatVar>(name, role, std::move(values), false);
    var->SetLabel(label);
    return var;
}

// A variable of a type code the export does not know (neither continuous nor categorical).
class OtherTypeVar : public ZanVariable {
public:
    OtherTypeVar(std::string name, int role) : ZanVariable(std::move(name), role) {}
    int GetVarType() const override { return 4; }
    int GetNumOfCategories() const override { return 0; }
    // The copy is made as the derived type, so a clone also reports type code 4.
    std::unique_ptr<IZanVariable> Clone() const override { return std::make_unique<OtherTypeVar>(*this); }
};

inline std::unique_ptr<ZanContVar> Cont(const std::string& name, int role, double min, double max) {
    return std::make_unique<ZanContVar>(name, role, min, max);
}

// Settings, a variable list and the data set read from records.
struct Fixture {
    // Settings and list are declared ahead of the data set, which is built from their addresses,
    // so they are destroyed after it.
    SVMSettings settings;
    ZanVarList list;
    std::unique_ptr<SVMDataSet> data;

    // Each call replaces the earlier data set. The record source is local and is needed only while
    // ReadData runs; the status goes back to the caller unchecked, so failing reads can be tested
    // too.
    ZanSvm::ZanStatus Read(const std::vector<ZanCommon::Record>& records) {
        data = std::make_unique<SVMDataSet>(&settings, &list);
        MemoryRecordSource source(records);
        return data->ReadData(&source);
    }

    // The text is returned whatever the status says, which lets a test look at what was written
    // before a failure or a cancel.
    std::string Export(const SVMModelInfo* model, ZanSvm::ZanStatus& status,
                       const PMMLHeaderOptions* options = nullptr, ZanQueryCancel* cancel = nullptr) {
        std::ostringstream out;
        CancelHook hook(cancel);
        // The hook is built in both cases, but the exporter receives it only when a cancel object
        // was given; otherwise it gets null.
        SVMPMMLExporter exporter(&settings, data.get(), model, cancel != nullptr ? &hook : nullptr, options);
        status = exporter.Export(&list, out);
        return out.str();
    }

    // The dense design row of training row r.
    std::vector<double> DenseRow(std::size_t r) const {
        // Columns that the sparse row does not list stay 0. With 4 columns, indices {1, 3} and
        // values {1, 0.5} give {0, 1, 0, 0.5}. The at() call throws if an index is not below the
        // column count.
        std::vector<double> dense(static_cast<std::size_t>(data->GetNumOfColumns()), 0.0);
        const SVMDataRow* row = data->GetRow(r);
        for (std::size_t e = 0; e < row->indices.size(); ++e) dense.at(row->indices[e]) = row->values[e];
        return dense;
    }

    // The namespace is spelled out because this member hides the free function of the same name.
    Case CaseOf(const ZanCommon::Record& record) const { return pmmltest::CaseOf(list, record); }
};

// The outline with the Timestamp's text blanked out.
inline std::string StableOutline(const Doc& doc) {
    std::string outline = Outline(Root(doc));
    const std::string key = "Timestamp [";
    const std::size_t at = outline.find(key);
    // A document without a timestamp is returned unchanged.
    if (at != std::string::npos) {
        const std::size_t end = outline.find(']', at);
        // Only the characters between the brackets are replaced. The key has 11 characters, so
        // with at = 10 and end = 45 the text starts at 21 and is 24 long.
        outline.replace(at + key.size(), end - at - key.size(), "*");
    }
    return outline;
}

}  // namespace pmmltest

#endif
