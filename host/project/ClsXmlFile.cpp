/*
 * Loads and saves XML documents, reporting failures through one exception type that carries path,
 * reason and offset. Reading parses the file straight into a document owned by the caller. Writing
 * first serialises to memory, then keeps a strict order: temporary file, mode, bytes, sync, close,
 * rename, and last a sync of the folder. Up to the rename the target is untouched.
 */
#include "ClsXmlFile.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// The process's file mode creation mask, read without changing it.
mode_t CurrentUmask() {
    // umask() reports the mask only by replacing it, which would affect files other threads create
    // meanwhile, so the octal field of the Linux status file is parsed; 022 is used when there is
    // none.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

class TByteWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override {
        Bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    QByteArray Bytes;
};
} // namespace

std::string XmlFileError(const char* kind, const std::string& path, const std::string& reason,
                         long long offset) {
    std::string text = std::string(kind) + " \"" + path + "\": " + reason;
    if (offset >= 0)
        text += " at offset " + std::to_string(offset);
    return text;
}

EXmlFile::EXmlFile(const std::string& what, std::string path, std::string reason, long long offset)
    : std::runtime_error(what), Path(std::move(path)), Reason(std::move(reason)), Offset(offset) {}

std::unique_ptr<pugi::xml_document> ReadXmlFile(const std::string& path, const char* kind) {
    auto document = std::make_unique<pugi::xml_document>();
    // parse_default skips a document type declaration and resolves no outside entity; a text of
    // blanks alone (a name typed as spaces) is kept as it was written.
    const pugi::xml_parse_result result =
        document->load_file(path.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    const auto fail = [&](const std::string& reason, long long offset) {
        throw EXmlFile(XmlFileError(kind, path, reason, offset), path, reason, offset);
    };
    if (!result) {
        // These three statuses come from opening or loading the file, not from its text, so an
        // offset would mean nothing and -1 keeps it out of the message.
        const bool placed = result.status != pugi::status_file_not_found &&
                            result.status != pugi::status_io_error &&
                            result.status != pugi::status_out_of_memory;
        fail(result.description(), placed ? static_cast<long long>(result.offset) : -1);
    }
    if (!document->document_element())
        fail("No document element found", 0);
    return document;
}

void WriteXmlFile(const pugi::xml_document& document, const std::string& path, const char* kind) {
    TByteWriter writer;
    document.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    const auto fail = [&](const std::string& reason) {
        throw EXmlFile(XmlFileError(kind, path, reason, -1), path, reason, -1);
    };
    // A link is followed: the file it names is the one replaced.
    std::error_code ec;
    std::string target = path;
    if (fs::is_symlink(path, ec))
        target = fs::weakly_canonical(path, ec).string();
    const fs::path folder =
        fs::path(target).parent_path().empty() ? fs::path(".") : fs::path(target).parent_path();
    std::string temporary = (folder / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
    // mkstemp overwrites the XXXXXX in place, so from here on temporary holds the real name that
    // cleanup and rename need.
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        fail("no temporary file can be made in " + folder.string() + ": " + std::strerror(errno));
    const auto failWith = [&](const std::string& what) {
        // Saved first, since close and unlink may overwrite errno.
        const int code = errno;
        close(fd);
        unlink(temporary.c_str());
        fail(what + ": " + std::strerror(code));
    };
    struct stat existing {};
    // mkstemp creates the file for its owner alone, and fchmod ignores the umask, which is why a
    // new file's mode is masked by hand: 0666 with umask 022 gives 0644.
    const mode_t mode =
        stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (fchmod(fd, mode) != 0)
        failWith("cannot set the mode");
    const char* data = writer.Bytes.constData();
    size_t left = static_cast<size_t>(writer.Bytes.size());
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the message.
            if (n == 0)
                errno = EIO;
            failWith("cannot be written");
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    // Synced before the rename; otherwise a crash could leave the name pointing at a file whose
    // bytes never reached the disk.
    if (fsync(fd) != 0)
        failWith("cannot be flushed to disk");
    // Not through failWith, which would close the descriptor a second time.
    if (close(fd) != 0) {
        const int code = errno;
        unlink(temporary.c_str());
        fail(std::string("cannot be closed: ") + std::strerror(code));
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        unlink(temporary.c_str());
        fail(std::string("cannot replace the file: ") + std::strerror(code));
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
}
