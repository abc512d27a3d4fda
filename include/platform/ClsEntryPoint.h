// A program's entry point services: the run of the program's body with the error report of an
// exception that reaches the entry point (the host and the analysis program).
#pragma once
#include <functional>
#include <string>
#include <vector>

// Exit status of a program ended by an exception.
inline constexpr int ExitOnException = 1;

// Runs body and returns its result. An exception that leaves it is handed to show (its text, or
// the empty text for one that is no std::exception) and gives ExitOnException.
int RunGuarded(const std::function<int()>& body, const std::function<void(const std::string&)>& show);

// The program's arguments without the program name, as UTF-8 texts.
std::vector<std::string> ProgramArguments();
