// The request block a child plug-in hands the Modbus master inside its SendData record.
#pragma once
#include <cstdint>

struct TMbmRequest {
    uint8_t SlaveAddr = 0;         // slave address; the unit identifier in Modbus TCP
    uint8_t Function = 0;          // 1-6, 15, 16, or the same codes with bit 7 set
    uint16_t RegAddr = 0;          // first coil or register (host order, sent big-endian)
    uint16_t Quantity = 0;         // coils or registers (host order, sent big-endian)
    uint8_t Reserved = 0;          // flags: MbmSecretData; the other bits are not read
    uint8_t DataCount = 0;         // bytes behind Data
    const uint8_t* Data = nullptr; // values to write (functions 5, 6, 15, 16)
    uint8_t WaitAnswer = 0;        // 1: wait for and check the reply; else return after transmitting
};

// The data bytes the request writes are secret (an access code): dumps of its frames show them
// masked, and of its reply whatever echoes them.
inline constexpr uint8_t MbmSecretData = 0x01;

// The generic SendData record: three words the master does not read, then the request block.
struct TMbmSendRecord {
    int32_t Word[3] = {0, 0, 0};
    TMbmRequest* Request = nullptr;
};
