// A fresh folder under /tmp for one test, removed with the object.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class TTempFolder {
public:
    explicit TTempFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        // mkdtemp overwrites the six X in place, so pattern holds the real path afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder " + pattern);
        path = pattern;
    }
    ~TTempFolder() {
        // The error_code overload reports a failed removal without throwing, which would end the
        // process inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while still in use.
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::filesystem::path path;
};
