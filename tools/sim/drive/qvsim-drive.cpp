// qvsim-drive: a Modbus slave simulating drives of the base series, its A variant and the CL, MT,
// EC and NuvA-EC series on one line, as a peer of the tests and for the motion demonstration.
// README.md beside this file has its register tables, its physics and how to start it.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ClsDriveLine.h"
#include "SimServer.h"

namespace {

const char* const OwnUsage = "       [--unit ADDRESS:base|A|CL|MT|EC|NUVA_EC]... [--model TEXT] [--version "
                             "N] [--project N] [--program FILE]\n"
                             "       [--limit-plus PULSES] [--limit-minus PULSES]\n";

// Common gathers the options that apply to every drive; main copies it for each unit and then
// fills in address and series.
struct TDriveOptions {
    std::vector<std::pair<uint8_t, TDriveSeries>> Units;
    TDriveConfig Common;
};

// The program memory of a file of hexadecimal bytes in register order (blanks, line ends and
// "#" comments to the end of a line between them); at most 5120 bytes, the rest stays FF.
std::string ReadProgram(const std::string& path, std::vector<uint16_t>& registers) {
    std::ifstream file(path);
    if (!file)
        return "cannot read the program " + path;
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(file, line)) {
        // Without a "#", find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // Each word must hold whole bytes, so a byte cannot be split by a blank. The digit
            // check also keeps std::stoi below from throwing.
            if (word.size() % 2 != 0 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return "the program holds " + word + ", which is no run of hexadecimal bytes";
            for (size_t i = 0; i < word.size(); i += 2)
                bytes.push_back(uint8_t(std::stoi(word.substr(i, 2), nullptr, 16)));
        }
    }
    if (bytes.size() > size_t(2 * TDriveAxis::ProgramRegisters))
        return "the program is longer than 5120 bytes";
    // Reached only when the whole file was accepted, so an error leaves the caller's registers as
    // they were.
    registers.assign(TDriveAxis::ProgramRegisters, 0xFFFF);
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint16_t& r = registers[i / 2];
        // The high byte comes first, and the other half is kept: bytes 01 02 03 give 0102 and
        // 03FF.
        r = i % 2 == 0 ? uint16_t((r & 0x00FF) | bytes[i] << 8) : uint16_t((r & 0xFF00) | bytes[i]);
    }
    return {};
}

// Takes one option and stores it in o; an empty result means it was accepted, otherwise the text
// says what was wrong.
std::string Own(TDriveOptions& o, const std::string& name, const std::string& value) {
    int64_t n = 0;
    if (name == "unit") {
        const size_t colon = value.find(':');
        const std::string series = colon == std::string::npos ? "" : value.substr(colon + 1);
        static const TDriveSeries all[] = {TDriveSeries::Base, TDriveSeries::A,  TDriveSeries::CL,
                                           TDriveSeries::MT,   TDriveSeries::EC, TDriveSeries::NuvaEC};
        const auto known = std::find_if(std::begin(all), std::end(all),
                                        [&](TDriveSeries s) { return series == DriveSeriesName(s); });
        // The colon is tested first, because without one the address part would be the whole
        // value. Past this check known points at a real entry, so it may be dereferenced below.
        if (colon == std::string::npos || !SimParseInt(value.substr(0, colon), 1, 247, n) ||
            known == std::end(all))
            return "--unit wants ADDRESS:SERIES (base, A, CL, MT, EC or NUVA_EC) with an address from 1 to "
                   "247";
        // Requests are routed by address, so each address may be given only once.
        for (const auto& u : o.Units)
            if (u.first == n)
                return "two drives at address " + std::to_string(n);
        o.Units.push_back({uint8_t(n), *known});
        return {};
    }
    if (name == "model") {
        if (value.empty() || value.size() > 20)
            return "--model wants a text of 1 to 20 characters";
        o.Common.Model = value;
        return {};
    }
    if (name == "version" || name == "project") {
        if (!SimParseInt(value, 0, 65535, n))
            return "--" + name + " wants a number from 0 to 65535";
        (name == "version" ? o.Common.Version : o.Common.Project) = uint16_t(n);
        return {};
    }
    if (name == "program")
        return ReadProgram(value, o.Common.Program);
    if (name == "limit-plus" || name == "limit-minus") {
        // The range is that of a signed 32-bit number.
        if (!SimParseInt(value, -2147483648LL, 2147483647LL, n))
            return "--" + name + " wants a position in pulses";
        (name == "limit-plus" ? o.Common.LimitPlus : o.Common.LimitMinus) = n;
        return {};
    }
    return "unknown option --" + name;
}

} // namespace

int main(int argc, char** argv) {
    TSimOptions options;
    TDriveOptions drive;
    // A result of 0 or more ends the program with that exit code; a negative one lets it go on.
    if (const int end = SimCommandLine("qvsim-drive", OwnUsage, argc, argv, options,
                                       [&drive](const std::string& n, const std::string& v) {
                                           return Own(drive, n, v);
                                       });
        end >= 0)
        return end;
    // Without any unit option there is a single base drive at address 1.
    if (drive.Units.empty())
        drive.Units.push_back({1, TDriveSeries::Base});
    std::vector<TDriveConfig> configs;
    // The configurations are made only after the whole command line is read, so a model or limit
    // given after a unit still reaches it.
    for (const auto& [address, series] : drive.Units) {
        TDriveConfig c = drive.Common;
        c.Address = address;
        c.Series = series;
        configs.push_back(c);
    }
    // The service is built on the line and must not outlive it; declared second, it is destroyed
    // first.
    TDriveLine line(configs);
    TModbusService service(line);
    return RunSimulator("qvsim-drive", options, line, service);
}
