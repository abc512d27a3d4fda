/*
 * Prepares files for tests and runs programs apart from the test process. The text and byte
 * helpers open files in binary mode, so no line ends are translated, and the writers replace
 * earlier content. RunProgram forks, sends the child's standard output through a pipe and collects
 * it until end of file or a deadline.
 */
#include "CardFiles.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// file must not be the target itself, as the old target is removed first; copy_file would
// otherwise throw on an existing one.
fs::path CopyAs(const fs::path& file, const fs::path& folder, const std::string& name) {
    const fs::path target = folder / name;
    fs::remove(target);
    fs::copy_file(file, target);
    return target;
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteCardConfig(const fs::path& folder, const std::string& cardSection) {
    WriteText(folder / "config.ini", "[Config]\nLanguage=English\n\n[Card]\n" + cardSection);
}

std::string RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const fs::path& folder, const std::string& libraryPath) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(folder.c_str()) != 0)
            _exit(120);
        setenv("LD_LIBRARY_PATH", libraryPath.c_str(), 1);
        // argv points into the strings of program and args, and execv needs the closing null. A
        // relative program path is resolved from folder, since chdir came first.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    // While the parent kept this write end open, read would never report end of file.
    close(out[1]);
    std::string text;
    // One deadline for the whole run: each poll gets only the time left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        // Output read before the time-out is dropped too.
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            kill(pid, SIGKILL);
            text.clear();
            break;
        }
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}
