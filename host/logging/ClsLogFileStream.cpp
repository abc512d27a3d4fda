/*
 * Collects text written to a std::ostream in a 256 KiB buffer and passes it to a file descriptor.
 * A full buffer, a sync, a check or a close sends the pending bytes through one write loop, which
 * keeps the first error and refuses every later write. The stream object holds the buffer object
 * and turns a kept error into badbit, so callers can test either. A stream comes from Create, and
 * closing it ends the use of the descriptor.
 */
#include "ClsLogFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::size_t BufferBytes = 256 * 1024;
} // namespace

TLogFileBuf::TLogFileBuf(int fd) : FFd(fd), FBuffer(BufferBytes) {
    // The put area spans the whole vector, which must keep its size because the stream holds raw
    // pointers into it.
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
}

TLogFileBuf::~TLogFileBuf() {
    Close();
}

bool TLogFileBuf::WriteAll(const char* data, std::size_t count) {
    if (FError != 0 || FFd < 0)
        return false;
    // write may take fewer bytes than asked, so the loop advances by n until nothing is left.
    while (count > 0) {
        const ssize_t n = ::write(FFd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno; it is recorded as a full disk, which also keeps
            // the loop from spinning.
            FError = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TLogFileBuf::Flush() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    // The put area is emptied before the write, but the bytes stay in FBuffer for it. After a
    // failure they are dropped, not retried.
    setp(FBuffer.data(), FBuffer.data() + FBuffer.size());
    if (pending > 0)
        WriteAll(FBuffer.data(), pending);
    return FError == 0;
}

bool TLogFileBuf::Close() {
    if (FFd < 0)
        return FError == 0;
    Flush();
    // A failed close is recorded only if no earlier error exists, so the first cause survives.
    if (::close(FFd) != 0 && FError == 0)
        FError = errno;
    FFd = -1;
    return FError == 0;
}

TLogFileBuf::int_type TLogFileBuf::overflow(int_type c) {
    if (!Flush())
        return traits_type::eof();
    // The flush has just emptied the buffer, so c has room. With eof there is nothing to store and
    // the call is a plain flush.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize TLogFileBuf::xsputn(const char* data, std::streamsize count) {
    if (FError != 0)
        return 0;
    const std::size_t room = static_cast<std::size_t>(epptr() - pptr());
    const std::size_t n = static_cast<std::size_t>(count);
    // With 262000 of 262144 bytes used, 144 fit. A block of 200 flushes first and is then
    // buffered; one of 300000 flushes and bypasses the buffer.
    if (n <= room) {
        std::memcpy(pptr(), data, n);
        pbump(static_cast<int>(n));
        return count;
    }
    // A large block goes straight to the file after what is buffered.
    if (!Flush())
        return 0;
    if (n >= FBuffer.size())
        return WriteAll(data, n) ? count : 0;
    std::memcpy(pptr(), data, n);
    pbump(static_cast<int>(n));
    return count;
}

int TLogFileBuf::sync() {
    return Flush() ? 0 : -1;
}

TLogFileStream::TLogFileStream(int fd, std::string path)
    : std::ostream(nullptr), FBuf(fd), FPath(std::move(path)) {
    // FBuf is constructed after the ostream base, so the base starts with a null buffer and badbit
    // set. Attaching the buffer here also clears that state.
    rdbuf(&FBuf);
}

TLogFileStream::~TLogFileStream() {
    if (!FClosed)
        FBuf.Close();
}

std::unique_ptr<TLogFileStream> TLogFileStream::Create(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<TLogFileStream>(new TLogFileStream(fd, path));
}

bool TLogFileStream::Check() {
    if (!FClosed && !FBuf.Flush())
        setstate(std::ios::badbit);
    return good() && FBuf.Error() == 0;
}

bool TLogFileStream::Close() {
    if (FClosed)
        return FBuf.Error() == 0 && !bad();
    // Set before closing, so a repeated call only reports the stored result.
    FClosed = true;
    const bool ok = FBuf.Close();
    if (!ok)
        setstate(std::ios::badbit);
    return ok && !bad();
}

std::string TLogFileStream::ErrorText() const {
    if (FBuf.Error() != 0)
        return std::strerror(FBuf.Error());
    return bad() ? std::string("write failed") : std::string();
}
