// The extension module zansvm._core: trains with the library and scores with
// the evaluator. Records are read straight from the caller's arrays; the GIL
// is released while the library works.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "evaluator/SVMDocumentModel.h"
#include "evaluator/SVMDocumentReader.h"
#include "evaluator/SVMScoreResult.h"
#include "evaluator/SVMScoreScratch.h"
#include "interface/RecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/ZanQueryCancel.h"
#include "interface/ZanStatus.h"
#include "pmml/PMMLHeaderOptions.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

#include "driver/SVMExtras.h"
#include "driver/SVMSupportRows.h"

namespace py = pybind11;

namespace {

// Rows of a dense array of any strides, or of a CSR matrix, with the target
// value appended; one record buffer is reused for every row.
class ArrayRecordSource : public RecordSource {
public:
    // With a target array each record has one slot more than there are columns, and the target
    // sits in that last slot: 3 columns and a y give 4 values, the target at index 3. With a null
    // y a record holds the predictors alone.
    ArrayRecordSource(std::size_t rows, std::size_t columns, const double* y)
        : fRows(rows), fColumns(columns), fY(y), fRecord(std::vector<double>(columns + (y ? 1 : 0), 0.0)) {}

    // Strides are in bytes and may be negative, so a transposed, sliced or reversed array is read
    // in place; a packed row-major array of 3 doubles per row has row stride 24 and column stride
    // 8. A non-null base is also what selects the dense branch of GetNextRecord.
    void SetDense(const char* base, py::ssize_t rowStride, py::ssize_t columnStride) {
        fDense = base;
        fRowStride = rowStride;
        fColumnStride = columnStride;
    }
    // The three arrays are borrowed and must outlive the source. Row r owns the entries indptr[r]
    // up to but not including indptr[r + 1]; equal bounds mean a row of zeros.
    void SetSparse(const double* data, const std::int64_t* indices, const std::int64_t* indptr) {
        fData = data;
        fIndices = indices;
        fIndptr = indptr;
    }

    // Rows are handed out once, front to back, and there is no rewind: a second pass needs a new
    // source.
    bool HasNextRecord() override { return fPosition < fRows; }

    // The returned pointer is the same for each row and its contents are overwritten by the next
    // call, so a caller that wants to keep a row must copy it first. Past the last row the result
    // is null.
    const ZanCommon::Record* GetNextRecord() override {
        if (fPosition >= fRows) return nullptr;
        const std::size_t r = fPosition++;
        if (fDense) {
            // The row number is made signed before the multiplication; an unsigned product would
            // turn a negative stride into a huge offset.
            const char* row = fDense + static_cast<py::ssize_t>(r) * fRowStride;
            for (std::size_t c = 0; c < fColumns; ++c) {
                fRecord.Set(static_cast<int>(c),
                            *reinterpret_cast<const double*>(row + static_cast<py::ssize_t>(c) * fColumnStride));
            }
        } else {
            // The buffer still holds the previous row, and a sparse row lists only its stored
            // entries. Without this reset, a row {1: 5.0} followed by a row {2: 7.0} would make
            // the second read 0, 5, 7 instead of 0, 0, 7.
            for (std::size_t c = 0; c < fColumns; ++c) fRecord.Set(static_cast<int>(c), 0.0);
            for (std::int64_t k = fIndptr[r]; k < fIndptr[r + 1]; ++k) {
                fRecord.Set(static_cast<int>(fIndices[k]), fData[k]);
            }
        }
        // The target follows the predictors because Train adds the target variable to the list
        // last; the two orders have to stay the same.
        if (fY) fRecord.Set(static_cast<int>(fColumns), fY[r]);
        return &fRecord;
    }

private:
    std::size_t fRows, fColumns;
    const double* fY;
    ZanCommon::Record fRecord;
    // Index of the next row to hand out; equal to fRows once the rows are used up.
    std::size_t fPosition = 0;
    // Null for a sparse source; GetNextRecord chooses its branch by this pointer.
    const char* fDense = nullptr;
    py::ssize_t fRowStride = 0, fColumnStride = 0;
    const double* fData = nullptr;
    const std::int64_t* fIndices = nullptr;
    const std::int64_t* fIndptr = nullptr;
};

// The exported document in one string: the exporter hands its text over in
// one write, so the string is allocated once, at its size, and never copied.
class DocumentSink : public std::streambuf {
public:
    // A mutable reference, so that Train can move the text out instead of copying it.
    std::string& Text() { return fText; }

protected:
    // No put area is ever set up, so a character written singly arrives here and is appended at
    // once. An end-of-file argument carries no character, and the answer is then any value other
    // than end-of-file, which means success.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        fText += traits_type::to_char_type(c);
        return c;
    }
    // Reporting all n characters as taken matters: a smaller count would make the stream set its
    // bad bit and the export look failed.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n > 0) fText.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string fText;
};

