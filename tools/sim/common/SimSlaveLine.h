// A line of simulated Modbus slaves: requests to a slave's address go to it; the broadcast forms
// the line knows, sent to its broadcast address, are carried out by every slave and answered by
// none. It is also the model the control socket and the clock see.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "SimModbus.h"

// One simulated device on the line: its tables, its address, its clock and its part of the
// control socket's state and signals.
class TSimSlave : public TModbusTables {
public:
    virtual uint8_t Address() const = 0;
    // One millisecond passes.
    virtual void Tick() = 0;
    // Whether a tick would change anything.
    virtual bool Moving() const = 0;
    // The device's record in the state's "units".
    virtual std::string StateJson() const = 0;
    // A signal of "set": empty when done, else the error.
    virtual std::string SetSignal(const std::string& signal, bool on) = 0;
};

class TSimSlaveLine : public TModbusLine, public TSimModel {
public:
    // functions: the broadcast forms carried out at the broadcast address (5, 6, 15 and 16 with
    // bit 7 set); noun: what the errors of "set" call a slave.
    TSimSlaveLine(uint8_t broadcastAddress, std::vector<uint8_t> functions, std::string noun);

    void Add(std::unique_ptr<TSimSlave> slave);
    TSimSlave* Slave(uint8_t unit) const;
    uint8_t BroadcastAddress() const { return FBroadcast; }

    bool Answers(uint8_t unit, const std::vector<uint8_t>& pdu) const override;
    std::optional<std::vector<uint8_t>> Request(uint8_t unit, const std::vector<uint8_t>& pdu) override;

    void Tick() override;
    bool Moving() const override;
    std::string StateJson() const override;
    // set <signal> <0|1> [<unit>]: without a unit every slave of the line.
    std::string Set(const std::vector<std::string>& words) override;

private:
    uint8_t FBroadcast;
    std::vector<uint8_t> FFunctions;
    std::string FNoun;
    std::vector<std::unique_ptr<TSimSlave>> FSlaves;
    int64_t FClockMs = 0;
};
