#include "evaluator/SVMDocumentReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "evaluator/SVMDocumentBuilder.h"

namespace {

// Parser state: a document type declaration stops the parse at once. The
// parser's last message after an attribute over its size limit speaks of
// what followed it ("Extra content at the end of the document"), so the
// place of that attribute is kept.
struct ParseState {
    long doctypeLine = 0;
    long longAttributeLine = 0;
    long longAttributeColumn = 0;
};

void OnInternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    state->doctypeLine = ctxt->input ? ctxt->input->line : 0;
    if (state->doctypeLine <= 0) state->doctypeLine = 1;
    xmlStopParser(ctxt);
}

// The parser's messages go nowhere: the status carries the last one, or
// the attribute that was too long.
void NoMessages(void* context, xmlErrorPtr error) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    if (!ctxt || !error || !error->message) return;
    auto* state = static_cast<ParseState*>(ctxt->_private);
    if (state && state->longAttributeLine == 0 && error->code == XML_ERR_ATTRIBUTE_NOT_FINISHED &&
        std::strstr(error->message, "AttValue length too long")) {
        state->longAttributeLine = error->line > 0 ? error->line : 1;
        state->longAttributeColumn = error->int2;
    }
}

void NoGenericMessages(void*, const char*, ...) {}

bool NameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "attribute NAME of element ELEMENT" for the attribute whose value runs
// through line:column, or an empty text when the bytes do not show one; line
// becomes the attribute's own. The value holds no quote of its own kind, so
// the nearest quote before the place that follows "NAME=" opens it.
std::string AttributeAt(const char* data, std::size_t size, long& line, long column) {
    std::size_t at = 0;
    for (long l = 1; l < line && at < size; ++at) {
        if (data[at] == '\n') ++l;
    }
    if (column > 1) at += static_cast<std::size_t>(column - 1);
    if (at >= size) at = size == 0 ? 0 : size - 1;
    for (std::size_t q = at + 1; q-- > 0;) {
        if (data[q] != '"' && data[q] != '\'') continue;
        std::size_t k = q;
        while (k > 0 && Blank(data[k - 1])) --k;
        if (k == 0 || data[k - 1] != '=') continue;
        --k;
        while (k > 0 && Blank(data[k - 1])) --k;
        const std::size_t nameEnd = k;
        while (k > 0 && NameChar(data[k - 1])) --k;
        if (k == nameEnd) continue;
        std::string text = "attribute " + std::string(data + k, nameEnd - k);
        line = 1;
        for (std::size_t c = 0; c < k; ++c) {
            if (data[c] == '\n') ++line;
        }
        // The element: the last "<NAME" before the attribute.
        for (std::size_t e = k; e-- > 0;) {
            if (data[e] != '<') continue;
            std::size_t end = e + 1;
            while (end < k && NameChar(data[end])) ++end;
            if (end > e + 1) text += " of element " + std::string(data + e + 1, end - e - 1);
            break;
        }
        return text;
    }
    return std::string();
}

