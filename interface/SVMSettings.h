/*
 * Declares the settings object that carries the parameters of a build together with the host's
 * listeners and cancel object. Setters that return bool may refuse a value, and those that return
 * void store what they are given. Numbers and the directory name are held by value, whereas the
 * host objects are held as plain pointers that the class never deletes. The object has no locking,
 * so changing it while another thread reads it needs outside synchronisation.
 */
#ifndef ZANSVM_INTERFACE_SVMSETTINGS_H
#define ZANSVM_INTERFACE_SVMSETTINGS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "interface/ZanSvmExport.h"

// Pointers and references need no full definitions. For WorkListener an include would also be
// circular, since its header includes this one.
class ProgressListener;
class WorkListener;
class ZanQueryCancel;
class ZanVarList;

namespace SVMConst {
// The fixed underlying type makes any 32-bit value legal to cast to the enum, so code that
// switches on it needs a branch for values outside the list.
enum ModelType : std::int32_t { CSVC = 0, NuSVC = 1, EpsilonSVR = 2, NuSVR = 3, OneClassSVM = 4 };
enum KernelFunctionType : std::int32_t { Linear = 0, Polynomial = 1, RBF = 2, Sigmoid = 3 };
}  // namespace SVMConst

// Every build parameter. Validating setters return false and leave the
// field unchanged when they refuse an argument.
class ZANSVM_EXPORT SVMSettings {
public:
    SVMSettings();
    SVMSettings(const SVMSettings& other);
    SVMSettings& operator=(const SVMSettings& other);
    ~SVMSettings();

    // Only NSkippedAttReports, NSkippedCasesReports and RightBorderClosed decide equality.
    bool operator==(const SVMSettings& other) const;
    void Display(std::ostream& out) const;

    // Needs no settings object. The vectors receive the positions of variables with check code 1
    // and 2 respectively, and are cleared first.
    static bool IsValidList(const ZanVarList& list, std::vector<int>& first, std::vector<int>& second);

    // Not const, which is why WorkListenerOf takes the settings by non-const reference.
    ProgressListener* GetProgressListener();
    void SetProgressListener(ProgressListener* listener);
    int GetNSkippedAttReports() const;
    bool SetNSkippedAttReports(int n);
    int GetNSkippedCasesReports() const;
    bool SetNSkippedCasesReports(int n);
    ZanQueryCancel* GetCancelPointer() const;
    void SetCancelPointer(ZanQueryCancel* cancel);
    // The host's listener for the work done within a stage; null (none) by
    // default. Not part of the dump or of the comparison.
    WorkListener* GetWorkListener() const;
    void SetWorkListener(WorkListener* listener);
    bool IsRightBorderClosed() const;
    void SetRightBorderClosed(bool closed);
    std::string GetTempDirName() const;
    void SetTempDirName(const std::string& name);
    unsigned GetNumOfCases() const;
    void SetNumOfCases(unsigned n);
    SVMConst::ModelType GetModelType() const;
    void SetModelType(SVMConst::ModelType type);
    SVMConst::KernelFunctionType GetKernelType() const;
    void SetKernelType(SVMConst::KernelFunctionType type);
    double GetC() const;
    bool SetC(double c);
    double GetNu() const;
    bool SetNu(double nu);
    double GetGamma() const;
    bool SetGamma(double gamma);
    double GetBias() const;
    void SetBias(double bias);
    int GetDegree() const;
    bool SetDegree(int degree);
    bool IsShrinking() const;
    void SetShrinking(bool shrinking);
    double GetEpsilon() const;
    bool SetEpsilon(double epsilon);
    double GetTolerance() const;
    bool SetTolerance(double tolerance);
    bool IsAppendProbability() const;
    void SetAppendProbability(bool append);
    bool IsVarScaling() const;
    void SetVarScaling(bool scaling);
    double GetLowerBoundOfPredictors() const;
    void SetLowerBoundOfPredictors(double bound);
    double GetUpperBoundOfPredictors() const;
    void SetUpperBoundOfPredictors(double bound);
    double GetLowerBoundOfResponse() const;
    void SetLowerBoundOfResponse(double bound);
    double GetUpperBoundOfResponse() const;
    void SetUpperBoundOfResponse(double bound);
    bool IsUnbalance() const;
    void SetUnbalance(bool unbalance);
    double GetTau() const;
    void SetTau(double tau);
    unsigned GetNumOfTargetCategories() const;
    void SetNumOfTargetCategories(unsigned n);

private:
    // Borrowed from the host, like the other two pointers below; null means that none is set.
    ProgressListener* fProgressListener;
    // Members are initialised in the order declared here, which the constructor's list repeats;
    // keep both in step when adding a field.
    std::int32_t fNSkippedAttReports;
    std::int32_t fNSkippedCasesReports;
    ZanQueryCancel* fCancelPointer;
    bool fRightBorderClosed;
    std::string fTempDirName;
    std::uint32_t fNumOfCases;
    SVMConst::ModelType fModelType;
    SVMConst::KernelFunctionType fKernelType;
    double fC;
    double fNu;
    double fGamma;
    double fBias;
    std::int32_t fDegree;
    bool fShrinking;
    double fEpsilon;
    double fTolerance;
    bool fAppendProbability;
    bool fVarScaling;
    double fLowerBoundOfPredictors;
    double fUpperBoundOfPredictors;
    double fLowerBoundOfResponse;
    double fUpperBoundOfResponse;
    bool fUnbalance;
    // The default is 1e-12; the setter applies no range.
    double fTau;
    std::uint32_t fNumOfTargetCategories;
    WorkListener* fWorkListener;
};

#endif
