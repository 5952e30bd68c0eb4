#pragma once

// MQTT 3.1.1 and 5 client: packets built into the connection's send buffer, and a protocol handler that takes
// whole packets out of the receive buffer. It answers what the broker sends on its own (PUBACK for QoS 1,
// PUBREC then PUBCOMP for QoS 2, PUBREL for the device's QoS 2 publishes), then raises MG_EV_MQTT_CMD for every
// packet, MG_EV_MQTT_OPEN for the CONNACK (ev_data: int* its reason code; a non-zero code closes the
// connection) and MG_EV_MQTT_MSG for a PUBLISH. A packet above MG_MQTT_MAX_PACKET is refused when its fixed
// header arrives, before its body is buffered.

#include "mg_net.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MG_MQTT_MAX_PACKET 65536u

enum {
    MQTT_CMD_CONNECT = 1,
    MQTT_CMD_CONNACK = 2,
    MQTT_CMD_PUBLISH = 3,
    MQTT_CMD_PUBACK = 4,
    MQTT_CMD_PUBREC = 5,
    MQTT_CMD_PUBREL = 6,
    MQTT_CMD_PUBCOMP = 7,
    MQTT_CMD_SUBSCRIBE = 8,
    MQTT_CMD_SUBACK = 9,
    MQTT_CMD_UNSUBSCRIBE = 10,
    MQTT_CMD_UNSUBACK = 11,
    MQTT_CMD_PINGREQ = 12,
    MQTT_CMD_PINGRESP = 13,
    MQTT_CMD_DISCONNECT = 14,
    MQTT_CMD_AUTH = 15,
};

// Property ids of MQTT 5 the system names.
enum {
    MQTT_PROP_MESSAGE_EXPIRY_INTERVAL = 0x02,
    MQTT_PROP_RESPONSE_TOPIC = 0x08,
    MQTT_PROP_CORRELATION_DATA = 0x09,
    MQTT_PROP_WILL_DELAY_INTERVAL = 0x18,
    MQTT_PROP_USER_PROPERTY = 0x26,
};

enum { MQTT_OK = 0, MQTT_INCOMPLETE = 1, MQTT_MALFORMED = 2 };

/** One property: `iv` for the integer kinds, `val` for strings and binary data, `key` and `val` for a pair. */
struct mg_mqtt_prop {
    uint8_t id;
    uint32_t iv;
    struct mg_str key;
    struct mg_str val;
};

struct mg_mqtt_opts {
    struct mg_str user;
    struct mg_str pass;
    struct mg_str client_id;
    struct mg_str topic; /**< PUBLISH and SUBSCRIBE topic; the will's topic in CONNECT */
    struct mg_str message; /**< PUBLISH payload; the will's message in CONNECT */
    uint8_t qos;
    uint8_t version; /**< 4 or 5; 0 means 4 */
    uint16_t keepalive; /**< seconds */
    bool retain;
    bool clean;
    const struct mg_mqtt_prop* props; /**< CONNECT, PUBLISH or SUBSCRIBE properties (MQTT 5) */
    size_t num_props;
    const struct mg_mqtt_prop* will_props; /**< the will's properties (MQTT 5) */
    size_t num_will_props;
};

/** A parsed packet; its texts point into `dgram`, the whole packet. */
struct mg_mqtt_message {
    struct mg_str topic;
    struct mg_str data; /**< PUBLISH payload; the rest of the packet after the properties for other commands */
    struct mg_str dgram;
    uint16_t id;
    uint8_t cmd;
    uint8_t qos;
    uint8_t ack; /**< CONNACK and acknowledgement reason code */
    size_t props_start; /**< offset of the first property in dgram */
    size_t props_size;
};

/** Reads one packet at the start of `buf`. MQTT_INCOMPLETE while it is not all there; MQTT_MALFORMED for a
 * packet that breaks the format (its properties included, so mg_mqtt_next_prop can trust them). */
int mg_mqtt_parse(const uint8_t* buf, size_t len, uint8_t version, struct mg_mqtt_message* m);
/** The size the fixed header at `buf` declares (header included), 0 while the header is incomplete, or
 * SIZE_MAX for a malformed length. */
size_t mg_mqtt_packet_size(const uint8_t* buf, size_t len);
/** The property at `ofs` (0 for the first) into `prop`; returns the offset of the next, or 0 at the end. */
size_t mg_mqtt_next_prop(struct mg_mqtt_message* m, struct mg_mqtt_prop* prop, size_t ofs);

/** Encodes a packet into `out` (null to measure); returns its size. The builders behind the calls below. */
size_t mg_mqtt_build_connect(uint8_t* out, const struct mg_mqtt_opts* opts);
size_t mg_mqtt_build_publish(uint8_t* out, const struct mg_mqtt_opts* opts, uint16_t id);
size_t mg_mqtt_build_subscribe(uint8_t* out, const struct mg_mqtt_opts* opts, uint16_t id);

/** Opens a connection to "mqtt://host:port" or "mqtts://host:port" with the MQTT handler, and queues CONNECT
 * when `opts` is given (sent once the connection, and TLS when set up, is ready). */
struct mg_connection* mg_mqtt_connect(struct mg_mgr* mgr, const char* url, const struct mg_mqtt_opts* opts,
                                      mg_event_handler_t fn, void* fn_data);
void mg_mqtt_login(struct mg_connection* c, const struct mg_mqtt_opts* opts);
/** Queues PUBLISH; returns its packet id (0 at QoS 0). */
uint16_t mg_mqtt_pub(struct mg_connection* c, const struct mg_mqtt_opts* opts);
void mg_mqtt_sub(struct mg_connection* c, const struct mg_mqtt_opts* opts);
void mg_mqtt_ping(struct mg_connection* c);
void mg_mqtt_pong(struct mg_connection* c);
void mg_mqtt_disconnect(struct mg_connection* c);

#ifdef __cplusplus
}
#endif
