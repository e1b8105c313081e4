#ifndef ZANCOMMONR_VARIABLEVALUEINFO_H
#define ZANCOMMONR_VARIABLEVALUEINFO_H

#include <string>
#include <vector>

#include "zancommonr/ZanCommonrExport.h"

// The value information of one variable: category values and their labels,
// user-missing values (numeric or string) with their labels, and an optional
// invalid range.
class ZANCOMMONR_EXPORT VariableValueInfo {
public:
    VariableValueInfo();
    virtual ~VariableValueInfo();

    virtual int GetNumValues() const;
    // The text of the category value at an index; empty outside the list.
    virtual std::string GetValueAt(int index) const;
    virtual const std::vector<std::string>* GetValueLabels() const;
    // Null when the variable has no numeric missing values.
    virtual const std::vector<double>* GetNumMissingValues() const;
    // Null when the variable has no string missing values.
    virtual const std::vector<std::string>* GetStrMissingValues() const;
    virtual const std::vector<std::string>* GetMissingValueLabels() const;
    virtual bool GetInvalidRange(double& lower, double& upper) const;

    // Construction API for hosts and tests. Labels shorter than the values
    // are padded with empty labels by the missing-value setters; value labels
    // are kept as given. Setting a missing-value list (even an empty one)
    // makes its getter non-null; both kinds may be set, and they share the
    // label list of the last setter, padded to the longer of the two lists.
    void SetValues(std::vector<std::string> values, std::vector<std::string> labels = {});
    void SetNumMissingValues(std::vector<double> values, std::vector<std::string> labels = {});
    void SetStrMissingValues(std::vector<std::string> values, std::vector<std::string> labels = {});
    void SetInvalidRange(double lower, double upper);
    void ClearInvalidRange();

private:
    void PadMissingLabels();

    std::vector<std::string> fValues;
    std::vector<std::string> fValueLabels;
    bool fHasNumMissing = false;
    std::vector<double> fNumMissing;
    bool fHasStrMissing = false;
    std::vector<std::string> fStrMissing;
    std::vector<std::string> fMissingLabels;
    bool fHasInvalidRange = false;
    double fInvalidLower = 0.0;
    double fInvalidUpper = 0.0;
};

#endif
