/*
 * Sets no put area, so each character written reaches overflow and is counted; with capacity 3,
 * the fourth returns eof.
 */
#ifndef ZANSVM_TESTS_SUPPORT_FAILINGBUFFER_H
#define ZANSVM_TESTS_SUPPORT_FAILINGBUFFER_H

#include <cstddef>
#include <streambuf>

namespace testdata {

// A stream buffer that takes `capacity` characters and then fails.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::size_t capacity) : fCapacity(capacity) {}

protected:
    int_type overflow(int_type c) override {
        // An eof argument carries no character, so it succeeds without using capacity.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (fTaken >= fCapacity) return traits_type::eof();
        ++fTaken;
        return c;
    }

private:
    std::size_t fCapacity;
    std::size_t fTaken = 0;
};

}  // namespace testdata

#endif
