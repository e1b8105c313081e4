/*
 * Holds the parameters of a build, gives them working defaults and guards the ones with a simple
 * range. A caller constructs the object, adjusts it through the setters and hands it on; a refused
 * value shows only in the setter's return value, so that has to be checked. Range checks look at
 * one field at a time, and several setters store whatever they get. Apart from that state, a
 * static check judges whether a variable list can be used for training, and a dump writes the
 * settings as text.
 */
#include "interface/SVMSettings.h"

#include <filesystem>
#include <system_error>

#include "zancommonr/ZanVarList.h"

namespace {

// The platform's temporary directory, or "./" when it yields none.
std::string DefaultTempDirName() {
    // With an error code passed in, temp_directory_path reports failure through it instead of
    // throwing, so a missing temporary directory does not make the constructor fail.
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec || dir.empty()) return "./";
    return dir.string();
}

}  // namespace

// The defaults bypass the setters, so a changed default must itself respect the range its setter
// enforces: fNu 0.5 lies within (0, 1], and fDegree 3 is above 0. Each default construction asks
// the platform for the temporary directory again, while a copy takes over the stored name.
SVMSettings::SVMSettings()
    : fProgressListener(nullptr),
      fNSkippedAttReports(0),
      fNSkippedCasesReports(100000),
      fCancelPointer(nullptr),
      fRightBorderClosed(true),
      fTempDirName(DefaultTempDirName()),
      // Nothing reads it before SetNumOfCases; 0 keeps copies deterministic.
      fNumOfCases(0),
      fModelType(SVMConst::CSVC),
      fKernelType(SVMConst::RBF),
      fC(1.0),
      fNu(0.5),
      fGamma(0.001),
      fBias(0.0),
      fDegree(3),
      fShrinking(false),
      fEpsilon(0.1),
      fTolerance(0.001),
      fAppendProbability(true),
      fVarScaling(true),
      fLowerBoundOfPredictors(0.0),
      fUpperBoundOfPredictors(1.0),
      fLowerBoundOfResponse(0.0),
      fUpperBoundOfResponse(1.0),
      fUnbalance(false),
      fTau(1e-12),
      fNumOfTargetCategories(0),
      fWorkListener(nullptr) {}

// Copying is memberwise, so the copy points to the same listeners and cancel object as the source.
// The destructor deletes none of them; they have to outlive every settings object through which
// they are used.
SVMSettings::SVMSettings(const SVMSettings& other) = default;
SVMSettings& SVMSettings::operator=(const SVMSettings& other) = default;
SVMSettings::~SVMSettings() = default;

// Settings with C = 1 and C = 10 compare equal when these three fields agree, so equality does not
// show that two builds would use the same model parameters.
bool SVMSettings::operator==(const SVMSettings& other) const {
    return fNSkippedAttReports == other.fNSkippedAttReports &&
           fNSkippedCasesReports == other.fNSkippedCasesReports && fRightBorderClosed == other.fRightBorderClosed;
}

void SVMSettings::Display(std::ostream& out) const {
    out << std::endl;
    out << "Start of SVMSettings display" << std::endl;
    out << "Number of progress reports to skip when create bins for attribute = " << fNSkippedAttReports
        << std::endl;
    out << "Number of progress reports to skip when read data file = " << fNSkippedCasesReports << std::endl;
    // SetModelType stores its argument unchecked, so a value cast from an integer, such as 7, can
    // arrive here and ends in the default branch.
    switch (fModelType) {
        case SVMConst::CSVC: out << "SVM model = CSVC" << std::endl; break;
        case SVMConst::NuSVC: out << "SVM model = NuSVC" << std::endl; break;
        case SVMConst::EpsilonSVR: out << "SVM model = EpsilonSVR" << std::endl; break;
        case SVMConst::NuSVR: out << "SVM model = NuSVR" << std::endl; break;
        case SVMConst::OneClassSVM: out << "SVM model = OneClassSVM" << std::endl; break;
        default: out << "Error model!" << std::endl; break;
    }
    switch (fKernelType) {
        case SVMConst::Linear: out << "Kernel function = Linear" << std::endl; break;
        case SVMConst::Polynomial: out << "Kernel function = Polynomial" << std::endl; break;
        case SVMConst::RBF: out << "Kernel function = RBF" << std::endl; break;
        case SVMConst::Sigmoid: out << "Kernel function = Sigmoid" << std::endl; break;
        default: out << "Error kernel function!" << std::endl; break;
    }
    out << "C                = " << fC << std::endl;
    out << "Gamma            = " << fGamma << std::endl;
    out << "Nu               = " << fNu << std::endl;
    out << "Bias             = " << fBias << std::endl;
    out << "Degree           = " << fDegree << std::endl;
    // Flags follow the stream's own format state: 0 or 1 by default, words if the caller has set
    // boolalpha.
    out << "Shrinking        = " << fShrinking << std::endl;
    out << "Epsilon          = " << fEpsilon << std::endl;
    out << "Tolerance        = " << fTolerance << std::endl;
    out << "AppendProbability= " << fAppendProbability << std::endl;
    out << "Scaling          = " << fVarScaling << std::endl;
    out << "Unbalance        = " << fUnbalance << std::endl;
    if (fUnbalance) {
        out << "Lower bound of predictors = " << fLowerBoundOfPredictors << std::endl;
        out << "Upper bound of predictors = " << fUpperBoundOfPredictors << std::endl;
        out << "Lower bound of response = " << fLowerBoundOfResponse << std::endl;
        out << "Upper bound of response = " << fUpperBoundOfResponse << std::endl;
    }
    out << "End of SVMSettings display" << std::endl;
}

