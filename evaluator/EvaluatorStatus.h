#ifndef ZANSVM_EVALUATOR_EVALUATORSTATUS_H
#define ZANSVM_EVALUATOR_EVALUATORSTATUS_H

#include <string>

#include "evaluator/EvaluatorExport.h"

// What loading a document or scoring a record found. Codes 1 to 99 refuse a
// document, 100 and above refuse one record.
class ZANSVM_EVALUATOR_EXPORT EvaluatorStatus {
public:
    enum Code {
        OK = 0,
        CannotRead = 1,        // the file cannot be opened or read
        TooLarge = 2,          // the document exceeds the size limit
        MalformedXml = 3,      // not well-formed XML (also a truncated file)
        DocumentType = 4,      // a DOCTYPE: entities and external subsets are refused
        NotPmml = 5,           // the root is not a PMML 3.1 element
        UnsupportedModel = 6,  // no SupportVectorMachineModel, or a kind this evaluator does not score
        MissingElement = 7,    // an element or attribute that scoring needs is absent
        BadValue = 8,          // an attribute or text that does not fit (number, count, reference, type)
        Inconsistent = 9,      // parts of the document contradict each other
        MissingValue = 100,    // the record lacks a value of an input
        BadInput = 101,        // a value outside what the model knows (category index, non-finite number)
        NotFinite = 102,       // the kernel or the result overflows
        WrongSize = 103,       // the record has not one value per input
    };

    EvaluatorStatus() = default;
    EvaluatorStatus(Code code, long line, std::string message);

    bool IsOK() const { return fCode == OK; }
    Code GetCode() const { return fCode; }
    // The document line the status refers to; 0 when it concerns no line.
    long GetLine() const { return fLine; }
    const std::string& GetMessage() const { return fMessage; }
    // "SOURCE:LINE: MESSAGE" (no line part when the line is 0).
    std::string Text(const std::string& source) const;

private:
    Code fCode = OK;
    long fLine = 0;
    std::string fMessage;
};

#endif
