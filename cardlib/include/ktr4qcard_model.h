/* Test interface of the software card model, exported by libktr4qcard_lib.so beside the card's
   own exports. It works while the library's back end is the model ([Card] Backend=model in
   config.ini); otherwise every function answers -1 (or 0 for counts).
   Boards are addressed by their index in bus order (0 = first), axes by 0 X, 1 Y, 2 Z, 3 U.
   Reach the functions with dlopen() of the same full path the card library uses (the program
   folder's libktr4qcard_lib.so): that gives the instance the card library has loaded. The static
   library ktr4qmodelclient (TCardModelClient) does this for C++ callers. */
#ifndef KTR4QCARD_MODEL_H
#define KTR4QCARD_MODEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Signals of ktr4qmodel_set_signal. 0-7 are the bits of the axis's input status byte. */
#define KTR4QMODEL_IN0 0
#define KTR4QMODEL_IN1 1 /* the home input of the hardware home search */
#define KTR4QMODEL_IN2 2
#define KTR4QMODEL_IN3 3
#define KTR4QMODEL_JOG_PLUS 4
#define KTR4QMODEL_JOG_MINUS 5
#define KTR4QMODEL_INPOS 6
#define KTR4QMODEL_ALARM 7
#define KTR4QMODEL_LIMIT_PLUS 8
#define KTR4QMODEL_LIMIT_MINUS 9

/* Kinds of logged accesses. */
#define KTR4QMODEL_LOG_READ 0
#define KTR4QMODEL_LOG_WRITE 1
#define KTR4QMODEL_LOG_OPEN 2  /* the board was opened (offset, value 0) */
#define KTR4QMODEL_LOG_CLOSE 3 /* the board was closed */

typedef struct KTR4QMODEL_ACCESS {
    uint64_t timeUs; /* model time */
    uint16_t board;  /* index in bus order */
    uint8_t kind;    /* KTR4QMODEL_LOG_* */
    uint8_t space;   /* 1 registers, 0 control */
    uint8_t width;   /* bytes: 1, 2 or 4 */
    uint32_t offset; /* byte offset */
    uint32_t value;  /* written, or read back */
} KTR4QMODEL_ACCESS;

/* The true state of one axis. Speeds in pulses per second, accelerations in pulses/s^2. */
typedef struct KTR4QMODEL_AXIS {
    int32_t logical, encoder;
    double speed;        /* along the axis's drive; for an interpolation the axis's share */
    double acceleration; /* signed: negative while decelerating */
    uint8_t driving;     /* the axis's RR0 drive bit */
    uint8_t interpolating;
    uint16_t rr1, rr2;
    uint16_t rr3; /* latched interrupt causes (not cleared by this read) */
    uint16_t wr1, wr2, wr3;
    uint32_t range;
    uint16_t jerk, acc, dec, startSpeed, driveSpeed, decJerk;
    int32_t pulses, decPoint, centre, compPlus, compMinus, accOffset;
} KTR4QMODEL_AXIS;

/* Boards: count, and each one's number in bus order. */
int ktr4qmodel_board_count(void);
int ktr4qmodel_board_number(int board);
/* Replaces the boards (numbers 0-15, interrupts 0/1 per board, null = all have one); -1 while a
   card is open or for bad values. */
int ktr4qmodel_set_boards(int count, const uint16_t* numbers, const uint8_t* interrupts);
/* Every board to power-on values, all signals off, slips 0, the log emptied and off, the steady
   clock. Open cards stay open. */
int ktr4qmodel_reset(void);

/* Clock: 1 = manual (time stands until ktr4qmodel_advance), 0 = the steady clock (default). The
   model time goes on from where it stands when switching. */
int ktr4qmodel_set_manual_clock(int manual);
int ktr4qmodel_advance(uint64_t microseconds);
uint64_t ktr4qmodel_time(void); /* microseconds */

/* Inputs of an axis (KTR4QMODEL_IN0 ... KTR4QMODEL_LIMIT_MINUS), the card's emergency stop, and
   an encoder slip: the encoder counts (1 - fraction) of every logical pulse (0 <= fraction <= 1). */
int ktr4qmodel_set_signal(int board, int axis, int signal, int on);
int ktr4qmodel_set_emergency(int board, int on);
int ktr4qmodel_set_slip(int board, int axis, double fraction);

int ktr4qmodel_axis_state(int board, int axis, KTR4QMODEL_AXIS* state);
/* Interrupt events the board has raised since the last reset. */
uint32_t ktr4qmodel_interrupt_events(int board);

/* The access log (off by default; at most 1,000,000 entries, later ones are counted as dropped). */
int ktr4qmodel_log_enable(int on);
int ktr4qmodel_log_clear(void);
uint32_t ktr4qmodel_log_count(void);
uint32_t ktr4qmodel_log_dropped(void);
int ktr4qmodel_log_entry(uint32_t index, KTR4QMODEL_ACCESS* entry);

#ifdef __cplusplus
}
#endif

#endif
