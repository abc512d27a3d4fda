/*
 * Turns a simulator's argument list into TSimOptions, or into one sentence saying what is wrong
 * with it. SimCommandLine answers a request for help first and otherwise calls
 * ParseSimCommandLine, which walks the arguments in pairs, offers each pair to Shared and then to
 * the simulator's own handler, and finally checks that the chosen options fit together. Parsing
 * errors travel as strings, empty meaning success, until SimCommandLine makes an exit code of
 * them.
 */
#include "SimOptions.h"

#include <cstdio>

#include <cerrno>
#include <cstdlib>

// The base is fixed at 10 or 16, so a leading zero does not mean octal: "010" gives 10 and "0x10"
// gives 16. When the result is false, value keeps what it had.
bool SimParseInt(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text.find_first_of(" \t") != std::string::npos)
        return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so a leftover error
    // would refuse a good number. The test of end refuses a tail, as in "12ab".
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || n < low || n > high)
        return false;
    value = n;
    return true;
}

namespace {

// "PORT" or "127.0.0.1:PORT"; any other address is refused.
std::string TcpPort(const std::string& text, int& port) {
    std::string number = text;
    // Splitting at the last colon leaves everything before it as the address, so "::1:502" is
    // refused with "::1" named in the message.
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        if (text.substr(0, colon) != "127.0.0.1")
            return "the simulator listens on 127.0.0.1 only, not on " + text.substr(0, colon);
        number = text.substr(colon + 1);
    }
    int64_t n = 0;
    if (!SimParseInt(number, 0, 65535, n))
        return "--tcp wants a port number from 0 to 65535";
    port = int(n);
    return {};
}

// A name that matches leaves taken true even when its value is refused, so the caller has to look
// at the error before it looks at taken.
std::string Shared(const std::string& name, const std::string& value, TSimOptions& o, bool& taken) {
    taken = true;
    int64_t n = 0;
    if (name == "tcp") {
        // This also refuses --tcp given twice. The other shared options may be repeated, and the
        // last value wins.
        if (o.Line != TSimOptions::TLine::None)
            return "one line only: --tcp or --tty";
        o.Line = TSimOptions::TLine::Tcp;
        return TcpPort(value, o.Port);
    }
    if (name == "tty") {
        if (o.Line != TSimOptions::TLine::None)
            return "one line only: --tcp or --tty";
        if (value.empty())
            return "--tty wants a path";
        o.Line = TSimOptions::TLine::Tty;
        o.TtyPath = value;
        return {};
    }
    if (name == "baud") {
        if (!SimParseInt(value, 50, 4000000, n))
            return "--baud wants a rate in bits per second";
        o.Baud = int(n);
        return {};
    }
    if (name == "parity") {
        if (value == "none" || value == "even" || value == "odd") {
            o.Parity = value == "none" ? 'N' : value == "even" ? 'E' : 'O';
            return {};
        }
        return "--parity wants none, even or odd";
    }
    if (name == "stop") {
        if (value != "1" && value != "2")
            return "--stop wants 1 or 2";
        o.StopBits = value == "1" ? 1 : 2;
        return {};
    }
    if (name == "control") {
        if (value.empty())
            return "--control wants a path";
        o.ControlPath = value;
        return {};
    }
    if (name == "clock") {
        if (value != "real" && value != "manual")
            return "--clock wants real or manual";
        o.ManualClock = value == "manual";
        return {};
    }
    taken = false;
    return {};
}

} // namespace

std::string ParseSimCommandLine(int argc, const char* const* argv, TSimOptions& options,
                                const TSimOwnOption& own) {
    options = TSimOptions{};
    bool lineOptions = false;
    // Every option has exactly one value, hence the step of two; in "--tcp --tty" the second word
    // is read as the port and refused.
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
            return "unexpected argument " + arg;
        const std::string name = arg.substr(2);
        if (i + 1 >= argc)
            return arg + " wants a value";
        const std::string value = argv[i + 1];
        bool taken = false;
        std::string error = Shared(name, value, options, taken);
        if (!error.empty())
            return error;
        if (taken) {
            // Remembered separately because the options alone cannot show it: "--baud 115200"
            // leaves the same value as the default. The check waits until after the loop so that
            // --baud may come before --tty.
            lineOptions = lineOptions || name == "baud" || name == "parity" || name == "stop";
            continue;
        }
        error = own ? own(name, value) : "unknown option " + arg;
        if (!error.empty())
            return error;
    }
    if (options.Line == TSimOptions::TLine::None)
        return "a line is needed: --tcp PORT or --tty PATH";
    if (lineOptions && options.Line != TSimOptions::TLine::Tty)
        return "--baud, --parity and --stop belong to --tty";
    if (options.ManualClock && options.ControlPath.empty())
        return "--clock manual needs --control, through which the clock is advanced";
    return {};
}

int SimCommandLine(const std::string& program, const std::string& ownOptions, int argc,
                   const char* const* argv, TSimOptions& options, const TSimOwnOption& own) {
    // Help is looked for before any parsing, so it is printed even when the rest of the line is
    // bad.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(SimUsage(program, ownOptions).c_str(), stdout);
            return 0;
        }
    const std::string error = ParseSimCommandLine(argc, argv, options, own);
    if (error.empty())
        return -1;
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(), SimUsage(program, ownOptions).c_str());
    return 2;
}

// ownOptions is inserted with nothing after it, so its last line must end in a newline.
std::string SimUsage(const std::string& program, const std::string& ownOptions) {
    return "usage: " + program +
           " (--tcp PORT | --tty PATH [--baud B] [--parity none|even|odd] [--stop 1|2])\n"
           "       [--control PATH] [--clock real|manual]\n" +
           ownOptions +
           "  --tcp listens on 127.0.0.1 only (0 picks a free port); --tty opens one end of a pty pair\n"
           "  --help prints this text\n";
}
