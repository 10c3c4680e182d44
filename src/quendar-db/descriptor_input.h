// An input stream buffer over a file descriptor that it holds: how count
// reads its searches from a file or a pipe, a buffer at a time.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <streambuf>
#include <utility>

#include "io/file_descriptor.h"

namespace quendar::db {

class DescriptorInput : public std::streambuf {
public:
    explicit DescriptorInput(FileDescriptor fd) : fd_(std::move(fd)) {}
    // The errno of a failed read, 0 when none failed.
    int error() const { return error_; }

protected:
    int_type underflow() override {
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer_, sizeof buffer_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = errno;
            if (n <= 0) return traits_type::eof();
            setg(buffer_, buffer_, buffer_ + n);
            return traits_type::to_int_type(*gptr());
        }
    }

private:
    FileDescriptor fd_;
    int error_ = 0;
    char buffer_[1 << 14];
};

}  // namespace quendar::db
