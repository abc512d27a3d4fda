// The command line every motion simulator shares: the line (--tcp PORT on 127.0.0.1, or --tty PATH
// with --baud, --parity and --stop), the control socket (--control PATH) and the clock
// (--clock real|manual). The simulator's own options take one value each and reach it in order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct TSimOptions {
    enum class TLine { None, Tcp, Tty };
    TLine Line = TLine::None;
    int Port = -1; // 0 picks a free port
    std::string TtyPath;
    int Baud = 115200;
    char Parity = 'N'; // 'N', 'E' or 'O'
    int StopBits = 1;
    std::string ControlPath; // empty: no control socket
    bool ManualClock = false;
};

// One option of the simulator itself (name without the dashes, its value): empty when taken,
// else what is wrong with it.
using TSimOwnOption = std::function<std::string(const std::string& name, const std::string& value)>;

// Empty when the command line is good, else what is wrong with it.
std::string ParseSimCommandLine(int argc, const char* const* argv, TSimOptions& options,
                                const TSimOwnOption& own);
// The usage text: the shared options, then the simulator's own (one line each).
std::string SimUsage(const std::string& program, const std::string& ownOptions);
// The command line of a simulator's main: -1 when the simulator goes on; 0 after --help (or -h)
// printed the usage on standard output; 2 after a bad line was named, with the usage, on standard
// error.
int SimCommandLine(const std::string& program, const std::string& ownOptions, int argc,
                   const char* const* argv, TSimOptions& options, const TSimOwnOption& own);

// A whole decimal number (or 0x hexadecimal) between low and high.
bool SimParseInt(const std::string& text, int64_t low, int64_t high, int64_t& value);
