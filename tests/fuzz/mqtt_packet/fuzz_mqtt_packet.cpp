// MQTT packets come from the broker: lengths, topics and properties are all untrusted. Every packet read must
// lie inside the input with its parts inside it, its properties must walk to their end, and a PUBLISH built
// again from what was read must read back the same.

#include <mg_mqtt.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool inside(struct mg_str part, struct mg_str whole) {
    if(part.len == 0) return true;
    return part.buf >= whole.buf && part.buf + part.len <= whole.buf + whole.len;
}

void check_packet(mg_mqtt_message& m, const uint8_t* start, size_t left, uint8_t version) {
    if(m.dgram.buf != reinterpret_cast<const char*>(start) || m.dgram.len > left) abort();
    if(!inside(m.topic, m.dgram) || !inside(m.data, m.dgram)) abort();
    if(m.props_start + m.props_size > m.dgram.len) abort();
    mg_mqtt_prop prop;
    size_t walked = 0;
    for(size_t ofs = mg_mqtt_next_prop(&m, &prop, 0); ofs != 0; ofs = mg_mqtt_next_prop(&m, &prop, ofs)) {
        if(ofs <= walked || ofs > m.props_size) abort();
        walked = ofs;
        if(!inside(prop.val, m.dgram) || !inside(prop.key, m.dgram)) abort();
    }
    if(walked != m.props_size) abort(); // a block that parsed walks to its end
    if(m.cmd != MQTT_CMD_PUBLISH) return;
    mg_mqtt_opts opts = {};
    opts.topic = m.topic;
    opts.message = m.data;
    opts.qos = m.qos;
    opts.version = version;
    std::vector<uint8_t> again(mg_mqtt_build_publish(nullptr, &opts, m.id));
    mg_mqtt_build_publish(again.data(), &opts, m.id);
    mg_mqtt_message back;
    if(mg_mqtt_parse(again.data(), again.size(), version, &back) != MQTT_OK) abort();
    if(back.topic.len != m.topic.len || back.data.len != m.data.len || back.qos != m.qos ||
       (m.qos > 0 && back.id != m.id)) {
        abort();
    }
    if(m.topic.len > 0 && std::memcmp(back.topic.buf, m.topic.buf, m.topic.len) != 0) abort();
    if(m.data.len > 0 && std::memcmp(back.data.buf, m.data.buf, m.data.len) != 0) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for(uint8_t version : {uint8_t(4), uint8_t(5)}) {
        size_t at = 0;
        while(at < size) {
            mg_mqtt_message m;
            const int rc = mg_mqtt_parse(data + at, size - at, version, &m);
            if(rc != MQTT_OK) break;
            check_packet(m, data + at, size - at, version);
            if(m.dgram.len == 0) abort();
            at += m.dgram.len;
        }
    }
    return 0;
}
