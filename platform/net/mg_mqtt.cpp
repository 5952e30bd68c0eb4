// The MQTT client's protocol handler and the calls that queue packets.
#include "mg_mqtt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The version, 4 or 5, is stored as the pointer value itself, so pfn_data must never be
// dereferenced or freed.
uint8_t version_of(const mg_connection* c) {
    return uint8_t(reinterpret_cast<uintptr_t>(c->pfn_data));
}

// One counter serves every connection. After 65535 it wraps to 1, because MQTT forbids packet id 0
// and mg_mqtt_pub returns 0 for "no id".
uint16_t next_packet_id() {
    static uint16_t id;
    if(++id == 0) id = 1;
    return id;
}

// Small packets go through a stack buffer; the rest through a heap block.
template <typename Build> void send_packet(mg_connection* c, Build build) {
    // The null pass only measures. `build` must give the same size both times, since the heap
    // block holds exactly this many bytes.
    size_t size = build(nullptr);
    uint8_t small[64];
    uint8_t* buf = size <= sizeof(small) ? small : static_cast<uint8_t*>(std::malloc(size));
    if(buf == nullptr) return;
    build(buf);
    mg_send(c, buf, size);
    if(buf != small) std::free(buf);
}

void send_ack(mg_connection* c, uint8_t cmd, uint16_t id) {
    // MQTT fixes the low four bits of PUBREL at 0010, so its first byte is 0x62; the other
    // acknowledgements carry zeros there.
    uint8_t flags = cmd == MQTT_CMD_PUBREL ? 2 : 0;
    uint8_t packet[4] = {uint8_t((cmd << 4) | flags), 2, uint8_t(id >> 8), uint8_t(id)};
    mg_send(c, packet, sizeof(packet));
}

void mqtt_handler(mg_connection* c, int ev, void*) {
    if(ev != MG_EV_READ) return;
    // One read may bring several packets or part of one, so this loops until the parser reports an
    // incomplete packet, which stays buffered for the next read.
    for(;;) {
        const auto* buf = c->recv.buf;
        size_t size = mg_mqtt_packet_size(buf, c->recv.len);
        // Tested before parsing, so an oversized packet is refused from its header alone instead
        // of being buffered. A size of 0 passes through here and comes back as MQTT_INCOMPLETE.
        if(size == SIZE_MAX || size > MG_MQTT_MAX_PACKET) {
            mg_error(c, "MQTT packet of %s", size == SIZE_MAX ? "a malformed length" : "too many bytes");
            return;
        }
        mg_mqtt_message m;
        int rc = mg_mqtt_parse(buf, c->recv.len, version_of(c), &m);
        if(rc == MQTT_INCOMPLETE) return;
        if(rc == MQTT_MALFORMED) {
            mg_error(c, "MQTT malformed packet");
            return;
        }
        switch(m.cmd) {
        case MQTT_CMD_PUBLISH:
            if(m.qos == 1) send_ack(c, MQTT_CMD_PUBACK, m.id);
            if(m.qos == 2) send_ack(c, MQTT_CMD_PUBREC, m.id);
            break;
        case MQTT_CMD_PUBREC:
            send_ack(c, MQTT_CMD_PUBREL, m.id);
            break;
        case MQTT_CMD_PUBREL:
            send_ack(c, MQTT_CMD_PUBCOMP, m.id);
            break;
        default:
            break;
        }
        // The strings in `m` point into the receive buffer, so handlers run before the packet is
        // deleted and must copy what they want to keep.
        mg_call(c, MG_EV_MQTT_CMD, &m);
        if(m.cmd == MQTT_CMD_CONNACK) {
            int code = m.ack;
            mg_call(c, MG_EV_MQTT_OPEN, &code);
            // A refused login ends the connection; the handlers have seen the code.
            if(code != 0) c->is_draining = 1;
        } else if(m.cmd == MQTT_CMD_PUBLISH) {
            mg_call(c, MG_EV_MQTT_MSG, &m);
        }
        if(c->is_closing) return;
        mg_iobuf_del(&c->recv, 0, size);
        // Once the connection is draining, packets behind this one are discarded unreported, such
        // as those following a refused CONNACK.
        if(c->is_draining) {
            mg_iobuf_del(&c->recv, 0, c->recv.len);
            return;
        }
    }
}

} // namespace

extern "C" {

// With null `opts` the version defaults to 4 and no CONNECT is queued; the caller then has to call
// mg_mqtt_login, which sets the version again.
struct mg_connection* mg_mqtt_connect(struct mg_mgr* mgr, const char* url, const struct mg_mqtt_opts* opts,
                                      mg_event_handler_t fn, void* fn_data) {
    mg_connection* c = mg_connect(mgr, url, fn, fn_data);
    if(c == nullptr) return nullptr;
    c->pfn = mqtt_handler;
    c->pfn_data = reinterpret_cast<void*>(uintptr_t(opts != nullptr && opts->version == 5 ? 5 : 4));
    if(opts != nullptr && !c->is_closing) mg_mqtt_login(c, opts);
    return c;
}

void mg_mqtt_login(struct mg_connection* c, const struct mg_mqtt_opts* opts) {
    c->pfn_data = reinterpret_cast<void*>(uintptr_t(opts->version == 5 ? 5 : 4));
    send_packet(c, [opts](uint8_t* out) { return mg_mqtt_build_connect(out, opts); });
}

// The returned id is what later acknowledgements carry in their `id` field; QoS 0 has none and
// returns 0.
uint16_t mg_mqtt_pub(struct mg_connection* c, const struct mg_mqtt_opts* opts) {
    uint16_t id = (opts->qos & 3) > 0 ? next_packet_id() : 0;
    send_packet(c, [opts, id](uint8_t* out) { return mg_mqtt_build_publish(out, opts, id); });
    return id;
}

void mg_mqtt_sub(struct mg_connection* c, const struct mg_mqtt_opts* opts) {
    uint16_t id = next_packet_id();
    send_packet(c, [opts, id](uint8_t* out) { return mg_mqtt_build_subscribe(out, opts, id); });
}

void mg_mqtt_ping(struct mg_connection* c) {
    const uint8_t packet[2] = {MQTT_CMD_PINGREQ << 4, 0};
    mg_send(c, packet, sizeof(packet));
}

void mg_mqtt_pong(struct mg_connection* c) {
    const uint8_t packet[2] = {MQTT_CMD_PINGRESP << 4, 0};
    mg_send(c, packet, sizeof(packet));
}

// This only queues the packet; it sets no closing or draining flag on the connection.
void mg_mqtt_disconnect(struct mg_connection* c) {
    const uint8_t packet[2] = {MQTT_CMD_DISCONNECT << 4, 0};
    mg_send(c, packet, sizeof(packet));
}

} // extern "C"
