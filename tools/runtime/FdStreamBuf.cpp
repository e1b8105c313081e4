/*
 * Gathers output in memory and writes it to the descriptor in large pieces. Small writes are
 * copied into the buffer; overflow, sync and larger writes all go through WriteAll, which keeps
 * the first errno and from then on refuses to write. The descriptor is neither opened nor closed
 * here.
 */
#include "tools/runtime/FdStreamBuf.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

FdStreamBuf::FdStreamBuf(int fd) : fFd(fd), fBuffer(kBufferSize) {
    setp(fBuffer.data(), fBuffer.data() + fBuffer.size());
}

bool FdStreamBuf::WriteAll(const char* data, std::size_t size) {
    if (fError != 0) return false;
    // write may take only part of the data, so the loop goes on with the rest; after EINTR nothing
    // was written and the call is repeated.
    while (size > 0) {
        const ssize_t n = ::write(fFd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fError = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FdStreamBuf::Flush() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    const bool written = WriteAll(pbase(), pending);
    // The buffer is emptied even after a failure: the pending bytes are dropped, and fError makes
    // later writes fail.
    setp(fBuffer.data(), fBuffer.data() + fBuffer.size());
    return written;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type c) {
    if (!Flush()) return traits_type::eof();
    // An eof argument asks for a flush alone; not_eof gives a result that does not read as
    // failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize FdStreamBuf::xsputn(const char* data, std::streamsize size) {
    const std::size_t count = static_cast<std::size_t>(size);
    if (count <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), data, count);
        pbump(static_cast<int>(count));
        return size;
    }
    // Larger than the room left: what is buffered, then the data itself.
    if (!Flush() || !WriteAll(data, count)) return 0;
    return size;
}

int FdStreamBuf::sync() { return Flush() ? 0 : -1; }
