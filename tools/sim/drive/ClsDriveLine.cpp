#include "ClsDriveLine.h"

#include "SimOptions.h"

TDriveLine::TDriveLine(const std::vector<TDriveConfig>& drives) {
    for (const TDriveConfig& c : drives)
        FDrives.push_back(std::make_unique<TDriveAxis>(c));
}

TDriveAxis* TDriveLine::Drive(uint8_t unit) const {
    for (const auto& d : FDrives)
        if (d->Address() == unit)
            return d.get();
    return nullptr;
}

bool TDriveLine::Answers(uint8_t unit, const std::vector<uint8_t>&) const {
    return Drive(unit) != nullptr;
}

std::optional<std::vector<uint8_t>> TDriveLine::Request(uint8_t unit, const std::vector<uint8_t>& pdu) {
    if (unit == BroadcastAddress) {
        if (!pdu.empty() && (pdu[0] == 0x85 || pdu[0] == 0x8F))
            for (const auto& d : FDrives)
                ServeModbusPdu(*d, pdu, true);
        return std::nullopt;
    }
    TDriveAxis* d = Drive(unit);
    if (!d)
        return std::nullopt;
    return ServeModbusPdu(*d, pdu);
}

void TDriveLine::Tick() {
    ++FClockMs;
    for (const auto& d : FDrives)
        d->Tick();
}

bool TDriveLine::Moving() const {
    for (const auto& d : FDrives)
        if (d->Moving())
            return true;
    return false;
}

std::string TDriveLine::StateJson() const {
    std::string s = "{\"clock_ms\":" + std::to_string(FClockMs) + ",\"units\":[";
    for (size_t i = 0; i < FDrives.size(); ++i)
        s += (i ? "," : "") + FDrives[i]->StateJson();
    return s + "]}";
}

// set <signal> <0|1> [<unit>]: without a unit every drive of the line.
std::string TDriveLine::Set(const std::vector<std::string>& words) {
    if (words.size() < 2 || words.size() > 3)
        return "set wants a signal, 0 or 1, and optionally a unit address";
    if (words[1] != "0" && words[1] != "1")
        return "the value of a signal is 0 or 1";
    std::vector<TDriveAxis*> drives;
    if (words.size() == 3) {
        int64_t unit = 0;
        TDriveAxis* d = SimParseInt(words[2], 0, 255, unit) ? Drive(uint8_t(unit)) : nullptr;
        if (!d)
            return "no drive at address " + words[2];
        drives.push_back(d);
    } else {
        for (const auto& d : FDrives)
            drives.push_back(d.get());
    }
    for (TDriveAxis* d : drives)
        if (std::string error = d->SetSignal(words[0], words[1] == "1"); !error.empty())
            return error;
    return {};
}
