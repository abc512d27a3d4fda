// Replays a corpus of device files through the loader: every file of the folders given, and cuts of
// each at many lengths. A crash, a hang or an escaped exception fails the run.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ClsDeviceFile.h"
#include "DeviceReplay.h"

namespace {

std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && (name.ends_with(".dev") || name.ends_with(".udv")))
                files.push_back(folder + "/" + name);
        }
        closedir(d);
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
    char cutPath[] = "/tmp/qv-devcut-XXXXXX";
    const int fd = mkstemp(cutPath);
    if (fd < 0)
        return 2;
    close(fd);
    int passed = 0, failed = 0;
    for (int a = 1; a < argc; ++a) {
        for (const std::string& file : FilesOf(argv[a])) {
            (ReplayDeviceFile(file) ? passed : failed)++;
            std::string bytes;
            if (!TDeviceFile::ReadWholeFile(file, bytes))
                continue;
            const size_t steps = std::min<size_t>(bytes.size(), 32);
            for (size_t k = 1; k < steps; ++k) {
                std::ofstream(cutPath, std::ios::binary | std::ios::trunc)
                    << bytes.substr(0, bytes.size() * k / steps);
                (ReplayDeviceFile(cutPath) ? passed : failed)++;
            }
        }
    }
    std::remove(cutPath);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
