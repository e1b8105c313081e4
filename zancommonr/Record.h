#ifndef ZANCOMMONR_RECORD_H
#define ZANCOMMONR_RECORD_H

#include <initializer_list>
#include <vector>

#include "zancommonr/ZanCommonrExport.h"

namespace ZanCommon {

// One case: one value per variable of a variable list, in list order.
class ZANCOMMONR_EXPORT Record {
public:
    Record();
    explicit Record(std::vector<double> values);
    Record(std::initializer_list<double> values);

    int Size() const;
    // Reading outside the record yields the system-missing value.
    double operator[](int index) const;

    void Append(double value);
    // Writing outside the record changes nothing.
    void Set(int index, double value);
    const std::vector<double>& Values() const;

private:
    std::vector<double> fValues;
};

}  // namespace ZanCommon

#endif
