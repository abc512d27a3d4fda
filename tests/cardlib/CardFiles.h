// Files of the binding and PCI tests: copies of the libraries in folders of their own, small file
// helpers, and a child process with its own environment and working folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Copies file into folder under name (a new file, so the loader never mistakes it for the old one).
fs::path CopyAs(const fs::path& file, const fs::path& folder, const std::string& name);
void WriteText(const fs::path& file, const std::string& text);
std::vector<uint8_t> ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes);
// config.ini of a low-level library copy.
void WriteCardConfig(const fs::path& folder, const std::string& cardSection);

// Runs program with args in folder with LD_LIBRARY_PATH set; its standard output, or "" after a
// time-out or failure.
std::string RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const fs::path& folder, const std::string& libraryPath);