// Notices Ctrl-C during a build: on the main thread it takes the GIL every
// 20 ms and lets Python run its signal handlers; the exception they raise is
// kept and raised again once the library has returned.
class InterruptCancel : public ZanQueryCancel {
public:
    // Python runs signal handlers on its main thread only, so a build started from another thread
    // has nothing to poll and is never cancelled through this object.
    explicit InterruptCancel(bool mainThread) : fMainThread(mainThread) {}

    // Once set, cancellation is permanent and is answered without touching the clock or the GIL.
    // The library calls this with the GIL released, so the method takes it itself before it asks
    // Python.
    bool IsCancelled() override {
        if (fCancelled) return true;
        if (!fMainThread) return false;
        // The library asks often: the coarse clock (a few milliseconds fine) costs a fraction of the precise one.
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        // Seconds and nanoseconds are joined into whole milliseconds: 12 s and 345678901 ns give
        // 12345.
        const long long now = static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
        // Limits how often the GIL is taken: after a check at 1000 ms, a call at 1019 ms returns
        // at once and one at 1020 ms checks again.
        if (now - fLastCheck < 20) return false;
        fLastCheck = now;
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
            // Constructing the exception object takes the pending Python error out of the
            // interpreter, so none is left set while the library winds down. It needs the GIL,
            // which the line above the check has taken.
            fError.emplace();
            fCancelled = true;
        }
        return fCancelled;
    }

    // With the GIL held.
    void RaiseIfInterrupted() {
        // The stored exception is moved to a local and the member emptied before the throw, so it
        // is raised once and the destructor of this object has no Python reference left to
        // release.
        if (fError) {
            py::error_already_set error = std::move(*fError);
            fError.reset();
            throw error;
        }
    }

private:
    bool fMainThread;
    bool fCancelled = false;
    long long fLastCheck = 0;  // milliseconds
    std::optional<py::error_already_set> fError;
};

// Position in the list is position in the record, so the order of calls has to follow the order of
// the columns. Any kind other than "continuous" is taken as categorical, and its payload must then
// be a list of texts and a flag.
void AddVariable(ZanVarList& list, const py::tuple& description, int role) {
    // (name, "continuous", (min, max)) or (name, "categorical", ([values], numeric))
    const auto name = description[0].cast<std::string>();
    const auto kind = description[1].cast<std::string>();
    const auto payload = description[2].cast<py::tuple>();
    if (kind == "continuous") {
        list.Add(std::make_unique<ZanContVar>(name, role, payload[0].cast<double>(), payload[1].cast<double>()));
    } else {
        list.Add(std::make_unique<ZanCatVar>(name, role, payload[0].cast<std::vector<std::string>>(),
                                             payload[1].cast<bool>()));
    }
}

// Ends in a Python ValueError, for example "The 'C' parameter must be a float in the range (0,
// inf)." The noreturn mark tells the compiler that nothing after a refusal runs.
[[noreturn]] void Refuse(const std::string& parameter, const std::string& accepted) {
    throw py::value_error("The '" + parameter + "' parameter must be " + accepted + ".");
}

// Turns the Python dictionary into settings. A setter that returns false has rejected its value,
// and that becomes a ValueError naming the parameter; a key that is absent raises a KeyError when
// it is cast.
SVMSettings MakeSettings(const py::dict& p) {
    SVMSettings s;
    const bool regression = p["regression"].cast<bool>();
    s.SetModelType(regression ? SVMConst::EpsilonSVR : SVMConst::CSVC);
    // The integer is cast as it comes, so the Python side has to pass the numbers of this
    // enumeration.
    s.SetKernelType(static_cast<SVMConst::KernelFunctionType>(p["kernel"].cast<int>()));
    if (!s.SetC(p["C"].cast<double>())) Refuse("C", "a float in the range (0, inf)");
    // The message mentions 'scale' because a user may pass it in Python; by this point it must
    // have been worked out to a number, since the cast accepts nothing else.
    if (!s.SetGamma(p["gamma"].cast<double>())) Refuse("gamma", "'scale' or a float in the range (0, inf)");
    s.SetBias(p["coef0"].cast<double>());
    if (!s.SetDegree(p["degree"].cast<int>())) Refuse("degree", "an int in the range [1, inf)");
    // The key is looked up for a regressor only, so a classifier's dictionary may do without it.
    if (regression && !s.SetEpsilon(p["epsilon"].cast<double>())) Refuse("epsilon", "a float in the range (0, inf)");
    if (!s.SetTolerance(p["tol"].cast<double>())) Refuse("tol", "a float in the range (0, inf)");
    s.SetShrinking(p["shrinking"].cast<bool>());
    s.SetAppendProbability(p["probability"].cast<bool>());
    s.SetVarScaling(p["scaling"].cast<bool>());
    s.SetLowerBoundOfPredictors(p["scale_lower"].cast<double>());
    s.SetUpperBoundOfPredictors(p["scale_upper"].cast<double>());
    return s;
}

