/*
 * Moves a simulated meter on by one second per Tick and copies its state into Modbus tables on
 * Publish. Tick touches only private members, so clients see new values after the next Publish.
 * PublishFirst belongs at the start: repeating it would overwrite a demand period written by a
 * master.
 */
#include "ClsMeterSim.h"

#include <algorithm>
#include <modbus.h>

namespace {
constexpr int VoltageCentre = 2300; // 230.0 V
constexpr int CurrentCentre[3] = {82, 95, 110};
} // namespace

TMeterSim::TMeterSim(uint32_t seed) : FRandom(seed) {}

int TMeterSim::Step(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(FRandom);
}

void TMeterSim::Tick() {
    for (int p = 0; p < 3; ++p) {
        // A random walk pulled back to its centre, so it wanders and never drifts off.
        const int v = FVoltage[p];
        // At 2380 the pull is 80 / 8 = 10, so the next value lies from 2358 to 2382. Clamping
        // before the cast keeps it within 16 bits.
        FVoltage[p] = uint16_t(std::clamp(v + Step(-12, 12) - (v - VoltageCentre) / 8, 2150, 2450));
        const int i = FCurrent[p];
        FCurrent[p] = uint16_t(std::clamp(i + Step(-6, 6) - (i - CurrentCentre[p]) / 6, 5, 400));
    }
    // Energy of one second at the present load, at least one count.
    const uint32_t load = uint32_t(FCurrent[0] + FCurrent[1] + FCurrent[2]);
    // The starting load of 287 adds 7.
    FEnergy += std::max<uint32_t>(1, load / 40);
    if (--FOverVoltageIn <= 0) {
        FOverVoltage = !FOverVoltage;
        FOverVoltageIn = Step(4, 9);
    }
    if (--FPhaseLossIn <= 0) {
        FPhaseLoss = !FPhaseLoss;
        FPhaseLossIn = Step(10, 25);
    }
}

void TMeterSim::Publish(_modbus_mapping_t& map) const {
    for (int p = 0; p < 3; ++p) {
        map.tab_input_registers[VoltageAddress[p]] = FVoltage[p];
        map.tab_input_registers[CurrentAddress[p]] = FCurrent[p];
    }
    // 125000 is sent as 1 and 59464.
    map.tab_input_registers[EnergyAddress] = uint16_t(FEnergy >> 16);
    map.tab_input_registers[EnergyAddress + 1] = uint16_t(FEnergy & 0xFFFF);
    map.tab_bits[OverVoltageAddress] = map.tab_input_bits[OverVoltageAddress] = FOverVoltage ? 1 : 0;
    map.tab_bits[PhaseLossAddress] = map.tab_input_bits[PhaseLossAddress] = FPhaseLoss ? 1 : 0;
}

void TMeterSim::PublishFirst(_modbus_mapping_t& map) const {
    Publish(map);
    map.tab_registers[DemandPeriodAddress] = 15;
}
