/*
 * Hands each Modbus request to the slave whose address it carries, and fans out broadcasts, clock
 * ticks and signals over the whole list. Request, Answers and Set share one linear search by
 * address. The line owns its slaves, so the plain pointers it gives out hold only as long as the
 * line lives.
 */
#include "SimSlaveLine.h"

#include <algorithm>

#include "SimOptions.h"

TSimSlaveLine::TSimSlaveLine(uint8_t broadcastAddress, std::vector<uint8_t> functions, std::string noun)
    : FBroadcast(broadcastAddress), FFunctions(std::move(functions)), FNoun(std::move(noun)) {}

void TSimSlaveLine::Add(std::unique_ptr<TSimSlave> slave) {
    FSlaves.push_back(std::move(slave));
}

// When two slaves share an address, the first one added is found; the later one still gets
// broadcasts and ticks.
TSimSlave* TSimSlaveLine::Slave(uint8_t unit) const {
    for (const auto& s : FSlaves)
        if (s->Address() == unit)
            return s.get();
    return nullptr;
}

bool TSimSlaveLine::Answers(uint8_t unit, const std::vector<uint8_t>&) const {
    return unit != FBroadcast && Slave(unit) != nullptr;
}

std::optional<std::vector<uint8_t>> TSimSlaveLine::Request(uint8_t unit, const std::vector<uint8_t>& pdu) {
    if (unit == FBroadcast) {
        // The function code is the first byte, so an empty request has to be caught before pdu[0]
        // is read. Forms not in the list are dropped without a reply.
        if (!pdu.empty() && std::find(FFunctions.begin(), FFunctions.end(), pdu[0]) != FFunctions.end())
            for (const auto& s : FSlaves)
                ServeModbusPdu(*s, pdu, true);
        return std::nullopt;
    }
    TSimSlave* s = Slave(unit);
    if (!s)
        return std::nullopt;
    return ServeModbusPdu(*s, pdu);
}

void TSimSlaveLine::Tick() {
    ++FClockMs;
    for (const auto& s : FSlaves)
        s->Tick();
}

bool TSimSlaveLine::Moving() const {
    return std::any_of(FSlaves.begin(), FSlaves.end(), [](const auto& s) { return s->Moving(); });
}

std::string TSimSlaveLine::StateJson() const {
    std::string s = "{\"clock_ms\":" + std::to_string(FClockMs) + ",\"units\":[";
    for (size_t i = 0; i < FSlaves.size(); ++i)
        s += (i ? "," : "") + FSlaves[i]->StateJson();
    return s + "]}";
}

std::string TSimSlaveLine::Set(const std::vector<std::string>& words) {
    if (words.size() < 2 || words.size() > 3)
        return "set wants a signal, 0 or 1, and optionally a unit address";
    if (words[1] != "0" && words[1] != "1")
        return "the value of a signal is 0 or 1";
    std::vector<TSimSlave*> slaves;
    if (words.size() == 3) {
        int64_t unit = 0;
        TSimSlave* s = SimParseInt(words[2], 0, 255, unit) ? Slave(uint8_t(unit)) : nullptr;
        if (!s)
            return "no " + FNoun + " at address " + words[2];
        slaves.push_back(s);
    } else {
        for (const auto& s : FSlaves)
            slaves.push_back(s.get());
    }
    // The first error ends the loop; slaves set before it keep the new value.
    for (TSimSlave* s : slaves)
        if (std::string error = s->SetSignal(words[0], words[1] == "1"); !error.empty())
            return error;
    return {};
}
