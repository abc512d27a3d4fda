// The simulated three-phase meter behind qvmodbussim, laid out as the sample power meter's model
// reads it (addresses as they go on the wire, values in tenths):
//   input registers 10, 110, 210   L1, L2, L3 voltage, 0.1 V, wandering around 230 V
//   input registers 20, 120, 220   L1, L2, L3 current, 0.1 A
//   input registers 30 and 31      energy, 0.1 kWh, 32 bits, high word first, counting up
//   coils and discrete inputs 40   over voltage, toggling now and then
//   coils and discrete inputs 41   phase loss, toggling now and then
//   holding register 50            demand period in minutes (15; the master may write it)
#pragma once
#include <cstdint>
#include <random>

struct _modbus_mapping_t;

class TMeterSim {
public:
    static constexpr int RegisterCount = 256; // every table; requests beyond it are refused
    static constexpr int VoltageAddress[3] = {10, 110, 210};
    static constexpr int CurrentAddress[3] = {20, 120, 220};
    static constexpr int EnergyAddress = 30;
    static constexpr int OverVoltageAddress = 40;
    static constexpr int PhaseLossAddress = 41;
    static constexpr int DemandPeriodAddress = 50;

    explicit TMeterSim(uint32_t seed);
    // Writes the present values into the tables.
    void Publish(_modbus_mapping_t& map) const;
    // One second passes.
    void Tick();
    // The first values, published before any client connects (the demand period only then).
    void PublishFirst(_modbus_mapping_t& map) const;

    uint16_t Voltage(int phase) const { return FVoltage[phase]; }
    uint16_t Current(int phase) const { return FCurrent[phase]; }
    uint32_t Energy() const { return FEnergy; }
    bool OverVoltage() const { return FOverVoltage; }
    bool PhaseLoss() const { return FPhaseLoss; }

private:
    int Step(int low, int high);

    std::mt19937 FRandom;
    uint16_t FVoltage[3] = {2300, 2302, 2297};
    uint16_t FCurrent[3] = {82, 95, 110};
    uint32_t FEnergy = 125000;
    bool FOverVoltage = false;
    bool FPhaseLoss = false;
    int FOverVoltageIn = 3; // seconds to the next toggle
    int FPhaseLossIn = 15;
};
