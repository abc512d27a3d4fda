// qvsim-ktr9: a simulated KTR-9A (one axis) or KTR-9B (two axes) serial motion controller on one
// line, as a peer of the tests and for the motion demonstration. README.md beside this file has
// its command set, its replies, its physics and how to start it.
#include <cstdio>

#include "ClsKtr9Service.h"
#include "SimServer.h"

int main(int argc, char** argv) {
    TSimOptions options;
    bool twoAxes = true;
    const std::string error = ParseSimCommandLine(
        argc, argv, options, [&twoAxes](const std::string& name, const std::string& value) {
            if (name != "model")
                return "unknown option --" + name;
            if (value != "KTR-9A" && value != "KTR-9B")
                return std::string("--model wants KTR-9A or KTR-9B");
            twoAxes = value == "KTR-9B";
            return std::string();
        });
    if (!error.empty()) {
        std::fprintf(stderr, "qvsim-ktr9: %s\n%s", error.c_str(),
                     SimUsage("qvsim-ktr9", "       [--model KTR-9A|KTR-9B]\n").c_str());
        return 2;
    }
    TKtr9Controller controller(twoAxes);
    TKtr9Service service(controller, options);
    return RunSimulator("qvsim-ktr9", options, controller, service);
}
