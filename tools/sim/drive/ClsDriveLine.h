// The drives on one line: requests to a drive's address go to it; the broadcast forms (0x85, 0x8F)
// at address 0x81 are carried out by every drive and answered by none. It is also the model the
// control socket and the clock see.
#pragma once
#include <memory>
#include <vector>

#include "ClsDriveAxis.h"
#include "SimModbus.h"

class TDriveLine : public TModbusLine, public TSimModel {
public:
    static constexpr uint8_t BroadcastAddress = 0x81;

    explicit TDriveLine(const std::vector<TDriveConfig>& drives);

    bool Answers(uint8_t unit, const std::vector<uint8_t>& pdu) const override;
    std::optional<std::vector<uint8_t>> Request(uint8_t unit, const std::vector<uint8_t>& pdu) override;

    void Tick() override;
    bool Moving() const override;
    std::string StateJson() const override;
    std::string Set(const std::vector<std::string>& words) override;

    TDriveAxis* Drive(uint8_t unit) const;

private:
    std::vector<std::unique_ptr<TDriveAxis>> FDrives;
    int64_t FClockMs = 0;
};
