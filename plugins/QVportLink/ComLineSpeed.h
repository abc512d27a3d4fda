// Line speed of a tty in bits per second, any rate the driver takes (not only the Bxxx table).
// Kept apart: the kernel's termios2 header cannot share a unit with <termios.h>.
#pragma once
#include <cstdint>

// 0 on success, else the system's error number.
int SetComLineSpeed(int fd, uint32_t baudRate);
// The output speed the line has now; 0 when it cannot be read.
uint32_t ComLineSpeed(int fd);
