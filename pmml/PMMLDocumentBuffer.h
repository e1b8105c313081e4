#ifndef ZANSVM_PMML_PMMLDOCUMENTBUFFER_H
#define ZANSVM_PMML_PMMLDOCUMENTBUFFER_H

#include <cstddef>
#include <functional>
#include <string>

// Holds a document's text until it is complete, so that the host's stream
// gets all of it or nothing. Every kPollBytes it asks whether to go on; once
// told to stop it takes nothing more.
class PMMLDocumentBuffer {
public:
    static constexpr std::size_t kPollBytes = 64 * 1024;

    explicit PMMLDocumentBuffer(std::function<bool()> stop);
    ~PMMLDocumentBuffer();

    // Takes a text made whole, polling as if it had arrived in pieces of
    // kPollBytes; false, and nothing taken, once told to stop.
    bool Take(std::string made);

    const std::string& GetText() const { return text; }
    bool IsStopped() const { return stopped; }

private:
    bool Count(std::size_t n);

    std::function<bool()> stop;
    std::string text;
    std::size_t sincePoll;
    bool stopped;
};

#endif
