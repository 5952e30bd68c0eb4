#pragma once

// Block A of the simulated chip's SAI1 as a master transmitter. The set-up is taken only while the block is
// disabled. Once enabled with DMA requests on, the block takes one 16-bit sample per frame from the DMA request
// SAI1 A at the frame rate (kernel clock / (master clock divider x 256)) and, in mono, sends it in both slots.
// Every playback (enable to disable) is written as a 16-bit mono WAV file at the real frame rate (rounded to whole
// hertz in the header) into the output folder: "audio_0001.wav", "audio_0002.wav", ...

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    bool master_transmitter;
    uint32_t protocol; /**< 0: free */
    uint32_t data_bits; /**< 8, 10, 16, 20, 24, 32 */
    uint32_t frame_length; /**< bit clocks per frame */
    uint32_t fs_active_length; /**< bit clocks the frame sync is active */
    bool fs_channel; /**< frame sync marks the channel (start of frame and channel side) */
    bool fs_before_first_bit; /**< asserted one bit before the first data bit */
    uint32_t slot_count;
    uint32_t slot_mask; /**< bit n: slot n enabled */
    uint32_t slot_bits; /**< 0: as the data */
    bool mono;
    bool falling_edge; /**< data changes on the falling clock edge */
    uint32_t mckdiv; /**< 0..63; 0 divides by one */
} SimSaiConfig;

void sim_sai_set_config(const SimSaiConfig* config);
void sim_sai_get_config(SimSaiConfig* config);
uint32_t sim_sai_refused_config_writes(void);

/** Block enable; it reads back at once unless held. */
void sim_sai_set_enabled(bool on);
bool sim_sai_get_enabled(void);
/** Tests: the enable bit keeps its current state whatever is written. */
void sim_sai_hold_enable(bool hold);
void sim_sai_set_dma_enabled(bool on);
bool sim_sai_get_dma_enabled(void);

/** Frame rate in millihertz from the kernel clock and the divider. */
uint64_t sim_sai_frame_rate_mhz(void);
/** Frames for which the DMA had no sample (underrun); silence was sent. */
uint64_t sim_sai_underruns(void);
/** Frames sent since power-on. */
uint64_t sim_sai_frames(void);

/** Folder for the WAV files (null: none written). The simulator points it at the state folder. */
void sim_sai_set_output_dir(const char* dir);
/** Path of the last playback's file ("" before any). */
const char* sim_sai_last_file(void);

void sim_sai_power_on(void);

#ifdef __cplusplus
}
#endif
