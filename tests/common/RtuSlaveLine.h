// The serial side of the libmodbus test slaves: RTU slave 1 at 115200 8N1 on a device, announced
// with "ready 0" once open.
#pragma once
#include <cstdio>

#include <modbus.h>

inline modbus_t* OpenRtuSlaveLine(const char* device) {
    modbus_t* ctx = modbus_new_rtu(device, 115200, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0)
        return nullptr;
    std::printf("ready 0\n");
    std::fflush(stdout);
    return ctx;
}
