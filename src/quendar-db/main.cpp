// quendar-db's entry: hands the command line to runTool, with standard
// output and standard error written straight to their descriptors so that a
// failed write is seen: it is an error (status 1), except a closed pipe, at
// which the tool stops writing without a word.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "quendar-db/cli.h"

namespace {

// A buffered stream over a descriptor that keeps the first write error.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~DescriptorOutput() override { sync(); }
    int error() const { return error_; }

protected:
    int overflow(int ch) override {
        if (flush() != 0) return traits_type::eof();
        if (ch != traits_type::eof()) {
            *pptr() = static_cast<char>(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return flush(); }

private:
    // Writes what the buffer holds; after an error everything is dropped.
    int flush() {
        const char* at = pbase();
        while (error_ == 0 && at < pptr()) {
            const ssize_t n = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = errno;
            else at += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0 ? 0 : -1;
    }

    int fd_;
    int error_ = 0;
    char buffer_[1 << 14];
};

}  // namespace

// Runs the tool on the command line's arguments.
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error seen here, not a signal
    const std::vector<std::string> args(argv + 1, argv + argc);
    DescriptorOutput outBuffer(STDOUT_FILENO), errBuffer(STDERR_FILENO);
    std::ostream out(&outBuffer), err(&errBuffer);
    int status = quendar::db::runTool(args, std::cin, out, err);
    out.flush();
    if (outBuffer.error() != 0 && outBuffer.error() != EPIPE) {
        err << "quendar-db: cannot write the output: " << std::strerror(outBuffer.error()) << "\n";
        status = quendar::db::exitFailed;
    }
    err.flush();
    return status;
}