// dual_coef_, support_ and n_support_ laid out as scikit-learn lays them
// out, from the machines (machine(m) for m < machines, in pair order) and
// each of the n support vectors' class index t (all 0 for a regressor) and
// training row r: vectors grouped by class, keeping their order within a
// class; a class i vector's coefficient in pair (i, j) in row j - 1, in pair
// (j, i) in row j.
template <typename Machine, typename Index>
py::tuple LayOut(Machine machine, std::size_t machines, std::size_t n, bool regression, const Index* t,
                 const Index* r, std::size_t classes) {
    // A vector takes part in one pair with each other class, so k classes need k - 1 rows: 3
    // classes give 2 rows. A regressor, or a single class, still gets one row.
    const std::size_t rows = regression ? 1 : (classes > 1 ? classes - 1 : 1);
    std::vector<std::size_t> count(std::max<std::size_t>(classes, 1), 0);
    for (std::size_t v = 0; v < n; ++v) {
        // The class index is used as a subscript from here on, so it is checked first. The test
        // for a negative value matters for the signed indices that come from Python through
        // Scorer::Layout; Train passes unsigned ones.
        if (static_cast<long long>(t[v]) < 0 || static_cast<std::size_t>(t[v]) >= count.size()) {
            throw py::value_error("class out of range");
        }
        ++count[static_cast<std::size_t>(t[v])];
    }
    // Where each vector goes: a stable counting sort by class.
    std::vector<std::size_t> place(n), next(count.size(), 0);
    // Each class starts where the one before it ends: counts {2, 3, 1} give starts {0, 2, 5}.
    for (std::size_t c = 1; c < count.size(); ++c) next[c] = next[c - 1] + count[c - 1];
    // Taking the next free slot of its class in input order is what keeps the sort stable. Classes
    // {1, 0, 1, 0} start at {0, 2} and yield places {2, 0, 3, 1}.
    for (std::size_t v = 0; v < n; ++v) place[v] = next[static_cast<std::size_t>(t[v])]++;
    py::array_t<double> coef({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(n)});
    py::array_t<std::int32_t> support(static_cast<py::ssize_t>(n));
    py::array_t<std::int32_t> perClass(static_cast<py::ssize_t>(count.size()));
    double* pc = coef.mutable_data();
    // A new array's memory is not initialised, and a machine lists only the vectors that have a
    // term in it; the cells no pair fills must read as 0.
    std::fill(pc, pc + rows * n, 0.0);
    for (std::size_t v = 0; v < n; ++v) support.mutable_data()[place[v]] = static_cast<std::int32_t>(r[v]);
    for (std::size_t c = 0; c < count.size(); ++c) perClass.mutable_data()[c] = static_cast<std::int32_t>(count[c]);
    std::size_t pair = 0;
    // The lower limit of 2 classes lets a regressor, which comes with 1, pass through the loops
    // exactly once as pair (0, 1) for its one machine. The test on the pair number ends the walk
    // when there are fewer machines than pairs.
    for (std::size_t i = 0; i + 1 < std::max<std::size_t>(classes, 2) && pair < machines; ++i) {
        for (std::size_t j = i + 1; j < std::max<std::size_t>(classes, 2) && pair < machines; ++j, ++pair) {
            const SVMDocumentModel::MachineTerms terms = machine(pair);
            for (std::size_t k = 0; k < terms.count; ++k) {
                const std::size_t v = terms.vectors[k];
                // With 3 classes, pair (0, 2) puts a class 0 vector in row 1 and a class 2 vector
                // in row 0. A class 1 vector gets row 0 from pair (0, 1) and row 1 from pair (1,
                // 2), so no two pairs write the same cell.
                const std::size_t row = regression ? 0 : (static_cast<std::size_t>(t[v]) == i ? j - 1 : i);
                pc[row * n + place[v]] = terms.coefficients[k];
            }
        }
    }
    return py::make_tuple(coef, support, perClass);
}

// A model read from a PMML document; scores many records per call.
class Scorer {
public:
    explicit Scorer(const py::bytes& document) {
        char* data = nullptr;
        py::ssize_t size = 0;
        // The pointer leads into the bytes object itself, so nothing is copied; the length is
        // passed along with it, so the end of the text does not depend on a zero byte.
        if (PyBytes_AsStringAndSize(document.ptr(), &data, &size) != 0) throw py::error_already_set();
        EvaluatorStatus status;
        {
            // The bytes object is immutable and the caller holds it.
            py::gil_scoped_release release;
            status = Read(data, static_cast<std::size_t>(size), fModel);
        }
        if (!status.IsOK()) throw py::value_error(status.Text("PMML document"));
    }
    // Takes over a model that Train has already read, which spares a second reading of the same
    // document.
    explicit Scorer(std::unique_ptr<const SVMDocumentModel> model) : fModel(std::move(model)) {}