// Fills both vectors with positions in the list, grouped by check code, and returns true only for
// a list with no such mark, at least one predictor and exactly one target. Earlier contents of the
// vectors are lost even when the answer is false.
bool SVMSettings::IsValidList(const ZanVarList& list, std::vector<int>& first, std::vector<int>& second) {
    first.clear();
    second.clear();
    const int n = static_cast<int>(list.Size());
    if (n == 0) return false;
    bool marked = false;
    int predictors = 0;
    int targets = 0;
    for (int i = 0; i < n; ++i) {
        const IZanVariable* var = list.GetVarAt(i);
        // Skipped entries still use up their index, so the reported positions fit GetVarAt
        // directly.
        if (var == nullptr) continue;
        const int role = var->GetRole();
        // A variable with role 0 is ignored entirely: its check code is not even read and cannot
        // invalidate the list.
        if (role == 0) continue;
        const int check = var->GetCheckCode();
        // Either code makes the list invalid; the two vectors only tell the caller which of them
        // was found where. Other codes pass without a mark.
        if (check == 1) {
            first.push_back(i);
            marked = true;
        } else if (check == 2) {
            second.push_back(i);
            marked = true;
        }
        // Roles are counted for marked variables too, so a mark does not also distort the counts.
        if (role == 2) {
            ++targets;
        } else if (role == 4 || role == 5) {
            ++predictors;
        }
    }
    // Roles 2, 4 and 5 with check code 0 give one target and two predictors, hence true. If the
    // variable at index 1 has check code 2, second becomes {1} and the result is false. False with
    // both vectors empty means that the counts are wrong or the list is empty.
    return !marked && predictors > 0 && targets == 1;
}

ProgressListener* SVMSettings::GetProgressListener() { return fProgressListener; }
// The pointer is borrowed, and null removes the listener.
void SVMSettings::SetProgressListener(ProgressListener* listener) { fProgressListener = listener; }

int SVMSettings::GetNSkippedAttReports() const { return fNSkippedAttReports; }
bool SVMSettings::SetNSkippedAttReports(int n) {
    // Zero is accepted and is the default for this counter.
    if (!(n >= 0)) return false;
    fNSkippedAttReports = n;
    return true;
}

int SVMSettings::GetNSkippedCasesReports() const { return fNSkippedCasesReports; }
bool SVMSettings::SetNSkippedCasesReports(int n) {
    if (!(n >= 0)) return false;
    fNSkippedCasesReports = n;
    return true;
}

ZanQueryCancel* SVMSettings::GetCancelPointer() const { return fCancelPointer; }
void SVMSettings::SetCancelPointer(ZanQueryCancel* cancel) { fCancelPointer = cancel; }
WorkListener* SVMSettings::GetWorkListener() const { return fWorkListener; }
void SVMSettings::SetWorkListener(WorkListener* listener) { fWorkListener = listener; }

bool SVMSettings::IsRightBorderClosed() const { return fRightBorderClosed; }
void SVMSettings::SetRightBorderClosed(bool closed) { fRightBorderClosed = closed; }

std::string SVMSettings::GetTempDirName() const { return fTempDirName; }
void SVMSettings::SetTempDirName(const std::string& name) { fTempDirName = name; }

