#include "ComLineSpeed.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace {
struct TSpeedCode {
    uint32_t Rate;
    tcflag_t Code;
};

// Standard rates keep their table code, so tools that only know the table read them back.
constexpr TSpeedCode SpeedCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t CodeOf(uint32_t rate) {
    for (const TSpeedCode& entry : SpeedCodes)
        if (entry.Rate == rate)
            return entry.Code;
    return BOTHER;
}
} // namespace

int SetComLineSpeed(int fd, uint32_t baudRate) {
    struct termios2 line;
    if (ioctl(fd, TCGETS2, &line) != 0)
        return errno;
    const tcflag_t code = CodeOf(baudRate);
    // No input code: the input speed follows the output (a split code upsets a later tcsetattr).
    line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= code;
    line.c_ispeed = baudRate;
    line.c_ospeed = baudRate;
    return ioctl(fd, TCSETS2, &line) == 0 ? 0 : errno;
}

uint32_t ComLineSpeed(int fd) {
    struct termios2 line;
    return ioctl(fd, TCGETS2, &line) == 0 ? line.c_ospeed : 0;
}
