// Shared pieces of the plug-in contract tests: the test-double libraries and a listener on the
// trace channel. An offscreen application object exists for every test.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "../common/LoadedPlugin.h"
#include "../common/TraceListener.h"
#include "CallLog.h"
#include "PinzLoader.h"
#include "_HPinDevice.h"

// build/tests/plugincontract/Plugin/<name>.so: the recording doubles and a copy of QVtapNode.
std::string DoublePath(const std::string& name);
std::string DoublesDir();
std::string ProbePath(); // the shell probe plug-in
std::string TapPath();   // build/bin/Plugin/QVtapNode.so
// Whether the library at path is loaded in this process now.
bool IsLoaded(const std::string& path);