unsigned SVMSettings::GetNumOfCases() const { return fNumOfCases; }
void SVMSettings::SetNumOfCases(unsigned n) { fNumOfCases = n; }

SVMConst::ModelType SVMSettings::GetModelType() const { return fModelType; }
void SVMSettings::SetModelType(SVMConst::ModelType type) { fModelType = type; }

SVMConst::KernelFunctionType SVMSettings::GetKernelType() const { return fKernelType; }
void SVMSettings::SetKernelType(SVMConst::KernelFunctionType type) { fKernelType = type; }

// The validating setters are written as !(accepted) so that NaN is refused.
double SVMSettings::GetC() const { return fC; }
bool SVMSettings::SetC(double c) {
    // Positive infinity passes this test; the status table lists a non-finite C under
    // UnusableSettings, which is refused before any record is read.
    if (!(c > 0.0)) return false;
    fC = c;
    return true;
}

double SVMSettings::GetNu() const { return fNu; }
bool SVMSettings::SetNu(double nu) {
    // The interval is open at 0 and closed at 1: 1.0 is stored, 0.0 is refused.
    if (!(nu > 0.0 && nu <= 1.0)) return false;
    fNu = nu;
    return true;
}

double SVMSettings::GetGamma() const { return fGamma; }
bool SVMSettings::SetGamma(double gamma) {
    if (!(gamma > 0.0)) return false;
    fGamma = gamma;
    return true;
}

double SVMSettings::GetBias() const { return fBias; }
// Takes any value, negative ones included; the status table names a non-finite Bias as unusable
// for training.
void SVMSettings::SetBias(double bias) { fBias = bias; }

int SVMSettings::GetDegree() const { return fDegree; }
bool SVMSettings::SetDegree(int degree) {
    if (!(degree > 0)) return false;
    fDegree = degree;
    return true;
}

bool SVMSettings::IsShrinking() const { return fShrinking; }
void SVMSettings::SetShrinking(bool shrinking) { fShrinking = shrinking; }

double SVMSettings::GetEpsilon() const { return fEpsilon; }
bool SVMSettings::SetEpsilon(double epsilon) {
    if (!(epsilon > 0.0)) return false;
    fEpsilon = epsilon;
    return true;
}

double SVMSettings::GetTolerance() const { return fTolerance; }
bool SVMSettings::SetTolerance(double tolerance) {
    // Zero is refused here, in line with the status table, which counts Tolerance <= 0 as
    // unusable.
    if (!(tolerance > 0.0)) return false;
    fTolerance = tolerance;
    return true;
}

bool SVMSettings::IsAppendProbability() const { return fAppendProbability; }
void SVMSettings::SetAppendProbability(bool append) { fAppendProbability = append; }

bool SVMSettings::IsVarScaling() const { return fVarScaling; }
void SVMSettings::SetVarScaling(bool scaling) { fVarScaling = scaling; }

double SVMSettings::GetLowerBoundOfPredictors() const { return fLowerBoundOfPredictors; }
// Each of the four bounds is stored by itself, without comparison to its partner, so a pair can be
// set in either order.
void SVMSettings::SetLowerBoundOfPredictors(double bound) { fLowerBoundOfPredictors = bound; }

double SVMSettings::GetUpperBoundOfPredictors() const { return fUpperBoundOfPredictors; }
void SVMSettings::SetUpperBoundOfPredictors(double bound) { fUpperBoundOfPredictors = bound; }

double SVMSettings::GetLowerBoundOfResponse() const { return fLowerBoundOfResponse; }
void SVMSettings::SetLowerBoundOfResponse(double bound) { fLowerBoundOfResponse = bound; }

double SVMSettings::GetUpperBoundOfResponse() const { return fUpperBoundOfResponse; }
void SVMSettings::SetUpperBoundOfResponse(double bound) { fUpperBoundOfResponse = bound; }

bool SVMSettings::IsUnbalance() const { return fUnbalance; }
void SVMSettings::SetUnbalance(bool unbalance) { fUnbalance = unbalance; }

double SVMSettings::GetTau() const { return fTau; }
// Unlike the tolerance, this is stored without a check and without a result. The status table
// lists a Tau that is not finite or <= 0 as unusable for training, so a bad value shows up only
// there.
void SVMSettings::SetTau(double tau) { fTau = tau; }

unsigned SVMSettings::GetNumOfTargetCategories() const { return fNumOfTargetCategories; }
void SVMSettings::SetNumOfTargetCategories(unsigned n) { fNumOfTargetCategories = n; }