    // Touches no Python object: runs without the GIL.
    static EvaluatorStatus Read(const char* data, std::size_t size, std::unique_ptr<const SVMDocumentModel>& model) {
        SVMDocumentReader reader;
        return reader.ReadMemory(data, size, model);
    }

    bool IsRegression() const { return fModel->IsRegression(); }
    bool HasProbabilities() const { return fModel->HasProbabilities(); }
    std::string TargetName() const { return fModel->GetTargetName(); }
    std::vector<std::string> TargetCategories() const { return fModel->GetTargetCategories(); }
    bool TargetNumeric() const { return fModel->IsTargetNumeric(); }
    std::size_t NumSupportVectors() const { return fModel->GetNumOfSupportVectors(); }

    // The machines' terms in pair order, concatenated: (support vector
    // positions, coefficients, each machine's first term and the end, biases,
    // paramA, paramB).
    py::tuple Terms() const {
        const std::size_t machines = fModel->GetNumOfMachines();
        // The terms are counted in a first pass so that the arrays can be allocated at their final
        // size.
        std::size_t total = 0;
        for (std::size_t m = 0; m < machines; ++m) total += fModel->GetMachine(m).count;
        py::array_t<py::ssize_t> vectors(static_cast<py::ssize_t>(total));
        py::array_t<double> coefficients(static_cast<py::ssize_t>(total));
        py::array_t<py::ssize_t> starts(static_cast<py::ssize_t>(machines + 1));
        py::array_t<double> bias(static_cast<py::ssize_t>(machines));
        py::array_t<double> paramA(static_cast<py::ssize_t>(machines));
        py::array_t<double> paramB(static_cast<py::ssize_t>(machines));
        py::ssize_t* v = vectors.mutable_data();
        double* c = coefficients.mutable_data();
        py::ssize_t* s = starts.mutable_data();
        std::size_t at = 0;
        for (std::size_t m = 0; m < machines; ++m) {
            const SVMDocumentModel::MachineTerms terms = fModel->GetMachine(m);
            // Machines with 3 and 2 terms give starts {0, 3, 5}: the terms of machine m run from
            // s[m] up to but not including s[m + 1].
            s[m] = static_cast<py::ssize_t>(at);
            for (std::size_t t = 0; t < terms.count; ++t, ++at) {
                v[at] = static_cast<py::ssize_t>(terms.vectors[t]);
                c[at] = terms.coefficients[t];
            }
            bias.mutable_data()[m] = terms.bias;
            paramA.mutable_data()[m] = terms.paramA;
            paramB.mutable_data()[m] = terms.paramB;
        }
        // The closing entry gives the last machine its end; with no machines at all it is the only
        // entry, 0.
        s[machines] = static_cast<py::ssize_t>(at);
        return py::make_tuple(vectors, coefficients, starts, bias, paramA, paramB);
    }

    // The class and training row of each support vector come from the caller, in the order of the
    // model's vectors; Train returns them as "sv_targets" and "sv_records". The forcecast flag
    // lets numpy convert other integer types.
    py::tuple Layout(const py::array_t<py::ssize_t, py::array::c_style | py::array::forcecast>& targets,
                     const py::array_t<py::ssize_t, py::array::c_style | py::array::forcecast>& records,
                     std::size_t classes) const {
        const std::size_t n = fModel->GetNumOfSupportVectors();
        // LayOut reads n entries from both arrays through bare pointers, so their lengths have to
        // be settled here.
        if (static_cast<std::size_t>(targets.size()) != n || static_cast<std::size_t>(records.size()) != n) {
            throw py::value_error("one class and one row per support vector");
        }
        return LayOut([this](std::size_t m) { return fModel->GetMachine(m); }, fModel->GetNumOfMachines(), n,
                      fModel->IsRegression(), targets.data(), records.data(), classes);
    }

    // One tuple per input: name, whether it is categorical, whether its categories are numeric,
    // and the categories. Run demands exactly as many columns as this list has entries.
    py::list Inputs() const {
        py::list inputs;
        for (const auto& in : fModel->GetInputs()) {
            inputs.append(py::make_tuple(in.name, in.categorical, in.numericCategories, in.categories));
        }
        return inputs;
    }

    // Classifier: (winner, probabilities or None, pair decision values);
    // regressor: (predicted, std, lower, upper).
    py::tuple ScoreDense(const py::array_t<double>& x) const {
        // The array keeps whatever layout it has, and the strides taken below do the addressing,
        // so a column-major or sliced X is scored without being repacked.
        if (x.ndim() != 2) throw py::value_error("X must be 2-D");
        const char* base = reinterpret_cast<const char*>(x.data());
        const py::ssize_t rs = x.strides(0), cs = x.strides(1);
        return Run(static_cast<std::size_t>(x.shape(0)), static_cast<std::size_t>(x.shape(1)),
                   [=](std::size_t r, double* row, std::size_t m) {
                       const char* p = base + static_cast<py::ssize_t>(r) * rs;
                       for (std::size_t c = 0; c < m; ++c) {
                           row[c] = *reinterpret_cast<const double*>(p + static_cast<py::ssize_t>(c) * cs);
                       }
                   });
    }

