#include "data/SVMDataSet.h"

#include <cmath>
#include <limits>
#include <memory>

#include "data/SVMDataScale.h"
#include "data/SVMDesignMatrixRow.h"
#include "interface/RecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "zancommonr/IZanVariable.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanMV.h"
#include "zancommonr/ZanVarList.h"

using ZanSvm::ZanStatus;

SVMDataSet::SVMDataSet(SVMSettings* settings_, ZanVarList* varList_)
    : status(),
      cancelHook(settings_ != nullptr ? settings_->GetCancelPointer() : nullptr),
      settings(settings_),
      varList(varList_),
      numOfColumns(0),
      targetIndex(varList_ != nullptr ? varList_->GetTargetIndex() : -1),
      skippedRecords(0),
      targetCategories(-1),
      varScaling(settings_ == nullptr || settings_->IsVarScaling()),
      tooManyColumns(false) {
    if (targetIndex >= 0) {
        const IZanVariable* target = varList->GetVarAt(targetIndex);
        if (target != nullptr && target->GetVarType() != ZanVarType::Continuous) {
            const int n = target->GetNumOfCategories();
            targetCategories = n > 0 ? n : 0;
        }
    }
}

SVMDataSet::~SVMDataSet() {
    DeleteRows();
    DeletePreparators();
}

void SVMDataSet::DeleteRows() {
    for (SVMDataRow* row : rows) delete row;
    rows.clear();
}

void SVMDataSet::DeletePreparators() {
    for (ISVMDataPreparator* prep : preparators) delete prep;
    preparators.clear();
}

bool SVMDataSet::PollCancel() { return cancelHook.Poll(); }

ZanStatus SVMDataSet::ReadData(RecordSource* source) {
    ZanStatus result;
    if (!PollCancel()) {
        if (status.IsError()) {
            // An earlier read failed: report that instead of a success that read nothing.
            result = status;
        } else if (source == nullptr || !source->HasNextRecord()) {
            result = ZanStatus(ZanSvm::StatusCode::NoRecords, false);
        } else {
            // A further read replaces what an earlier one read.
            DeleteRows();
            skippedRecords = 0;
            CreatePreparators();
            // Filled in place and copied at its exact size: a row's vectors
            // grow once for the whole read instead of a few times per row.
            SVMDataRow scratch;
            while (!tooManyColumns && source->HasNextRecord()) {
                if (PollCancel()) break;
                const ZanCommon::Record* record = source->GetNextRecord();
                if (record == nullptr || (targetIndex >= 0 && !IsUsableTarget((*record)[targetIndex]))) {
                    ++skippedRecords;
                    continue;
                }
                scratch.target = -1.0;
                scratch.indices.clear();
                scratch.values.clear();
                if (!FillRow(*record, scratch)) {
                    ++skippedRecords;
                    continue;
                }
                auto row = std::make_unique<SVMDataRow>(scratch);
                rows.push_back(row.get());
                row.release();
            }
            if (tooManyColumns) {
                result = ZanStatus(ZanSvm::StatusCode::TooManyColumns, false);
            } else if (rows.empty() && !cancelHook.IsCancelled()) {
                result = ZanStatus(ZanSvm::StatusCode::NoRecords, false);
            }
        }
        status = result;
    }
    if (PollCancel()) {
        result = ZanStatus(ZanSvm::StatusCode::Cancelled, false);
        status = result;
    }
    return result;
}

void SVMDataSet::CreatePreparators() {
    DeletePreparators();
    std::int32_t column = 0;
    const double lower = settings != nullptr ? settings->GetLowerBoundOfPredictors() : 0.0;
    const double upper = settings != nullptr ? settings->GetUpperBoundOfPredictors() : 1.0;
    varScaling = settings == nullptr || settings->IsVarScaling();
    const int size = varList != nullptr ? static_cast<int>(varList->Size()) : 0;
    // Columns are numbered by 32-bit integers; a list that needs more (huge
    // category counts) cannot be prepared at all.
    std::int64_t total = 0;
    for (int i = 0; i < size; ++i) {
        const IZanVariable* var = varList->GetVarAt(i);
        if (var == nullptr || var->GetRole() != ZanRole::Predictor) continue;
        const int n = var->GetVarType() == ZanVarType::Continuous ? 1 : var->GetNumOfCategories();
        total += n > 0 ? n : 0;
    }
    tooManyColumns = total > std::numeric_limits<std::int32_t>::max();
    numOfColumns = 0;
    if (tooManyColumns) return;
    for (int i = 0; i < size; ++i) {
        const IZanVariable* var = varList->GetVarAt(i);
        if (var == nullptr || var->GetRole() != ZanRole::Predictor) continue;
        if (var->GetVarType() == ZanVarType::Continuous) {
            const auto* cont = dynamic_cast<const ZanContVar*>(var);
            const double min = cont != nullptr ? cont->GetMin() : 0.0;
            const double max = cont != nullptr ? cont->GetMax() : 0.0;
            auto prep = std::make_unique<SVMDataScale>(column, i, min, max, lower, upper);
            preparators.push_back(prep.get());
            prep.release();
            column += 1;
        } else {
            const int n = var->GetNumOfCategories();
            auto prep = std::make_unique<SVMDesignMatrixRow>(n, column, i, upper, lower);
            preparators.push_back(prep.get());
            prep.release();
            column += n > 0 ? n : 0;
        }
    }
    numOfColumns = column;
}

bool SVMDataSet::FillRow(const ZanCommon::Record& record, SVMDataRow& row) {
    const int listSize = varList != nullptr ? static_cast<int>(varList->Size()) : 0;
    if (record.Size() != listSize || tooManyColumns) return false;
    const bool scale = varScaling;
    // Check every value before anything is written, so a refused record leaves no trace.
    for (const ISVMDataPreparator* prep : preparators) {
        if (!prep->AcceptsValue(record[prep->GetSourceIndex()], scale)) return false;
    }
    const std::size_t kept = row.indices.size();
    // A fresh row of up to a thousand columns gets its room at once instead
    // of growing entry by entry; wide sparse rows still grow with their
    // entries. (The read fills one scratch row, so this happens once a read.)
    constexpr std::size_t kReservedColumns = 1024;
    if (kept == 0 && row.indices.capacity() == 0 && preparators.size() <= kReservedColumns) {
        row.indices.reserve(preparators.size());
        row.values.reserve(preparators.size());
    }
    for (ISVMDataPreparator* prep : preparators) {
        prep->SetValue(record[prep->GetSourceIndex()], scale);
        while (prep->HasEntry()) {
            const SVMDataEntry* e = prep->GetEntry();
            // Non-finite bounds of predictors code categories as NaN or
            // infinity, which no kernel can use: refuse, as for a continuous
            // value whose rescaling is not finite.
            if (!std::isfinite(e->value)) {
                row.indices.resize(kept);
                row.values.resize(kept);
                return false;
            }
            row.indices.push_back(e->column);
            row.values.push_back(e->value);
        }
    }
    if (targetIndex >= 0) row.target = record[targetIndex];
    return true;
}

bool SVMDataSet::IsUsableTarget(double value) const {
    if (value == ZanMV::gMissingValue || !std::isfinite(value)) return false;
    if (targetCategories < 0) return true;
    // A target without categories has no class index, not even for -1 < value < 0.
    return targetCategories > 0 && value > -1.0 && value < static_cast<double>(targetCategories);
}
