// The output stream of a data file: a buffered std::ostream on a file descriptor that remembers the
// first failed write (a full disk), so the host can check what the plug-ins wrote.
#pragma once
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class TLogFileBuf : public std::streambuf {
public:
    explicit TLogFileBuf(int fd);
    ~TLogFileBuf() override;
    // Flushes the buffer; false after any failed write.
    bool Flush();
    // Flushes and closes; false when anything failed.
    bool Close();
    int Error() const { return FError; }
    bool Open() const { return FFd >= 0; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    bool WriteAll(const char* data, std::size_t count);

    int FFd;
    int FError = 0;

    std::vector<char> FBuffer;
};

class TLogFileStream : public std::ostream {
public:
    // Creates (truncates) the file; null with the reason when it cannot be opened.
    static std::unique_ptr<TLogFileStream> Create(const std::string& path, std::string* error = nullptr);
    ~TLogFileStream() override;
    TLogFileStream(const TLogFileStream&) = delete;
    TLogFileStream& operator=(const TLogFileStream&) = delete;

    // Whether every write so far reached the file (flushing what is buffered).
    bool Check();
    // Flushes and closes; false when any write or the close failed.
    bool Close();
    // The error of the first failure, as text; empty while none.
    std::string ErrorText() const;
    const std::string& Path() const { return FPath; }

private:
    TLogFileStream(int fd, std::string path);
    TLogFileBuf FBuf;
    std::string FPath;
    bool FClosed = false;
};