    // These arrays must be contiguous because they are read through plain pointers. Without
    // forcecast numpy makes only conversions that lose nothing: 32-bit indices are widened,
    // floating-point ones are refused.
    py::tuple ScoreSparse(const py::array_t<double, py::array::c_style>& data,
                          const py::array_t<std::int64_t, py::array::c_style>& indices,
                          const py::array_t<std::int64_t, py::array::c_style>& indptr, std::size_t columns) const {
        const double* d = data.data();
        const std::int64_t* ix = indices.data();
        const std::int64_t* ip = indptr.data();
        // The pointer array has one entry more than there are rows, so 5 entries mean 4 rows.
        return Run(static_cast<std::size_t>(indptr.shape(0) - 1), columns,
                   [=](std::size_t r, double* row, std::size_t m) {
                       // The row buffer is shared by the records of a call, so what the previous
                       // record left has to be cleared before the stored entries are put in.
                       for (std::size_t c = 0; c < m; ++c) row[c] = 0.0;
                       for (std::int64_t k = ip[r]; k < ip[r + 1]; ++k) row[ix[k]] = d[k];
                   });
    }

private:
    // The common scoring loop; fill(r, row, m) writes record r into the buffer. It runs without
    // the GIL, so a fill may use raw pointers fetched beforehand but no Python object.
    template <typename Fill>
    py::tuple Run(std::size_t n, std::size_t m, Fill fill) const {
        const std::size_t inputs = fModel->GetInputs().size();
        if (m != inputs) {
            throw py::value_error("X has " + std::to_string(m) + " columns; the model takes " +
                                  std::to_string(inputs));
        }
        const auto sn = static_cast<py::ssize_t>(n);
        const bool regression = fModel->IsRegression();
        const std::size_t k = regression ? 0 : fModel->GetTargetCategories().size();
        // One decision value for each unordered pair of classes: 4 categories give 4 * 3 / 2 = 6.
        // For a regressor k is 0 and so is the result.
        const std::size_t pairs = k * (k > 0 ? k - 1 : 0) / 2;
        const bool proba = !regression && fModel->HasProbabilities();
        // The arrays change meaning with the model: a and b hold prediction and deviation of a
        // regressor, or probabilities and pair values of a classifier. Without probabilities a has
        // no columns and None is returned in its place.
        py::array_t<double> a({sn, static_cast<py::ssize_t>(regression ? 1 : (proba ? k : 0))});
        py::array_t<double> b({sn, static_cast<py::ssize_t>(regression ? 1 : pairs)});
        py::array_t<double> c(regression ? sn : 0), d(regression ? sn : 0);
        py::array_t<std::int64_t> winner(regression ? 0 : sn);
        double* pa = a.mutable_data();
        double* pb = b.mutable_data();
        double* pc = c.mutable_data();
        double* pd = d.mutable_data();
        std::int64_t* pw = winner.mutable_data();
        // The value n stands for no failure, since real rows end at n - 1. The failing row is only
        // noted inside the loop; the exception follows after the block, and the results of earlier
        // rows are then dropped.
        std::size_t failedRow = n;
        EvaluatorStatus failure;
        {
            py::gil_scoped_release release;
            // Scratch and result are local to the call and reused for its records. Calls from
            // several threads can overlap here because the GIL is released, and they share only
            // the constant model.
            SVMScoreScratch scratch(*fModel);
            SVMScoreResult result;
            std::vector<double> row(m);
            for (std::size_t r = 0; r < n; ++r) {
                fill(r, row.data(), m);
                const EvaluatorStatus status = fModel->Score(row.data(), m, scratch, result);
                if (!status.IsOK()) {
                    failedRow = r;
                    failure = status;
                    break;
                }
                if (regression) {
                    pa[r] = result.predicted;
                    pb[r] = result.stdDev;
                    pc[r] = result.lower;
                    pd[r] = result.upper;
                } else {
                    pw[r] = result.winner;
                    // Both classifier tables are stored row by row: with 3 pairs, value 1 of
                    // record 2 lies at 2 * 3 + 1 = 7.
                    for (std::size_t j = 0; j < pairs; ++j) pb[r * pairs + j] = result.decisionValues[j];
                    if (proba) {
                        for (std::size_t j = 0; j < k; ++j) pa[r * k + j] = result.probabilities[j];
                    }
                }
            }
        }
        if (failedRow < n) {
            throw py::value_error("record " + std::to_string(failedRow) + " cannot be scored: " +
                                  failure.GetMessage());
        }
        // The two arrays were made as n by 1 tables; they are flattened so that the four results
        // have the same shape.
        if (regression) return py::make_tuple(a.reshape({sn}), b.reshape({sn}), c, d);
        return py::make_tuple(winner, proba ? py::object(a) : py::object(py::none()), b);
    }

