/* Low-level access library of the four-axis motion card, libktr4qcard_lib.so.
   It finds the boards (PCI hardware or the software model, chosen by the [Card] section of
   config.ini), opens them by card number (the number the board reports), reads and writes their
   registers and hooks a callback to a card's interrupt. The card library loads it at run time;
   programs use the card library, not this one. */
#ifndef KTR4QCARD_LIB_H
#define KTR4QCARD_LIB_H

#include "ktr4qcard_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Card numbers 0-15; any other number counts as not open everywhere. */
#define KTR4Q_MAX_CARDS 16
/* Length of the diagnostic text, without its terminating zero. */
#define KTR4Q_DIAGNOSTIC_LENGTH 255

/* Opens the card that reports the number card and hooks callback (or none) to its interrupt; the
   three further values are not used. An open card gives its handle again without a new scan.
   Returns the device handle, or null. */
KTR4Q_HANDLE OpenCard_N(int card, KTR4Q_INT_CALLBACK callback, uint32_t reserved1, uint32_t reserved2,
                        uint32_t reserved3);
/* 1, or 0 when the card was not open. Waits for a running interrupt callback to end. */
int CloseCard_N(int card);
/* Closes cards 0 to 15: 1 when at least one was open, else 0. */
int CloseCard_all(void);
/* The card's handle, null when not open. */
KTR4Q_HANDLE GetCardHandle(int card);

/* 16-bit register access at a byte offset of the register space (ports 0-15, the board number at
   16). Offsets are taken modulo 65,536; an access outside the space, misaligned, or to a card
   that is not open reads 0 and writes nothing. */
uint16_t InW_N(int card, uint32_t port);
void OutW_N(int card, uint32_t port, uint32_t value);

/* Access of the control space, same rules. */
uint16_t _control_InW_N(int card, uint32_t offset);
void _control_OutW_N(int card, uint32_t offset, uint32_t value);
uint8_t _control_InB_N(int card, uint32_t offset);
void _control_OutB_N(int card, uint32_t offset, uint32_t value);
uint32_t _control_InDW_N(int card, uint32_t offset);
void _control_OutDW_N(int card, uint32_t offset, uint32_t value);

/* Sets (callback) or removes (null) the card's interrupt callback. Returns the card number, or -1
   when the card is not open or its interrupt cannot be enabled (the callback stays stored). A
   callback that is running when this returns has ended; none of the old one starts afterwards. */
int _hookIRQ(int card, KTR4Q_INT_CALLBACK callback);

/* The model text "KTR-4Q". */
const char* ValidString(void);
/* 4, the number of axes per card. */
int GetAxes(void);

/* The last diagnostic (why no card was found, a refused file, ...), at most
   KTR4Q_DIAGNOSTIC_LENGTH characters; empty when there was none. The text stays valid on the
   calling thread until its next call. */
const char* GetLastDiagnostic(void);

#ifdef __cplusplus
}
#endif

#endif
