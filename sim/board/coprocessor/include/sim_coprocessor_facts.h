#pragma once

// The facts the simulated co-processor reports about itself on channel 9: as soon as the firmware announces
// the channel, one 259-byte frame per fact (key and value, each NUL-terminated in 129 bytes, then a flag on the
// last fact). The list is a default one (firmware version, the two MAC addresses, the four security facts) or
// read from a file of "key=value" lines. Faults change how the next list is sent.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_COPROCESSOR_FACTS_CHANNEL 9u
#define SIM_COPROCESSOR_FACTS_FRAME_SIZE 259u
#define SIM_COPROCESSOR_FACTS_TEXT_SIZE 129u
/** The file in the state folder that replaces the default list. */
#define SIM_COPROCESSOR_FACTS_FILE "coprocessor_facts.txt"

typedef enum {
    SimCoprocessorFactsFaultNone = 0,
    SimCoprocessorFactsFaultShortFrame = 1, /**< a frame of 100 bytes goes ahead of the list */
    SimCoprocessorFactsFaultNoLast = 2, /**< no fact is marked last */
    SimCoprocessorFactsFaultKeyWithoutNul = 3, /**< a fact whose key fills its 129 bytes goes ahead of the list */
    SimCoprocessorFactsFaultsCount = 4,
} SimCoprocessorFactsFault;

/** Installs the channel's handler (after sim_coprocessor_attach) with the default list and no fault. */
void sim_coprocessor_facts_attach(void);
/** Replaces the list by the file's lines ("key=value"; blank lines and lines starting with '#' are skipped); a
 * missing file keeps the list. False, with `error` (may be null, `size` bytes) saying why, when the file exists
 * but cannot be read or a line has no '='. */
bool sim_coprocessor_facts_load(const char* path, char* error, size_t size);
void sim_coprocessor_facts_clear(void);
void sim_coprocessor_facts_add(const char* key, const char* value);
size_t sim_coprocessor_facts_count(void);
/** Copies fact `index` into the buffers (each at least 129 bytes); false past the end. */
bool sim_coprocessor_facts_get(size_t index, char* key, char* value);
/** Applies to every list sent from now on. */
void sim_coprocessor_facts_set_fault(SimCoprocessorFactsFault fault);
/** Sends the list now (device context); false while the firmware has not announced the channel. */
bool sim_coprocessor_facts_send(void);
/** Frames sent on the channel since the attach. */
uint32_t sim_coprocessor_facts_frames_sent(void);

#ifdef __cplusplus
}
#endif