    std::unique_ptr<const SVMDocumentModel> fModel;
};

// The library's own decision values of the built model for the rows of
// `records` (dense, one value per predictor): pair values and winners of a
// classifier, predictions of a regressor. The tests compare them with the
// evaluator's over the exported document.
void Decide(ISVMAlgorithm& svm, const py::array_t<double, py::array::c_style>& records, py::dict& out) {
    // The scorer works on the built algorithm object, so that object has to stay alive until the
    // loop below is done.
    SVMDecisionScorer scorer(svm);
    if (!scorer.GetStatus().IsOK()) throw py::value_error("no model to decide with");
    const auto n = static_cast<std::size_t>(records.shape(0));
    const auto m = static_cast<std::size_t>(records.shape(1));
    const bool classifier = scorer.IsClassifier();
    // A regressor has one value per record, its prediction, and so uses a table with a single
    // column.
    const auto pairs = static_cast<std::size_t>(classifier ? scorer.GetNumPairs() : 1);
    py::array_t<double> values({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(pairs)});
    py::array_t<std::int64_t> winners(static_cast<py::ssize_t>(classifier ? n : 0));
    double* pv = values.mutable_data();
    std::int64_t* pw = winners.mutable_data();
    const double* x = records.data();
    bool refused = false;
    {
        py::gil_scoped_release release;
        // Working space for the votes of Decide, reused for each record; at least one element, so
        // that the vector is never empty.
        std::vector<int> votes(static_cast<std::size_t>(std::max(scorer.GetNumClasses(), 1)));
        // One slot more than there are predictors, as in the training records, where the target
        // comes last. It stays 0.
        ZanCommon::Record record(std::vector<double>(m + 1, 0.0));
        for (std::size_t r = 0; r < n && !refused; ++r) {
            for (std::size_t c = 0; c < m; ++c) record.Set(static_cast<int>(c), x[r * m + c]);
            int winner = -1;
            const ZanSvm::ZanStatus status = classifier
                ? scorer.Decide(record, pv + r * pairs, votes.data(), &winner)
                : scorer.Predict(record, pv + r);
            // The first refusal ends the loop through its condition, and the exception is thrown
            // once the GIL is held again.
            refused = status.IsError();
            if (classifier) pw[r] = winner;
        }
    }
    if (refused) throw py::value_error("the library refused a record to decide");
    out["library_values"] = values;
    out["library_winners"] = winners;
}

// Whether the evaluator surely takes the document: none of the numbers it
// refuses (not finite: written NaN, INF or -INF) and far below its size
// limits (the document's, and an attribute's or text's). Only such a
// document is left to be read at the first score; any other is read within
// the fit, which fails as it did when every fit read its document.
bool ReadableLater(const std::string& document) {
    // 8 * 1048576 = 8388608 bytes; a document of exactly this size is already read at once.
    constexpr std::size_t kReadLaterBytes = std::size_t{8} << 20;
    // The search looks at the whole text, not just at numbers, so a category called "INFO" also
    // counts as a hit. That costs only an earlier reading and never changes the result.
    return document.size() < kReadLaterBytes && document.find("NaN") == std::string::npos &&
           document.find("INF") == std::string::npos;
}

