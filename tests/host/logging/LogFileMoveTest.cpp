// The data file's stream and its move: a full disk is seen by the stream, a move within one file
// system is a rename, a move across file systems a copy to a hidden temporary name renamed over the
// final one; a failed move leaves both files as they were.
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "ClsLogFileMove.h"
#include "ClsLogFileStream.h"
#include "LogHost.h"

namespace fs = std::filesystem;

namespace {

std::string Pattern(std::size_t bytes) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>(i * 131 + 7);
    return data;
}

TEST(LogFileStream, WritesWholeAndSeesAFullDisk) {
    TTempFolder folder("qvlogstream");
    const fs::path path = folder.path / "temp.qdf";
    auto stream = TLogFileStream::Create(path.string());
    ASSERT_NE(stream, nullptr);
    const std::string big = Pattern(3 << 20); // more than the buffer, written straight through
    const std::string small = Pattern(100);
    stream->write(small.data(), static_cast<std::streamsize>(small.size()));
    stream->write(big.data(), static_cast<std::streamsize>(big.size()));
    stream->put('!');
    EXPECT_TRUE(stream->Check());
    EXPECT_TRUE(stream->Close());
    EXPECT_EQ(FileBytes(path), small + big + "!");

    auto full = TLogFileStream::Create("/dev/full");
    ASSERT_NE(full, nullptr);
    full->write(small.data(), static_cast<std::streamsize>(small.size()));
    EXPECT_FALSE(full->Check());
    EXPECT_FALSE(full->Close());
    EXPECT_EQ(full->ErrorText(), std::strerror(ENOSPC));

    std::string error;
    EXPECT_EQ(TLogFileStream::Create((folder.path / "missing" / "x.qdf").string(), &error), nullptr);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(LogFileMove, RenameWithinAndCopyAcrossFileSystems) {
    TTempFolder folder("qvlogmove");
    const std::string data = Pattern(1 << 20);
    const fs::path from = folder.path / "temp.qdf";
    const fs::path to = folder.path / "final.qdf";
    std::ofstream(from, std::ios::binary) << data;
    std::ofstream(to, std::ios::binary) << "the earlier file";
    ASSERT_TRUE(TLogFileMove::Move(from.string(), to.string()));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(FileBytes(to), data);

    // The copy path: the final name is only ever the old file or the whole new one.
    std::ofstream(from, std::ios::binary) << data << "2";
    ASSERT_TRUE(TLogFileMove::CopyOver(from.string(), to.string()));
    EXPECT_EQ(FileBytes(to), data + "2");
    EXPECT_EQ(FilesIn(folder.path), (std::vector<std::string>{"final.qdf", "temp.qdf"}))
        << "no copy left over";

    // A target folder that went away: nothing moves.
    std::string error;
    EXPECT_FALSE(TLogFileMove::Move(from.string(), (folder.path / "gone" / "f.qdf").string(), &error));
    EXPECT_TRUE(fs::exists(from));
    EXPECT_NE(error.find("gone"), std::string::npos) << error;
}

TEST(LogFileMove, AcrossFileSystems) {
    struct stat a {
    }, b{};
    TTempFolder folder("qvlogacross");
    if (stat("/dev/shm", &b) != 0 || stat(folder.path.c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move across";
    const std::string data = Pattern(2 << 20);
    char pattern[] = "/dev/shm/qvlogXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path other = pattern;
    const fs::path from = other / "temp.qdf";
    const fs::path to = folder.path / "final.qdf";
    std::ofstream(from, std::ios::binary) << data;
    std::ofstream(to, std::ios::binary) << "old";
    std::string error;
    EXPECT_TRUE(TLogFileMove::Move(from.string(), to.string(), &error)) << error;
    EXPECT_EQ(FileBytes(to), data);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(FilesIn(folder.path), std::vector<std::string>{"final.qdf"});
    fs::remove_all(other);
}

} // namespace
