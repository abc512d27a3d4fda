// What the fuzz targets share: an invariant check that aborts (so libFuzzer and the replay both stop
// at it), a reader that takes typed values off the front of an input, and a scratch file.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Values taken off the front of the input; past its end they read as zero.
class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    template <typename T> T Take() {
        T value{};
        const size_t n = std::min(sizeof value, FSize - FPos);
        std::memcpy(&value, FData + FPos, n);
        FPos += n;
        return value;
    }
    uint8_t Byte() { return Take<uint8_t>(); }
    // The next count bytes (fewer at the end).
    std::string_view Bytes(size_t count) {
        const std::string_view bytes(reinterpret_cast<const char*>(FData) + FPos,
                                     std::min(count, FSize - FPos));
        FPos += bytes.size();
        return bytes;
    }
    // The rest of the input, taken whole.
    std::string_view Rest() {
        const std::string_view rest(reinterpret_cast<const char*>(FData) + FPos, FSize - FPos);
        FPos = FSize;
        return rest;
    }
    size_t Left() const { return FSize - FPos; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// A private folder of the process under /tmp, made once and removed when the process ends; its files
// are rewritten by every input.
inline const std::string& ScratchFolder() {
    struct TScratch {
        std::string Path;
        TScratch() {
            char pattern[] = "/tmp/qv-fuzz-XXXXXX";
            const char* made = mkdtemp(pattern);
            Require(made != nullptr, "scratch folder made");
            Path = made;
        }
        ~TScratch() {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    };
    static const TScratch scratch;
    return scratch.Path;
}

// Writes the bytes as the file name in the scratch folder and returns its path.
inline std::string ScratchFile(const std::string& name, std::string_view bytes) {
    const std::string path = ScratchFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr, "scratch file opened");
    Require(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "scratch file written");
    Require(std::fclose(f) == 0, "scratch file closed");
    return path;
}
