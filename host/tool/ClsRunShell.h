// Starting the outside programs of the program folder: by name ("X.exe" is X there, found without
// regard to case), with an argument list and never through a shell. The main window's launchers and
// the message window (the log manager) start programs this way. Main thread only.
#pragma once
#include <QStringList>
#include <string>

// Starts a program of the program folder; false when it is missing, not executable or does not
// start. With wait the event loop runs until the program ends.
bool RunShell(const std::string& file, const QStringList& parameters, bool wait);
// The path RunShell starts for file; empty for an empty name.
std::string ShellProgramPath(const std::string& file);
