/* A low-level library that lacks CloseCard_all and OpenCard_N. */
#include <stdint.h>

uint16_t InW_N(int card, uint32_t port) {
    (void)card;
    (void)port;
    return 0;
}

void OutW_N(int card, uint32_t port, uint32_t value) {
    (void)card;
    (void)port;
    (void)value;
}