// Trains on rows of `source`; returns the status code, the build warnings'
// codes and, after a build, the PMML document, the evaluator's model of it
// when it was read now ("scorer", see ReadableLater), the fitted attributes
// (dual_coef_, support_ and n_support_ as "layout", intercept_, probA_ and
// probB_ with probabilities) and the class index and training row of each
// support vector.
py::dict Train(const py::dict& params, const py::list& columns, const py::tuple& target, ArrayRecordSource& source,
               bool mainThread, const py::object& decide) {
    SVMSettings settings = MakeSettings(params);
    // The stages of a build (kernel matrix, solver, sigmoid fits) poll the
    // settings' cancel object; the algorithm object polls its own between them.
    InterruptCancel cancel(mainThread);
    // The settings keep the address of a local object. It is declared before the algorithm, so it
    // is destroyed after it and the pointer stays good for as long as a build can ask.
    settings.SetCancelPointer(&cancel);
    ZanVarList vars;
    // Predictors first, target last: the same order in which ArrayRecordSource fills a record.
    for (const auto& c : columns) AddVariable(vars, c.cast<py::tuple>(), ZanRole::Predictor);
    AddVariable(vars, target, ZanRole::Target);

    SVMFactory factory;
    std::unique_ptr<ISVMAlgorithm> svm(factory.CreateSVMAlgorithm(settings, vars));
    py::dict out;
    // Failures of the library are returned as codes, not thrown. The dictionary then has just
    // "status" and "error", so a caller must look at these before any other key.
    if (!svm) {
        out["status"] = factory.GetStatus().GetErrorCode();
        out["error"] = true;
        return out;
    }
    SVMBuildExtras extras;
    // Class weights and calibration have no place in the settings; they are handed to the
    // algorithm object separately, and this has to happen before Build.
    extras.classWeights = params["class_weights"].cast<std::vector<double>>();
    extras.calibrationFolds = params["calibration_folds"].cast<int>();
    extras.calibrationSeed = params["calibration_seed"].cast<std::uint64_t>();
    const ZanSvm::ZanStatus extrasStatus = SetBuildExtras(*svm, extras);
    if (extrasStatus.IsError()) {
        out["status"] = extrasStatus.GetErrorCode();
        out["error"] = true;
        return out;
    }
    svm->SetCancelPointer(&cancel);
    ZanSvm::ZanStatus status;
    std::string document;
    std::vector<std::uint32_t> targets, records;
    SVMModelTerms terms;
    std::unique_ptr<const SVMDocumentModel> model;
    EvaluatorStatus read;
    {
        // Nothing in this block may touch a Python object: the source reads raw array memory, and
        // the cancel object takes the GIL for itself when it needs it. The variables above are
        // declared outside so that their values survive the block.
        py::gil_scoped_release release;
        status = svm->Build(&source, nullptr);
        if (!status.IsError()) {
            PMMLHeaderOptions header;
            header.writeUTF8 = true;
            DocumentSink sink;
            std::ostream pmml(&sink);
            const ZanSvm::ZanStatus exported = svm->ExportPMML(pmml, &header);
            if (exported.IsError()) {
                status = exported;
            } else {
                // The sink buffers nothing, so the text is complete as soon as the export returns
                // and can be moved out without a flush.
                document = std::move(sink.Text());
                GetSupportVectorRows(*svm, &targets, &records);
                const ZanSvm::ZanStatus listed = GetModelTerms(*svm, &terms);
                if (listed.IsError()) status = listed;
                // Reading here keeps the parse outside the GIL too; its status is looked at only
                // after the block.
                if (!ReadableLater(document)) read = Scorer::Read(document.data(), document.size(), model);
            }
        }
    }
    // Comes before anything is reported, so that Ctrl-C surfaces as the exception the signal
    // handler raised and not as a status code for a cancelled build.
    cancel.RaiseIfInterrupted();
    out["status"] = status.GetErrorCode();
    out["error"] = status.IsError();
    std::vector<int> warnings;
    // Warnings are gathered whether or not the build succeeded.
    for (const ZanSvm::ZanStatus& w : svm->GetBuildWarnings()) warnings.push_back(w.GetErrorCode());
    out["warnings"] = warnings;
    if (!status.IsError()) {
        // When reading was put off, this status is still the default one, which has to count as OK
        // for the fit to go on.
        if (!read.IsOK()) throw py::value_error(read.Text("PMML document"));
        out["pmml"] = py::bytes(document);
        // The key is absent when reading was put off; the caller then makes a Scorer from "pmml"
        // when it first needs one.
        if (model) out["scorer"] = Scorer(std::move(model));
        // The fitted attributes from the library's numbers, which are the
        // document's: each is written in the shortest text that reads back exactly.
        const std::size_t n = targets.size();
        const bool regression = params["regression"].cast<bool>();
        // Gives the library's terms the same shape as GetMachine does, so that LayOut serves both.
        // With starts {0, 3, 5}, machine 1 begins at term 3 and has 2 terms. The pointers lead
        // into terms, which must not change while they are in use.
        const auto machine = [&terms](std::size_t m) {
            const std::size_t first = terms.starts[m];
            return SVMDocumentModel::MachineTerms{terms.vectors.data() + first, terms.coefficients.data() + first,
                                                  terms.starts[m + 1] - first, terms.bias[m], terms.paramA[m],
                                                  terms.paramB[m]};
        };
        // A regressor is laid out as one class, and LayOut refuses any index beyond it, so zeros
        // are passed in place of the targets. For a classifier the vector stays empty and unused.
        const std::vector<std::uint32_t> zeros(regression ? n : 0, 0);
        out["layout"] = LayOut(machine, terms.bias.size(), n, regression, regression ? zeros.data() : targets.data(),
                               records.data(), regression ? 1 : params["n_classes"].cast<std::size_t>());
        // Given no owner object, the array constructor copies the numbers, so the result does not
        // depend on terms after the return.
        out["intercept"] = py::array_t<double>(static_cast<py::ssize_t>(terms.bias.size()), terms.bias.data());
        if (terms.sigmoids && !terms.bias.empty()) {
            out["prob_a"] = py::array_t<double>(static_cast<py::ssize_t>(terms.paramA.size()), terms.paramA.data());
            out["prob_b"] = py::array_t<double>(static_cast<py::ssize_t>(terms.paramB.size()), terms.paramB.data());
        }
        // The library's 32-bit numbers are widened to the integer type that Scorer::Layout takes,
        // so both arrays can be passed back to it as they are.
        py::array_t<py::ssize_t> t(static_cast<py::ssize_t>(targets.size()));
        py::array_t<py::ssize_t> r(static_cast<py::ssize_t>(records.size()));
        std::copy(targets.begin(), targets.end(), t.mutable_data());
        std::copy(records.begin(), records.end(), r.mutable_data());
        out["sv_targets"] = t;
        out["sv_records"] = r;
    }
    // Runs last because it needs the finished model while the algorithm object is still alive;
    // with None, the default in both fit functions, it is skipped.
    if (!decide.is_none() && !status.IsError()) {
        Decide(*svm, decide.cast<py::array_t<double, py::array::c_style | py::array::forcecast>>(), out);
    }
    return out;
}

