/* C API of the four-axis motion card, libktr4qcard.so.
   The library loads libktr4qcard_lib.so from its own folder on the first open and does every
   register access through it. Plain C: no exceptions, no traces; results are 16-bit codes
   (KTR4Q_OK = 1) or data, and the code of the last operation is kept for ktr4qcard_error().
   A function that returns data returns an error code in the same result on failure: tell the two
   apart with ktr4qcard_error(). The library keeps one process-wide state (last error, wait
   time-out, dispatch callback): callers serialise their calls. */
#ifndef KTR4QCARD_H
#define KTR4QCARD_H

#include "ktr4qcard_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result and error codes. */
#define KTR4Q_OK 1
#define KTR4Q_ERR_PORT 6      /* port outside 0..15 */
#define KTR4Q_ERR_TIMEOUT 7   /* wait time-out */
#define KTR4Q_ERR_AXIS 8      /* bad axis word or interpolation axes */
#define KTR4Q_ERR_RANGE 9     /* value out of range */
#define KTR4Q_ERR_OPEN 11     /* card failed to open / not open; axis error in a path */
#define KTR4Q_ERR_STOPPED 12  /* wait stopped by the dispatch callback */
#define KTR4Q_ERR_NOT_OPEN 13 /* card not open (checked functions) */

/* Axis word bits (ORed into the command register). */
#define KTR4Q_AXIS_X 0x100
#define KTR4Q_AXIS_Y 0x200
#define KTR4Q_AXIS_Z 0x400
#define KTR4Q_AXIS_U 0x800
#define KTR4Q_AXIS_ALL 0xF00

/* Ports of the register space. */
#define KTR4Q_PORT_COMMAND 0 /* write: command; read: RR0 */
#define KTR4Q_PORT_RR1 2     /* WR1 / RR1 of the selected axis */
#define KTR4Q_PORT_RR2 4
#define KTR4Q_PORT_RR3 6
#define KTR4Q_PORT_RR4 8  /* WR4 / RR4 (inputs of X low, Y high) */
#define KTR4Q_PORT_RR5 10 /* WR5 / RR5 (inputs of Z low, U high) */
#define KTR4Q_PORT_DATA_LOW 12
#define KTR4Q_PORT_DATA_HIGH 14

/* Length of the identification text of ktr4qcard_driver_id, without the terminating zero: the
   caller's buffer holds KTR4QCARD_DRIVER_ID_LENGTH + 1 bytes. */
#define KTR4QCARD_DRIVER_ID_LENGTH 46

/* Dispatch callback polled by the waits; answering KTR4Q_ERR_STOPPED (12) ends the running wait.
   The argument is stored with the callback and passed back unchanged. */
typedef uint16_t (*KTR4Q_DISPATCH_CALLBACK)(uintptr_t argument);

/* Point of the geometry functions. */
typedef struct KTR4Q_POINT {
    double x, y;
} KTR4Q_POINT;

/* Path point of ktr4qcard_con_imove2abs: the bulge belongs to the segment starting here (0 line,
   else tan(arc angle / 4), positive counter-clockwise). */
typedef struct KTR4Q_PATH_POINT {
    double x, y, bulge;
} KTR4Q_PATH_POINT;

/* Home search record (12 bytes, packed). */
#pragma pack(push, 1)
typedef struct KTR4Q_HOME_RECORD {
    uint16_t setting1Low;  /* data low for code 0x60 (default 0x5D00) */
    uint16_t setting1High; /* data high for code 0x60 (default 0x495F) */
    uint32_t pulses;       /* output pulse count (default 3,500) */
    uint16_t setting2;     /* data low for code 0x61 (default 50) */
    uint16_t speed;        /* drive speed during the search (default 2,000) */
} KTR4Q_HOME_RECORD;
#pragma pack(pop)

