// The host's main window for the fuzz targets of the files it reads: started once per process as the
// program starts it, on a program folder of the process's own made from the build's (with the built
// plug-ins and views, or with none), with every modal window it opens answered at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TfrmMain;

// Makes the program folder, the application and the main window; once per process. The run mode's
// option and the tools (files of the build's tools folder) linked into the folder's tools folder.
TfrmMain& StartFuzzMainWindow(bool plugins, int* argc, char*** argv, const std::string& runMode = "-pquorvista",
                              const std::vector<std::string>& tools = {});
// The program folder made for the window.
const std::string& FuzzProgramFolder();
// The whole file.
std::string FuzzFileText(const std::string& path);

// A project file (.qvp) opened by the main window (device tree, tag list, I/O list, project window,
// views and work spaces), saved, opened again and saved again: the second save gives the bytes of
// the first. A file that does not open leaves the open project as it was.
int FuzzProjectFile(const uint8_t* data, size_t size);