EvaluatorStatus Load(const char* data, std::size_t size, bool vectorKernels,
                     std::unique_ptr<const SVMDocumentModel>& out) {
    ParseState state;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt || !ctxt->sax) {
        if (ctxt) xmlFreeParserCtxt(ctxt);
        return EvaluatorStatus(EvaluatorStatus::CannotRead, 0, "out of memory");
    }
    ctxt->_private = &state;
    ctxt->sax->internalSubset = OnInternalSubset;
    // On this context only: the host's own libxml2 handlers stay as they are.
    ctxt->sax->serror = NoMessages;
    // No XML_PARSE_NOENT (entities stay unexpanded), no DTD loading, no
    // network; the tree is only read, so short texts may be stored compactly.
    const int options =
        XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    // Encoding errors bypass the context and go to the thread's generic
    // handler: silenced for the parse, then given back to the host.
    const xmlGenericErrorFunc hostHandler = xmlGenericError;
    void* const hostContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, NoGenericMessages);
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, data, static_cast<int>(size), nullptr, nullptr, options);
    xmlSetGenericErrorFunc(hostContext, hostHandler);
    EvaluatorStatus status;
    if (state.doctypeLine > 0) {
        status = EvaluatorStatus(EvaluatorStatus::DocumentType, state.doctypeLine,
                                 "a document type declaration (DOCTYPE) is not accepted: it may declare entities "
                                 "or load outside files");
    } else if (state.longAttributeLine > 0) {
        // The parser's line may lie inside a value that spans lines.
        const std::string what = AttributeAt(data, size, state.longAttributeLine, state.longAttributeColumn);
        status = EvaluatorStatus(EvaluatorStatus::TooLarge, state.longAttributeLine,
                                 "the value of " + (what.empty() ? std::string("an attribute") : what) +
                                     " is longer than the XML parser's limit of " +
                                     std::to_string(XML_MAX_TEXT_LENGTH) + " bytes");
    } else if (!doc || !ctxt->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(ctxt);
        std::string message = error && error->message ? error->message : "the parser gave up";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        // One line per message: libxml2 puts the offending bytes on a line of their own.
        for (char& c : message) {
            if (c == '\n') c = ' ';
        }
        status =
            EvaluatorStatus(EvaluatorStatus::MalformedXml, error ? error->line : 0, "not well-formed XML: " + message);
    } else {
        try {
            out = SVMDocumentBuilder::Build(xmlDocGetRootElement(doc), vectorKernels);
        } catch (const SVMDocumentBuilder::Refused& r) {
            status = EvaluatorStatus(r.code, r.line, r.message);
        } catch (const std::bad_alloc&) {
            status = EvaluatorStatus(EvaluatorStatus::TooLarge, 0, "out of memory while reading the document");
        }
    }
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return status;
}

}  // namespace

SVMDocumentReader::SVMDocumentReader(std::size_t sizeLimit)
    : fSizeLimit(sizeLimit < static_cast<std::size_t>(INT_MAX) ? sizeLimit : static_cast<std::size_t>(INT_MAX)) {}

EvaluatorStatus SVMDocumentReader::ReadMemory(const char* data, std::size_t size,
                                              std::unique_ptr<const SVMDocumentModel>& model) const {
    model.reset();
    if (size > fSizeLimit) {
        return EvaluatorStatus(EvaluatorStatus::TooLarge, 0,
                               "the document has " + std::to_string(size) + " bytes, more than the limit of " +
                                   std::to_string(fSizeLimit));
    }
    if (size == 0 || !data) return EvaluatorStatus(EvaluatorStatus::MalformedXml, 0, "the document is empty");
    try {
        EvaluatorStatus status = Load(data, size, fVectorKernels, model);
        if (!status.IsOK()) model.reset();
        return status;
    } catch (const std::bad_alloc&) {
        return EvaluatorStatus(EvaluatorStatus::TooLarge, 0, "out of memory while reading the document");
    }
}

EvaluatorStatus SVMDocumentReader::ReadFile(const std::string& path,
                                            std::unique_ptr<const SVMDocumentModel>& model) const {
    model.reset();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return EvaluatorStatus(EvaluatorStatus::CannotRead, 0,
                               std::string("cannot open the file: ") + std::strerror(errno));
    try {
        // Read at most one byte past the limit, so that a huge file or a pipe
        // is never taken in whole.
        std::string data;
        char buffer[65536];
        while (in && data.size() <= fSizeLimit) {
            in.read(buffer, sizeof buffer);
            data.append(buffer, static_cast<std::size_t>(in.gcount()));
        }
        if (in.bad()) return EvaluatorStatus(EvaluatorStatus::CannotRead, 0, "the file cannot be read");
        if (data.size() > fSizeLimit) {
            return EvaluatorStatus(EvaluatorStatus::TooLarge, 0,
                                   "the document is larger than the limit of " + std::to_string(fSizeLimit) + " bytes");
        }
        return ReadMemory(data.data(), data.size(), model);
    } catch (const std::bad_alloc&) {
        return EvaluatorStatus(EvaluatorStatus::TooLarge, 0, "out of memory while reading the file");
    }
}
