#ifndef ZANSVM_TOOLS_FDSTREAMBUF_H
#define ZANSVM_TOOLS_FDSTREAMBUF_H

#include <streambuf>
#include <vector>

// A buffered output stream buffer over a file descriptor that keeps the
// first error's errno, so that a full disk can be named as such. After an
// error every further write fails, and the stream shows it.
class FdStreamBuf : public std::streambuf {
public:
    explicit FdStreamBuf(int fd);
    FdStreamBuf(const FdStreamBuf&) = delete;
    FdStreamBuf& operator=(const FdStreamBuf&) = delete;

    // Writes what is buffered; false when this or an earlier write failed.
    bool Flush();
    // The errno of the first failed write; 0 when none failed.
    int GetError() const { return fError; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool WriteAll(const char* data, std::size_t size);

    int fFd;
    int fError = 0;
    std::vector<char> fBuffer;
};

#endif
