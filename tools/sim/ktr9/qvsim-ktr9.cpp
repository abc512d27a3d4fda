// qvsim-ktr9: a simulated KTR-9A (one axis) or KTR-9B (two axes) serial motion controller on one
// line, as a peer of the tests and for the motion demonstration. README.md beside this file has
// its command set, its replies, its physics and how to start it.
#include <cstdio>

#include "ClsKtr9Service.h"
#include "SimServer.h"

int main(int argc, char** argv) {
    TSimOptions options;
    bool twoAxes = true;
    if (const int end = SimCommandLine("qvsim-ktr9", "       [--model KTR-9A|KTR-9B]\n", argc, argv, options,
                                       [&twoAxes](const std::string& name, const std::string& value) {
                                           if (name != "model")
                                               return "unknown option --" + name;
                                           if (value != "KTR-9A" && value != "KTR-9B")
                                               return std::string("--model wants KTR-9A or KTR-9B");
                                           twoAxes = value == "KTR-9B";
                                           return std::string();
                                       });
        end >= 0)
        return end;
    TKtr9Controller controller(twoAxes);
    TKtr9Service service(controller, options);
    return RunSimulator("qvsim-ktr9", options, controller, service);
}
