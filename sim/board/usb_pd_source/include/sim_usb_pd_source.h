#pragma once

// A USB-C power source on the far end of the device's cable, talking to UCPD1. Plugged in, it shows its Rp level
// on one CC line and puts 5 V on VBUS; 150 ms later it offers its power objects (Source_Capabilities), again
// every 150 ms up to 50 times while no GoodCRC comes back. A Request for an object it has (a fixed voltage at no
// more than its current, or a PPS voltage in range) gets Accept, then 30 ms later the new voltage on VBUS and
// PS_RDY; anything else gets Reject. It answers every message with GoodCRC and retries its own twice when no
// GoodCRC comes within 5 ms. A hard reset from the device starts it over (caps after 200 ms; VBUS stays at 5 V
// for the model's sake). A PPS contract not renewed within 15 s ends in a hard reset from the source.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    SimPdSourceNormal = 0,
    SimPdSourceSilent = 1, /**< Rp and VBUS only: no message at all */
    SimPdSourceHardResets = 2, /**< every Request is answered with a hard reset */
} SimPdSourceBehaviour;

/** Power objects as the wire carries them. */
uint32_t sim_pd_source_fixed_pdo(uint32_t millivolts, uint32_t milliamps);
uint32_t sim_pd_source_pps_pdo(uint32_t min_mv, uint32_t max_mv, uint32_t milliamps);
uint32_t sim_pd_source_battery_pdo(uint32_t min_mv, uint32_t max_mv, uint32_t milliwatts);

/** Connects to UCPD1 unplugged, with 5 V/3 A and 9 V/2 A, Rp for 3.0 A, normal behaviour. */
void sim_pd_source_attach(void);
void sim_pd_source_set_pdos(const uint32_t* pdos, size_t count);
/** 1 default USB, 2 1.5 A, 3 3.0 A. */
void sim_pd_source_set_rp(uint8_t level);
void sim_pd_source_set_behaviour(SimPdSourceBehaviour behaviour);
/** Plugs the cable in (Rp on `line`, 1 or 2) or pulls it. */
void sim_pd_source_plug(bool plugged, uint8_t line);
bool sim_pd_source_plugged(void);

/** Told whenever VBUS changes (off on unplug); the board points it at the charger. */
typedef void (*SimPdSourceVbusHandler)(bool present, uint32_t millivolts, void* context);
void sim_pd_source_set_vbus_handler(SimPdSourceVbusHandler handler, void* context);
uint32_t sim_pd_source_vbus_mv(void);

/** What the device asked for: the request objects received, oldest first, since attach. */
size_t sim_pd_source_requests(uint32_t* rdos, size_t max);
uint32_t sim_pd_source_hard_resets_received(void);
uint32_t sim_pd_source_hard_resets_sent(void);
/** Messages whose header did not fit the rest of their bytes, or that came from a source. */
uint32_t sim_pd_source_bad_messages(void);
/** Messages that came while the source restarted after a hard reset, and went unanswered. */
uint32_t sim_pd_source_unheard_messages(void);
/** The device's Sink_Capabilities objects (count returned), after a Get_Sink_Cap it answered. */
size_t sim_pd_source_sink_caps(uint32_t* pdos, size_t max);
/** Sends Get_Sink_Cap now. */
void sim_pd_source_get_sink_caps(void);

#ifdef __cplusplus
}
#endif
