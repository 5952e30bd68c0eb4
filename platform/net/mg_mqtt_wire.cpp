// MQTT packets: the reader checks every length against the packet before it is used, so a packet that parses
// can be walked without further checks; the builders measure first (null output) and then write.
#include "mg_mqtt.h"

#include <cstring>

namespace {

enum class PropKind { Byte, U16, U32, VarInt, String, Binary, Pair, Unknown };

// The id alone decides how a value is encoded. An unknown id therefore has no known length and
// cannot be skipped, which is why read_prop rejects it.
PropKind prop_kind(uint8_t id) {
    switch(id) {
    case 0x01:
    case 0x17:
    case 0x19:
    case 0x24:
    case 0x25:
    case 0x28:
    case 0x29:
    case 0x2A:
        return PropKind::Byte;
    case 0x13:
    case 0x21:
    case 0x22:
    case 0x23:
        return PropKind::U16;
    case 0x02:
    case 0x11:
    case 0x18:
    case 0x27:
        return PropKind::U32;
    case 0x0B:
        return PropKind::VarInt;
    case 0x03:
    case 0x08:
    case 0x12:
    case 0x15:
    case 0x1A:
    case 0x1C:
    case 0x1F:
        return PropKind::String;
    case 0x09:
    case 0x16:
        return PropKind::Binary;
    case 0x26:
        return PropKind::Pair;
    default:
        return PropKind::Unknown;
    }
}

// A variable byte integer at p (below end): its value and size, or 0 when it is incomplete or longer than 4.
size_t read_varint(const uint8_t* p, const uint8_t* end, uint32_t* value) {
    uint32_t v = 0;
    for(size_t i = 0; i < 4; i++) {
        if(p + i >= end) return 0;
        // Seven bits per byte, lowest group first: 0xC1 0x02 gives 0x41 + (2 << 7) = 321. Four
        // bytes reach at most 268435455.
        v |= uint32_t(p[i] & 0x7F) << (7 * i);
        if((p[i] & 0x80) == 0) {
            *value = v;
            return i + 1;
        }
    }
    return 0;
}

uint16_t get_u16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

// One property at p: fills `prop` (may be null) and returns its size, 0 when it is malformed or runs past end.
size_t read_prop(const uint8_t* p, const uint8_t* end, struct mg_mqtt_prop* prop) {
    if(p >= end) return 0;
    struct mg_mqtt_prop local;
    // Validation passes null and needs just the size, so the fields land in a throwaway copy.
    if(prop == nullptr) prop = &local;
    std::memset(prop, 0, sizeof(*prop));
    prop->id = p[0];
    const uint8_t* q = p + 1;
    size_t left = size_t(end - q);
    // Reads a two-byte length and that many bytes. It advances both `q` and `left`, so a Pair can
    // call it twice and the second string is checked against what the first one left.
    auto read_text = [&](struct mg_str* out) {
        if(left < 2) return false;
        size_t n = get_u16(q);
        if(left < 2 + n) return false;
        *out = mg_str_n(reinterpret_cast<const char*>(q + 2), n);
        q += 2 + n;
        left -= 2 + n;
        return true;
    };
    switch(prop_kind(prop->id)) {
    case PropKind::Byte:
        if(left < 1) return 0;
        prop->iv = q[0];
        q += 1;
        break;
    case PropKind::U16:
        if(left < 2) return 0;
        prop->iv = get_u16(q);
        q += 2;
        break;
    case PropKind::U32:
        if(left < 4) return 0;
        prop->iv = (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
        q += 4;
        break;
    case PropKind::VarInt: {
        size_t n = read_varint(q, end, &prop->iv);
        if(n == 0) return 0;
        q += n;
        break;
    }
    case PropKind::String:
    case PropKind::Binary:
        if(!read_text(&prop->val)) return 0;
        break;
    case PropKind::Pair:
        if(!read_text(&prop->key) || !read_text(&prop->val)) return 0;
        break;
    case PropKind::Unknown:
        return 0;
    }
    return size_t(q - p);
}

// The property block at p: its length prefix, then properties that fill it exactly.
bool read_props(const uint8_t* base, const uint8_t*& p, const uint8_t* end, struct mg_mqtt_message* m) {
    uint32_t length = 0;
    size_t n = read_varint(p, end, &length);
    // `n` is tested first: a nonzero `n` means the prefix lies before `end`, so the subtraction
    // cannot go negative and wrap.
    if(n == 0 || length > size_t(end - p - n)) return false;
    const uint8_t* start = p + n;
    const uint8_t* stop = start + length;
    // Each property is bounded by `stop`, not by the packet's end, so the walk either lands
    // exactly on `stop` or fails.
    for(const uint8_t* q = start; q < stop;) {
        size_t size = read_prop(q, stop, nullptr);
        if(size == 0) return false;
        q += size;
    }
    // Kept as an offset from the packet's start, which mg_mqtt_next_prop adds to `dgram.buf`.
    m->props_start = size_t(start - base);
    m->props_size = length;
    p = stop;
    return true;
}

// Counts when `out` is null.
class Writer {
  public:
    explicit Writer(uint8_t* out) : out_(out) {}
    void u8(uint8_t v) { put(&v, 1); }
    void u16(uint16_t v) {
        uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
        put(b, 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        put(b, 4);
    }
    void varint(uint32_t v) {
        // The body runs at least once, so 0 still produces its one required byte. 321 becomes 0xC1
        // 0x02.
        do {
            uint8_t b = uint8_t(v & 0x7F);
            v >>= 7;
            if(v != 0) b |= 0x80;
            u8(b);
        } while(v != 0);
    }
    void text(struct mg_str s) {
        // The length prefix has 16 bits, so longer text is cut to 65535 bytes; prefix and copied
        // bytes use the same `n` and stay in step.
        size_t n = s.len > 0xFFFF ? 0xFFFF : s.len;
        u16(uint16_t(n));
        put(s.buf, n);
    }
    // `n_` advances even when nothing is written, so a measuring pass and a writing pass over the
    // same calls end at the same size.
    void put(const void* data, size_t n) {
        if(out_ != nullptr && n > 0) std::memcpy(out_ + n_, data, n);
        n_ += n;
    }
    size_t size() const { return n_; }

  private:
    uint8_t* out_;
    // Both the byte count so far and the next write position.
    size_t n_ = 0;
};

void write_prop(Writer& w, const struct mg_mqtt_prop& prop) {
    w.u8(prop.id);
    switch(prop_kind(prop.id)) {
    case PropKind::Byte:
        w.u8(uint8_t(prop.iv));
        break;
    case PropKind::U16:
        w.u16(uint16_t(prop.iv));
        break;
    case PropKind::U32:
        w.u32(prop.iv);
        break;
    case PropKind::VarInt:
        w.varint(prop.iv);
        break;
    case PropKind::String:
    case PropKind::Binary:
        w.text(prop.val);
        break;
    case PropKind::Pair:
        w.text(prop.key);
        w.text(prop.val);
        break;
    case PropKind::Unknown:
        break;
    }
}

// The block's length goes before its contents, hence the measuring pass. Both loops must skip the
// same unknown ids or the prefix would disagree with the bytes that follow. With no properties a
// single 0 byte is written, which version 5 requires.
void write_props(Writer& w, const struct mg_mqtt_prop* props, size_t count) {
    Writer measure(nullptr);
    for(size_t i = 0; i < count; i++) {
        if(prop_kind(props[i].id) != PropKind::Unknown) write_prop(measure, props[i]);
    }
    w.varint(uint32_t(measure.size()));
    for(size_t i = 0; i < count; i++) {
        if(prop_kind(props[i].id) != PropKind::Unknown) write_prop(w, props[i]);
    }
}

bool is_v5(const struct mg_mqtt_opts* opts) {
    return opts->version == 5;
}

// The fixed header, then the body that `body` writes (called twice: to measure, then to write).
template <typename Body> size_t build(uint8_t* out, uint8_t first, Body body) {
    // The body's size has to be known first because the length field in front of it varies from
    // one to four bytes. A 200-byte body gets the length 0xC8 0x01, for 203 bytes in all. `body`
    // must not change anything between its two calls.
    Writer measure(nullptr);
    body(measure);
    Writer w(out);
    w.u8(first);
    w.varint(uint32_t(measure.size()));
    body(w);
    return w.size();
}

} // namespace

extern "C" {

// Returns 0 while the length field is still incomplete and SIZE_MAX when it is malformed.
// Otherwise it is the whole packet's size, which may exceed `len`: 0x30 0x05 gives 1 + 1 + 5 = 7
// with just two bytes received.
size_t mg_mqtt_packet_size(const uint8_t* buf, size_t len) {
    if(len < 2) return 0;
    uint32_t remaining = 0;
    size_t n = read_varint(buf + 1, buf + len, &remaining);
    if(n == 0) {
        // Four bytes with the continuation bit on the last is no length at all.
        return len >= 5 ? SIZE_MAX : 0;
    }
    return 1 + n + remaining;
}

// Nothing is copied: every string in `m` points into `buf` and is valid only as long as those
// bytes stay in place. `version` must be the one agreed for the connection, since version 5 adds
// reason codes and properties.
int mg_mqtt_parse(const uint8_t* buf, size_t len, uint8_t version, struct mg_mqtt_message* m) {
    // Fields a packet lacks stay zero; a zero `props_size` is how mg_mqtt_next_prop knows there
    // are no properties.
    std::memset(m, 0, sizeof(*m));
    size_t size = mg_mqtt_packet_size(buf, len);
    if(size == SIZE_MAX) return MQTT_MALFORMED;
    if(size == 0 || size > len) return MQTT_INCOMPLETE;
    uint32_t remaining = 0;
    // This read cannot fail, because mg_mqtt_packet_size has already decoded the same length.
    size_t header = 1 + read_varint(buf + 1, buf + len, &remaining);
    const uint8_t* p = buf + header;
    // The limit is this packet's end, not the buffer's, so the reads below cannot run into a
    // following packet.
    const uint8_t* end = buf + size;
    const bool v5 = version == 5;
    m->cmd = uint8_t(buf[0] >> 4);
    m->dgram = mg_str_n(reinterpret_cast<const char*>(buf), size);
    switch(m->cmd) {
    case MQTT_CMD_CONNACK:
        if(end - p < 2) return MQTT_MALFORMED;
        m->ack = p[1];
        p += 2;
        // A version 5 CONNACK that ends after its two fixed bytes is accepted as having no
        // properties.
        if(v5 && p < end && !read_props(buf, p, end, m)) return MQTT_MALFORMED;
        break;
    case MQTT_CMD_PUBACK:
    case MQTT_CMD_PUBREC:
    case MQTT_CMD_PUBREL:
    case MQTT_CMD_PUBCOMP:
        if(end - p < 2) return MQTT_MALFORMED;
        m->id = get_u16(p);
        p += 2;
        // Version 5 lets the reason code be left out, and the property block after it too. `ack`
        // then stays 0, which means success.
        if(v5 && p < end) {
            m->ack = *p++;
            if(p < end && !read_props(buf, p, end, m)) return MQTT_MALFORMED;
        }
        break;
    case MQTT_CMD_SUBACK:
    case MQTT_CMD_UNSUBACK:
        if(end - p < 2) return MQTT_MALFORMED;
        m->id = get_u16(p);
        p += 2;
        if(v5 && !read_props(buf, p, end, m)) return MQTT_MALFORMED;
        // Takes the last code in the list. mg_mqtt_build_subscribe asks for one topic per packet,
        // so its SUBACK holds one code; the complete list is also in `data`.
        if(p < end) m->ack = end[-1];
        break;
    case MQTT_CMD_PUBLISH: {
        // QoS is in bits 1 and 2: a first byte of 0x32 gives 1. The value 3 is reserved by MQTT
        // and rejected below.
        m->qos = uint8_t((buf[0] >> 1) & 3);
        if(m->qos == 3 || end - p < 2) return MQTT_MALFORMED;
        size_t n = get_u16(p);
        // The check above guarantees two bytes, so this subtraction cannot wrap before the cast to
        // size_t.
        if(size_t(end - p - 2) < n) return MQTT_MALFORMED;
        m->topic = mg_str_n(reinterpret_cast<const char*>(p + 2), n);
        p += 2 + n;
        // A QoS 0 message carries no id; reading one would swallow the first two bytes of what
        // follows the topic.
        if(m->qos > 0) {
            if(end - p < 2) return MQTT_MALFORMED;
            m->id = get_u16(p);
            p += 2;
        }
        if(v5 && !read_props(buf, p, end, m)) return MQTT_MALFORMED;
        break;
    }
    case MQTT_CMD_DISCONNECT:
    case MQTT_CMD_AUTH:
        if(v5 && p < end) {
            m->ack = *p++;
            if(p < end && !read_props(buf, p, end, m)) return MQTT_MALFORMED;
        }
        break;
    default:
        break; // packets a client never receives: handed up whole
    }
    // By now `p` has passed whatever the switch consumed, so this is the payload of a PUBLISH or
    // the code list of a SUBACK, and possibly empty.
    m->data = mg_str_n(reinterpret_cast<const char*>(p), size_t(end - p));
    return MQTT_OK;
}

// Start with `ofs` 0 and pass each result back in until it returns 0. A nonzero result means
// `prop` was filled, including for the last property, whose result equals `props_size`; the call
// after that returns 0. The packet bytes behind `m` must still be in place.
size_t mg_mqtt_next_prop(struct mg_mqtt_message* m, struct mg_mqtt_prop* prop, size_t ofs) {
    if(m->props_size == 0) return 0;
    const auto* base = reinterpret_cast<const uint8_t*>(m->dgram.buf);
    const uint8_t* start = base + m->props_start;
    const uint8_t* end = start + m->props_size;
    if(ofs >= m->props_size) return 0;
    size_t n = read_prop(start + ofs, end, prop);
    return n == 0 ? 0 : ofs + n;
}

size_t mg_mqtt_build_connect(uint8_t* out, const struct mg_mqtt_opts* opts) {
    return build(out, MQTT_CMD_CONNECT << 4, [opts](Writer& w) {
        // In a CONNECT, `topic`, `message`, `qos` and `retain` describe the will, and an empty
        // topic means there is none. A retained QoS 1 will with `clean` set gives flags 0x04 |
        // 0x08 | 0x20 | 0x02 = 0x2E.
        const bool has_will = opts->topic.len > 0;
        uint8_t flags = 0;
        if(opts->user.len > 0) flags |= 0x80;
        if(opts->pass.len > 0) flags |= 0x40;
        if(has_will) {
            flags |= 0x04 | uint8_t((opts->qos & 3) << 3);
            if(opts->retain) flags |= 0x20;
        }
        if(opts->clean) flags |= 0x02;
        w.text(mg_str("MQTT"));
        w.u8(is_v5(opts) ? 5 : 4);
        w.u8(flags);
        w.u16(opts->keepalive);
        if(is_v5(opts)) write_props(w, opts->props, opts->num_props);
        // MQTT fixes the order from here on: client id, will, user, password. The reader learns
        // which parts are present only from `flags`, so each condition must match the one that set
        // its bit.
        w.text(opts->client_id);
        if(has_will) {
            if(is_v5(opts)) write_props(w, opts->will_props, opts->num_will_props);
            w.text(opts->topic);
            w.text(opts->message);
        }
        if(opts->user.len > 0) w.text(opts->user);
        if(opts->pass.len > 0) w.text(opts->pass);
    });
}

size_t mg_mqtt_build_publish(uint8_t* out, const struct mg_mqtt_opts* opts, uint16_t id) {
    uint8_t first = uint8_t((MQTT_CMD_PUBLISH << 4) | ((opts->qos & 3) << 1) | (opts->retain ? 1 : 0));
    return build(out, first, [opts, id](Writer& w) {
        w.text(opts->topic);
        if((opts->qos & 3) > 0) w.u16(id);
        if(is_v5(opts)) write_props(w, opts->props, opts->num_props);
        // The message has no length prefix; it must come last because the packet's end marks its
        // end.
        w.put(opts->message.buf, opts->message.len);
    });
}

size_t mg_mqtt_build_subscribe(uint8_t* out, const struct mg_mqtt_opts* opts, uint16_t id) {
    // The low bits 0010 are mandatory for SUBSCRIBE, making the first byte 0x82.
    return build(out, uint8_t((MQTT_CMD_SUBSCRIBE << 4) | 2), [opts, id](Writer& w) {
        w.u16(id);
        if(is_v5(opts)) write_props(w, opts->props, opts->num_props);
        w.text(opts->topic);
        w.u8(uint8_t(opts->qos & 3));
    });
}

} // extern "C"
