/* Types shared by the card library (libktr4qcard.so) and its low-level library (libktr4qcard_lib.so). */
#ifndef KTR4QCARD_TYPES_H
#define KTR4QCARD_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Device handle of an open card; null when there is none. */
typedef void* KTR4Q_HANDLE;

/* Interrupt-result record, filled for every interrupt and passed by pointer to the callback. */
typedef struct KTR4Q_INT_RESULT {
    uint32_t count;       /* interrupts since the interrupt was enabled */
    uint32_t lost;        /* interrupts that came and went between this one and the previous one */
    uint32_t stopped;     /* 0: the interrupt is running */
    uint32_t type;        /* KTR4Q_INT_TYPE_INTX */
    uint32_t lastMessage; /* message of a message-signalled interrupt; 0 for INTx */
} KTR4Q_INT_RESULT;

#define KTR4Q_INT_TYPE_INTX 0x01u
#define KTR4Q_INT_TYPE_MSI_MASK 0x30u

/* Interrupt callback: the card's device handle and the record. It runs on the card's interrupt
   thread, one call at a time per card. */
typedef void (*KTR4Q_INT_CALLBACK)(KTR4Q_HANDLE device, KTR4Q_INT_RESULT* result);

/* Status values of the interrupt functions. */
#define KTR4Q_STATUS_OK 0x0u
#define KTR4Q_STATUS_INVALID_HANDLE 0x2000001Bu
#define KTR4Q_STATUS_NO_INTERRUPT 0x20000020u
#define KTR4Q_STATUS_SAME_STATE 0x20000011u

#ifdef __cplusplus
}
#endif

#endif