/* ---- Open, close, identification ---- */
uint16_t ktr4qcard_open(uint16_t card, KTR4Q_INT_CALLBACK callback);
uint16_t ktr4qcard_close(uint16_t card);
uint16_t ktr4qcard_close_all(void);
uint16_t ktr4qcard_check_valid_id(uint16_t card); /* 1 open, 11 not; last error unchanged */
uint16_t ktr4qcard_driver_id(char* buffer);       /* bit-inverted text + one 0; last error unchanged */
uint16_t ktr4qcard_error(void);

/* ---- Register access ---- */
uint16_t ktr4qcard_outw(uint16_t card, uint16_t port, uint16_t value); /* card not checked */
uint16_t ktr4qcard_inw(uint16_t card, uint16_t port);                  /* card not checked */
uint16_t ktr4qcard_command(uint16_t card, uint16_t axes, uint16_t code);
uint16_t ktr4qcard_set_axis(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_reset(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_wwr1(uint16_t card, uint16_t axes, uint16_t value);
uint16_t ktr4qcard_wwr2(uint16_t card, uint16_t axes, uint16_t value);
uint16_t ktr4qcard_wwr3(uint16_t card, uint16_t axes, uint16_t value);
uint16_t ktr4qcard_wwr4(uint16_t card, uint16_t axes, uint16_t value);
uint16_t ktr4qcard_wwr5(uint16_t card, uint16_t axes, uint16_t value);
uint16_t ktr4qcard_write_data(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_rr0(uint16_t card, uint16_t axes); /* card not checked */
uint16_t ktr4qcard_rr1(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_rr2(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_rr3(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_rr4(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_rr5(uint16_t card, uint16_t axes);

/* ---- Forwarders to the low-level library (see ktr4qcard_lib.h); OpenCard_N binds first, the
   others answer 0 (SetInterrupt_N -1, ValidString null) while it is not bound. ---- */
KTR4Q_HANDLE OpenCard_N(int card, KTR4Q_INT_CALLBACK callback, uint32_t reserved1, uint32_t reserved2,
                        uint32_t reserved3);
int CloseCard_N(int card);
int CloseCard_all(void);
uint16_t InW_N(int card, uint32_t port);
void OutW_N(int card, uint32_t port, uint32_t value);
int SetInterrupt_N(int card, KTR4Q_INT_CALLBACK callback);
const char* ValidString(void);
int GetAxes(void);
/* Why the low-level library found no card or refused a file; null while it is not bound. */
const char* GetLastDiagnostic(void);

/* ---- Axis settings: (card, axis word, value); 16-bit settings use the low 16 bits ---- */
uint16_t ktr4qcard_set_range(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_acac(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_acc(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_dec(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_startv(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_speed(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_pulse(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_decpoint(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_center(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_lpcounter(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_epcounter(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_compplus(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_compminus(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_accoffset(uint16_t card, uint16_t axes, int32_t value);
uint16_t ktr4qcard_set_dcac(uint16_t card, uint16_t axes, int32_t value);

/* ---- Readers: one axis (8 otherwise) ---- */
int32_t ktr4qcard_get_logicalposition(uint16_t card, uint16_t axis);
int32_t ktr4qcard_get_encoderposition(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_get_currentvelocity(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_get_currentacc(uint16_t card, uint16_t axes);

/* ---- Waits ---- */
uint16_t ktr4qcard_wait(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_wait_timeout(uint16_t card, uint16_t axes, uint32_t timeoutMs);
uint16_t ktr4qcard_nextwait(uint16_t card, uint16_t timeoutMs);
uint16_t ktr4qcard_bpwait(uint16_t card);
uint16_t ktr4qcard_set_timeout(uint32_t timeoutMs);
uint32_t ktr4qcard_get_timeout(void);
uint16_t ktr4qcard_set_msgdispatch(KTR4Q_DISPATCH_CALLBACK callback, uintptr_t argument);

/* ---- Drives ---- */
uint16_t ktr4qcard_pls_move(uint16_t card, uint16_t axes, int32_t pulses, uint16_t speed, uint16_t acc);
uint16_t ktr4qcard_pls_move_wait(uint16_t card, uint16_t axes, int32_t pulses, uint16_t speed, uint16_t acc);
uint16_t ktr4qcard_pos_move(uint16_t card, uint16_t axes, int32_t target, uint16_t speed, uint16_t acc);
uint16_t ktr4qcard_pos_move_wait(uint16_t card, uint16_t axes, int32_t target, uint16_t speed, uint16_t acc);
uint16_t ktr4qcard_cmove(uint16_t card, uint16_t axes, int16_t speed);
uint16_t ktr4qcard_pls_smove(uint16_t card, uint16_t axes, int32_t pulses, uint16_t speed, uint16_t acc,
                             uint16_t jerk, uint16_t dec, uint16_t decJerk);
uint16_t ktr4qcard_pls_smove_wait(uint16_t card, uint16_t axes, int32_t pulses, uint16_t speed, uint16_t acc,
                                  uint16_t jerk, uint16_t dec, uint16_t decJerk);
uint16_t ktr4qcard_pos_smove(uint16_t card, uint16_t axes, int32_t target, uint16_t speed, uint16_t acc,
                             uint16_t jerk, uint16_t dec, uint16_t decJerk);
uint16_t ktr4qcard_pos_smove_wait(uint16_t card, uint16_t axes, int32_t target, uint16_t speed, uint16_t acc,
                                  uint16_t jerk, uint16_t dec, uint16_t decJerk);
uint16_t ktr4qcard_smove_stop(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_stop(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_dstop(uint16_t card, uint16_t axes);

/* ---- Interpolation: assignment words already placed in their WR5 fields (word 0 bits 0-1,
   word 1 bits 2-3, word 2 bits 4-5; codes 0 X, 1 Y, 2 Z, 3 U). Coordinates are truncated towards
   zero; a coordinate that does not fit 32 bits answers 9 before anything is written. ---- */
uint16_t ktr4qcard_pls_imove2(uint16_t card, const uint16_t* assignment, const int32_t* pulses);
uint16_t ktr4qcard_pos_imove2(uint16_t card, const uint16_t* assignment, const double* targets);
uint16_t ktr4qcard_pls_imove3(uint16_t card, const uint16_t* assignment, const double* pulses);
uint16_t ktr4qcard_pos_imove3(uint16_t card, const uint16_t* assignment, const double* targets);
uint16_t ktr4qcard_pos_iarc(uint16_t card, const uint16_t* assignment, const double* centre,
                            const double* end, int16_t direction);
uint16_t ktr4qcard_pos_iarca(uint16_t card, const uint16_t* assignment, const double* centre, double angle);

/* ---- Home search ---- */
uint16_t ktr4qcard_homesearch_sw(uint16_t card, uint16_t axes, int16_t speed);
uint16_t ktr4qcard_homesearch(uint16_t card, uint16_t axes, const KTR4Q_HOME_RECORD* record);

/* ---- Status: RR0, card-wide ---- */
uint16_t ktr4qcard_is_drive(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_flag_error(uint16_t card, uint16_t axes);
uint16_t ktr4qcard_is_idrive(uint16_t card);
uint16_t ktr4qcard_flag_nextcommand(uint16_t card);
uint16_t ktr4qcard_is_zone(uint16_t card);
uint16_t ktr4qcard_is_bpstackcounter(uint16_t card);
uint16_t ktr4qcard_is_bpdrive(uint16_t card);

/* ---- Status of one axis, selected first (8 unless exactly one axis) ---- */
uint16_t ktr4qcard_flag_compp(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_flag_compm(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_flag_aacc(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_flag_cons(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_flag_dacc(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_flag_aacac(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_flag_acons(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_flag_dacac(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_is_stop(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_is_error(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_is_interrupt(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_get_interrupt(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_interrupt_pulse(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_interrupt_pulseGEcompm(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_interrupt_pulseLcompm(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_interrupt_pulseLcompp(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_interrupt_pulseGEcompp(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_interrupt_cend(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_interrupt_cstart(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_interrupt_enddrive(uint16_t card, uint16_t axis);

/* ---- Status of the last selected axis (select with ktr4qcard_set_axis) ---- */
uint16_t ktr4qcard_flag_in0(uint16_t card);
uint16_t ktr4qcard_flag_in1(uint16_t card);
uint16_t ktr4qcard_flag_in2(uint16_t card);
uint16_t ktr4qcard_flag_in3(uint16_t card);
uint16_t ktr4qcard_flag_limitplus(uint16_t card);
uint16_t ktr4qcard_flag_limitminus(uint16_t card);
uint16_t ktr4qcard_flag_servoalarm(uint16_t card);
uint16_t ktr4qcard_flag_emergency(uint16_t card);
uint16_t ktr4qcard_error_slimitplus(uint16_t card);
uint16_t ktr4qcard_error_slimitminus(uint16_t card);
uint16_t ktr4qcard_error_hlimitplus(uint16_t card);
uint16_t ktr4qcard_error_hlimitminus(uint16_t card);
uint16_t ktr4qcard_error_servoalarm(uint16_t card);
uint16_t ktr4qcard_error_emergency(uint16_t card);

/* ---- Input status of one axis (RR4/RR5 byte) ---- */
uint16_t ktr4qcard_input_status(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_inputstatus_in0(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_inputstatus_in1(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_inputstatus_in2(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_inputstatus_in3(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_inputstatus_exp(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_inputstatus_exm(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_inputstatus_inpos(uint16_t card, uint16_t axis);
uint16_t ktr4qcard_inputstatus_alarm(uint16_t card, uint16_t axis);

/* ---- Conversions (9 for an argument out of range; R 16,000..8,000,000) ---- */
uint32_t ktr4qcard_calc_scale(uint32_t range);
uint32_t ktr4qcard_calc_velocity(uint16_t speed, uint32_t range);
uint32_t ktr4qcard_calc_acceleration(uint16_t acc, uint32_t range);
uint32_t ktr4qcard_calc_acac(uint32_t jerk, uint32_t range); /* 9 also when the result exceeds 32 bits */
uint32_t ktr4qcard_rev_scale(uint16_t multiplier);
uint32_t ktr4qcard_rev_velocity(uint16_t pps, uint32_t range);
uint32_t ktr4qcard_rev_acceleration(uint16_t pps2, uint32_t range);
uint16_t ktr4qcard_rev_acac(uint16_t jerk, uint32_t range); /* 9 for jerk 0 or a result above 65,535 */

/* ---- Geometry (angles of util_math_polar in radians) ---- */
double util_math_dist(const KTR4Q_POINT* p1, const KTR4Q_POINT* p2);
double util_math_angle(const KTR4Q_POINT* p1, const KTR4Q_POINT* p2); /* degrees, -90 <= a < 270 */
void util_math_polar(const KTR4Q_POINT* p, double angle, double radius, KTR4Q_POINT* out);
/* 1, or 9 for points on one line (nothing written). */
uint16_t util_math_circle_3p(const KTR4Q_POINT* p1, const KTR4Q_POINT* p2, const KTR4Q_POINT* p3,
                             KTR4Q_POINT* centre, double* radius);

/* ---- Continuous interpolation along segments + 1 points; 1, 8, 9 (a segment that cannot be
   formed or does not fit the registers: nothing moves), 11 (axis error), 12 (stopped by the
   dispatch callback), 13 ---- */
uint16_t ktr4qcard_con_imove2abs(uint16_t card, const uint16_t* assignment, const KTR4Q_PATH_POINT* points,
                                 int16_t segments, double scale);

#ifdef __cplusplus
}
#endif

#endif
