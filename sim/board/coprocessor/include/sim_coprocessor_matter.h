#pragma once

// The co-processor's Matter stack on channel 8 and a smart-home controller on its far side. Every frame is 538
// bytes. It checks the firmware's Initialization (a declaration of 1 to 512 bytes, a terminated hardware version)
// and answers BackendReady and its switch; it follows the switch both ways, opens a commissioning window with its
// pairing codes, and reports commissioning and the fabric count as the controller commissions or removes it.
// Call from device context once attached.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_COPROCESSOR_MATTER_CHANNEL 8u
#define SIM_COPROCESSOR_MATTER_FRAME_SIZE 538u
#define SIM_COPROCESSOR_MATTER_MANUAL_CODE "34970112332"
#define SIM_COPROCESSOR_MATTER_QR_CODE "MT:Y.K9042C00KA0648G00"

/** Installs the channel's handler; the stack starts uncommissioned, its switch off. */
void sim_coprocessor_matter_attach(void);
/** True once an Initialization passed its checks. */
bool sim_coprocessor_matter_ready(void);
/** The declaration's length of the last Initialization, and its hardware version number and text. */
size_t sim_coprocessor_matter_declaration_length(void);
uint8_t sim_coprocessor_matter_hw_version(char* text, size_t size);
/** 1 Off, 2 On. */
uint8_t sim_coprocessor_matter_switch(void);
/** The last start-up mode the firmware set (0xFF: none). */
uint8_t sim_coprocessor_matter_startup_mode(void);
uint32_t sim_coprocessor_matter_fabrics(void);
/** Frames received of that type. */
uint32_t sim_coprocessor_matter_frames(uint8_t type);
/** Prints what the controller sees on standard error ("controller: ..."). */
void sim_coprocessor_matter_set_echo(bool echo);
/** While silent it answers and reports nothing. */
void sim_coprocessor_matter_set_silent(bool silent);
/** Without provisioning data its pairing codes answer fails. */
void sim_coprocessor_matter_set_provisioned(bool provisioned);

/* ---- the controller ---- */
/** Commissions with a code (manual or QR) while a window is open: Started, then Complete and one more fabric, or
 * Failed for another code. False when no window is open. */
bool sim_coprocessor_matter_commission(const char* code);
/** Turns the switch (commissioned only). */
bool sim_coprocessor_matter_set_switch(bool on);
/** Removes one fabric. */
bool sim_coprocessor_matter_remove(void);

/* ---- faults: one frame at once ---- */
typedef enum {
    SimMatterFaultSwitch3 = 1, /**< a switch state of 3 */
    SimMatterFaultStatus7, /**< a commissioning status of 7 */
    SimMatterFaultType9, /**< a frame of type 9 */
    SimMatterFaultShort, /**< a frame of 100 bytes */
} SimMatterFault;
bool sim_coprocessor_matter_inject(SimMatterFault fault);

#ifdef __cplusplus
}
#endif