// X may have any strides, but y must be contiguous because the source indexes it as a plain array.
// The source borrows both, and the arguments keep them alive until Train returns.
py::dict FitDense(const py::dict& params, const py::list& columns, const py::tuple& target,
                  const py::array_t<double>& x, const py::array_t<double, py::array::c_style>& y, bool mainThread,
                  const py::object& decide) {
    if (x.ndim() != 2 || y.ndim() != 1 || y.shape(0) != x.shape(0)) throw py::value_error("X must be 2-D and y 1-D");
    ArrayRecordSource source(static_cast<std::size_t>(x.shape(0)), static_cast<std::size_t>(x.shape(1)), y.data());
    source.SetDense(reinterpret_cast<const char*>(x.data()), x.strides(0), x.strides(1));
    return Train(params, columns, target, source, mainThread, decide);
}

// The number of rows comes from y and the number of columns from the variable descriptions, since
// the three sparse arrays do not state the width of the matrix.
py::dict FitSparse(const py::dict& params, const py::list& columns, const py::tuple& target,
                   const py::array_t<double, py::array::c_style>& data,
                   const py::array_t<std::int64_t, py::array::c_style>& indices,
                   const py::array_t<std::int64_t, py::array::c_style>& indptr,
                   const py::array_t<double, py::array::c_style>& y, bool mainThread, const py::object& decide) {
    const auto rows = static_cast<std::size_t>(y.shape(0));
    // The source reads indptr[r + 1] for the last row as well, so 4 rows need 5 entries.
    if (static_cast<std::size_t>(indptr.shape(0)) != rows + 1) throw py::value_error("indptr does not fit y");
    ArrayRecordSource source(rows, columns.size(), y.data());
    source.SetSparse(data.data(), indices.data(), indptr.data());
    return Train(params, columns, target, source, mainThread, decide);
}

}  // namespace

// The name given here must match the file name of the built module, since Python looks up the
// initialisation function by it.
PYBIND11_MODULE(_core, m) {
    m.doc() = "zansvm's library and evaluator";
    m.def("fit_dense", &FitDense, py::arg("params"), py::arg("columns"), py::arg("target"), py::arg("X"),
          py::arg("y"), py::arg("main_thread"), py::arg("decide") = py::none());
    m.def("fit_sparse", &FitSparse, py::arg("params"), py::arg("columns"), py::arg("target"), py::arg("data"),
          py::arg("indices"), py::arg("indptr"), py::arg("y"), py::arg("main_thread"), py::arg("decide") = py::none());
    m.def("balanced_class_weights", [](const std::vector<std::size_t>& counts) { return BalancedClassWeights(counts); });
    // The constructor offered to Python takes document bytes; the one that takes a finished model
    // is used by Train alone. This registration is also what lets Train put a Scorer into its
    // result dictionary.
    py::class_<Scorer>(m, "Scorer")
        .def(py::init<const py::bytes&>())
        .def_property_readonly("is_regression", &Scorer::IsRegression)
        .def_property_readonly("has_probabilities", &Scorer::HasProbabilities)
        .def_property_readonly("target_name", &Scorer::TargetName)
        .def_property_readonly("target_categories", &Scorer::TargetCategories)
        .def_property_readonly("target_numeric", &Scorer::TargetNumeric)
        .def_property_readonly("n_support_vectors", &Scorer::NumSupportVectors)
        .def("terms", &Scorer::Terms)
        .def("layout", &Scorer::Layout, py::arg("targets"), py::arg("records"), py::arg("n_classes"))
        .def_property_readonly("inputs", &Scorer::Inputs)
        .def("score_dense", &Scorer::ScoreDense, py::arg("X"))
        .def("score_sparse", &Scorer::ScoreSparse, py::arg("data"), py::arg("indices"), py::arg("indptr"),
             py::arg("n_columns"));
}
