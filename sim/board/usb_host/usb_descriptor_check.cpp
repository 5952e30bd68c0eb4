/*
 * Checks raw descriptors for structure: header bytes, stated lengths against the size received,
 * and stated counts against what a walk finds. Each check stops at its first problem and returns
 * it as text, which the enumeration code records. The checks share no state. The walking ones step
 * by each descriptor's own length byte or word, so that length is tested before it is used to
 * advance.
 */
#include "sim_usb_host.h"

namespace {

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

} // namespace

std::string sim_usb_check_device(const std::vector<uint8_t>& d) {
    if(d.size() != 18 || d[0] != 18 || d[1] != UsbDescTypeDevice) return "device descriptor: length or type";
    if(d[7] != 8 && d[7] != 16 && d[7] != 32 && d[7] != 64) return "device descriptor: endpoint 0 size";
    if(d[17] == 0) return "device descriptor: no configuration";
    return {};
}

// `type` lets the same walk serve the configuration and its other-speed twin, which differ in the
// type byte of the header.
std::string sim_usb_check_configuration(const std::vector<uint8_t>& d, uint8_t type) {
    if(d.size() < 9 || d[0] != 9 || d[1] != type) return "configuration: header";
    if(get16(&d[2]) != d.size()) return "configuration: total length";
    unsigned interfaces = 0, endpoints_expected = 0, endpoints_seen = 0;
    uint8_t last_interface = 0xFF;
    for(size_t at = 9; at < d.size();) {
        uint8_t length = d[at];
        // A length below 2 could not hold the type byte read next, and a length of 0 would keep
        // the walk in place for good.
        if(length < 2 || at + length > d.size()) return "configuration: descriptor overruns at " + std::to_string(at);
        uint8_t kind = d[at + 1];
        if(kind == UsbDescTypeInterface) {
            if(length != 9) return "configuration: interface length";
            // An interface's endpoints follow it, so their count is settled at the next interface,
            // and for the last one after the loop.
            if(endpoints_seen != endpoints_expected) return "configuration: endpoint count";
            // Adjacent alternates count once: interfaces 0, 1 and 1 again (alternate 1) give 2,
            // which must equal byte 4 of the header.
            if(d[at + 2] != last_interface) interfaces++;
            last_interface = d[at + 2];
            endpoints_expected = d[at + 4];
            endpoints_seen = 0;
        } else if(kind == UsbDescTypeEndpoint) {
            if(length != 7) return "configuration: endpoint length";
            endpoints_seen++;
            uint16_t mps = get16(&d[at + 4]) & 0x7FF;
            if((d[at + 3] & 3) == UsbXferBulk && mps != 64 && mps != 512) return "configuration: bulk size";
        } else if(kind == UsbDescTypeInterfaceAssociation) {
            if(length != 8) return "configuration: association length";
        }
        at += length;
    }
    if(endpoints_seen != endpoints_expected) return "configuration: endpoint count";
    if(interfaces != d[4]) return "configuration: interface count";
    return {};
}

std::string sim_usb_check_bos(const std::vector<uint8_t>& d) {
    if(d.size() < 5 || d[0] != 5 || d[1] != UsbDescTypeBos) return "BOS: header";
    if(get16(&d[2]) != d.size()) return "BOS: total length";
    unsigned capabilities = 0;
    for(size_t at = 5; at < d.size(); capabilities++) {
        // The minimum of 3 bytes keeps the type byte in range and the walk moving.
        if(d[at] < 3 || at + d[at] > d.size() || d[at + 1] != UsbDescTypeDeviceCapability) return "BOS: capability";
        at += d[at];
    }
    if(capabilities != d[4]) return "BOS: capability count";
    return {};
}

std::string sim_usb_check_string(const std::vector<uint8_t>& d) {
    if(d.size() < 2 || d[0] != d.size() || d[1] != UsbDescTypeString || (d.size() & 1) != 0) return "string: header";
    return {};
}

// Set header, then nested subsets whose lengths must add up.
std::string sim_usb_check_ms_os_20(const std::vector<uint8_t>& d) {
    if(d.size() < 10 || get16(&d[0]) != 10 || get16(&d[2]) != 0 || get16(&d[8]) != d.size())
        return "Microsoft OS 2.0: set header";
    size_t at = 10;
    while(at < d.size()) {
        if(at + 4 > d.size()) return "Microsoft OS 2.0: truncated";
        uint16_t length = get16(&d[at]);
        uint16_t type = get16(&d[at + 2]);
        if(length < 4 || at + length > d.size()) return "Microsoft OS 2.0: descriptor length";
        if(type == 1 || type == 2) {
            // subset headers: their total covers what follows
            if(at + get16(&d[at + 6]) > d.size()) return "Microsoft OS 2.0: subset length";
        }
        // Steps by the subset header's own length, not its total, so nested descriptors are walked
        // in the same flat loop.
        at += length;
    }
    return {};
}
