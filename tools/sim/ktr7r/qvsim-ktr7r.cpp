// qvsim-ktr7r: a Modbus slave simulating two-axis pulse controllers on one line, as a peer of the
// tests and for the motion demonstration. README.md beside this file has its register table, its
// motion and how to start it.
#include <cstdio>

#include "ClsKtrLine.h"
#include "SimServer.h"

namespace {

const char* const OwnUsage = "       [--unit ADDRESS]... [--firmware YYYYMMDD]\n";

struct TKtrOptions {
    std::vector<uint8_t> Units;
    std::string Firmware = "20190816";
};

std::string Own(TKtrOptions& o, const std::string& name, const std::string& value) {
    int64_t n = 0;
    if (name == "unit") {
        if (!SimParseInt(value, 1, 247, n))
            return "--unit wants an address from 1 to 247";
        for (const uint8_t u : o.Units)
            if (u == n)
                return "two controllers at address " + std::to_string(n);
        o.Units.push_back(uint8_t(n));
        return {};
    }
    if (name == "firmware") {
        if (value.size() != 8 || value.find_first_not_of("0123456789") != std::string::npos)
            return "--firmware wants a date of eight digits, YYYYMMDD";
        o.Firmware = value;
        return {};
    }
    return "unknown option --" + name;
}

} // namespace

int main(int argc, char** argv) {
    TSimOptions options;
    TKtrOptions ktr;
    if (const int end = SimCommandLine("qvsim-ktr7r", OwnUsage, argc, argv, options,
                                       [&ktr](const std::string& n, const std::string& v) { return Own(ktr, n, v); });
        end >= 0)
        return end;
    if (ktr.Units.empty())
        ktr.Units.push_back(1);
    std::vector<TKtrConfig> configs;
    for (const uint8_t address : ktr.Units)
        configs.push_back({address, ktr.Firmware});
    TKtrLine line(configs);
    TModbusService service(line);
    return RunSimulator("qvsim-ktr7r", options, line, service);
}
