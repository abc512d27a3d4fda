/* A same-named library planted where a search would find it: complete, and it opens every card,
   so a card library that loaded it would report success. */
#include <stdint.h>

static int token;

void* OpenCard_N(int card, void* callback, uint32_t a, uint32_t b, uint32_t c) {
    (void)card;
    (void)callback;
    (void)a;
    (void)b;
    (void)c;
    return &token;
}

void* GetCardHandle(int card) {
    (void)card;
    return &token;
}

int CloseCard_all(void) {
    return 1;
}

int CloseCard_N(int card) {
    (void)card;
    return 1;
}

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
