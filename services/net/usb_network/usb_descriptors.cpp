// The device's USB identity: device, qualifier, configuration (both speeds), BOS with the WebUSB and Microsoft
// OS 2.0 platform capabilities, the Microsoft OS 2.0 set, the WebUSB landing page and the strings.

#include "usb_network_i.h"

#include <teko_hal_version.h>
#include <usb_device.h>

#include <cstring>

// USB sends 16-bit fields low byte first: 1514 is 0x05EA, so LO gives 0xEA and HI gives 0x05.
#define LO(x) uint8_t((x)&0xFF)
#define HI(x) uint8_t(((x) >> 8) & 0xFF)

namespace {

// Release 2.10 matters: it is what lets a host ask for the BOS descriptor, and through it find
// WebUSB and the Microsoft set. The association class triple tells the host to group interfaces by
// the association descriptor instead of binding a driver to each one.
const uint8_t kDevice[18] = {
    18,
    UsbDescTypeDevice,
    0x10,
    0x02, // USB 2.10
    0xEF,
    0x02,
    0x01, // interface association
    64,
    LO(USB_NETWORK_VENDOR_ID),
    HI(USB_NETWORK_VENDOR_ID),
    LO(USB_NETWORK_PRODUCT_ID),
    HI(USB_NETWORK_PRODUCT_ID),
    0x01,
    0x01, // release 1.01
    UsbStrManufacturer,
    UsbStrProduct,
    UsbStrSerial,
    1,
};

// Describes the device at the speed it is not running at; version, class, control packet size and
// configuration count repeat those in kDevice and must change with them.
const uint8_t kQualifier[10] = {10, UsbDescTypeQualifier, 0x10, 0x02, 0xEF, 0x02, 0x01, 64, 1, 0};

// Only the bulk packet size differs between the speeds. The total length is written as one byte
// with a zero above it, so it must stay below 256; the parts now add up to 94. The data interface
// has two settings: alternate 0 has no endpoints and carries nothing, and the host selects
// alternate 1 to open the bulk pair. The segment size of 1514 has to agree with the interface's
// MTU of 1500 plus the 14-byte Ethernet header.
#define USB_NETWORK_CONFIG(bulk)                                                                                       \
    {                                                                                                                  \
        9, UsbDescTypeConfiguration, USB_NETWORK_CONFIG_LENGTH, 0, 2, 1, 0, 0x80, 0xFA, /* association */ 8,           \
            UsbDescTypeInterfaceAssociation, 0, 2, 0x02, 0x0D, 0, 0, /* communications */ 9, UsbDescTypeInterface, 0,  \
            0, 1, 0x02, 0x0D, 0, UsbStrNcmInterface, /* header 1.10 */ 5, UsbDescTypeCsInterface, 0x00, 0x10, 0x01,    \
            /* union */ 5, UsbDescTypeCsInterface, 0x06, 0, 1, /* Ethernet */ 13, UsbDescTypeCsInterface, 0x0F,        \
            UsbStrNcmMac, 0, 0, 0, 0, LO(1514), HI(1514), 0, 0, 0, /* NCM 1.00 */ 6, UsbDescTypeCsInterface, 0x1A,     \
            0x00, 0x01, 0x01, /* notification */ 7, UsbDescTypeEndpoint, 0x81, UsbXferInterrupt, 64, 0, 10,            \
            /* data, alternate 0 */ 9, UsbDescTypeInterface, 1, 0, 0, 0x0A, 0, 0x01, 0, /* data, alternate 1 */ 9,     \
            UsbDescTypeInterface, 1, 1, 2, 0x0A, 0, 0x01, 0, 7, UsbDescTypeEndpoint, 0x82, UsbXferBulk, LO(bulk),      \
            HI(bulk), 0, 7, UsbDescTypeEndpoint, 0x02, UsbXferBulk, LO(bulk), HI(bulk), 0,                             \
    }

const uint8_t kConfigFull[] = USB_NETWORK_CONFIG(64);
const uint8_t kConfigHigh[] = USB_NETWORK_CONFIG(512);
static_assert(sizeof(kConfigFull) == USB_NETWORK_CONFIG_LENGTH && sizeof(kConfigHigh) == USB_NETWORK_CONFIG_LENGTH);
// A writable copy, since the answer differs from the constant configuration in its type byte.
// Static because the pointer is handed out and read after the callback returns.
uint8_t other_speed[USB_NETWORK_CONFIG_LENGTH];

// The first three groups of each UUID are stored low byte first and the last eight bytes in
// written order, so 3408B638 becomes 38 B6 08 34. The vendor codes 1 and 2 are the request numbers
// that tud_vendor_control_xfer_cb answers, so they change together. The total is 5 + 24 + 28 + 7 =
// 64 bytes.
const uint8_t kBos[] = {
    5,
    UsbDescTypeBos,
    USB_NETWORK_BOS_LENGTH,
    0,
    3,
    // WebUSB: 3408B638-09A9-47A0-8BFD-A0768815B665, version 1.00, vendor code 1, landing page 1
    24,
    UsbDescTypeDeviceCapability,
    5,
    0,
    0x38,
    0xB6,
    0x08,
    0x34,
    0xA9,
    0x09,
    0xA0,
    0x47,
    0x8B,
    0xFD,
    0xA0,
    0x76,
    0x88,
    0x15,
    0xB6,
    0x65,
    0x00,
    0x01,
    1,
    1,
    // Microsoft OS 2.0: D8DD60DF-4589-4CC7-9CD2-659D9E648A9F, Windows 8.1, set length, vendor code 2
    28,
    UsbDescTypeDeviceCapability,
    5,
    0,
    0xDF,
    0x60,
    0xDD,
    0xD8,
    0x89,
    0x45,
    0xC7,
    0x4C,
    0x9C,
    0xD2,
    0x65,
    0x9D,
    0x9E,
    0x64,
    0x8A,
    0x9F,
    0x00,
    0x00,
    0x03,
    0x06,
    LO(USB_NETWORK_MS_OS_20_LENGTH),
    HI(USB_NETWORK_MS_OS_20_LENGTH),
    2,
    0,
    // USB 2.0 extension without link power management
    7,
    UsbDescTypeDeviceCapability,
    2,
    0,
    0,
    0,
    0,
};
static_assert(sizeof(kBos) == USB_NETWORK_BOS_LENGTH);

// One ASCII character as a UTF-16 unit, low byte first.
#define U16(c) c, 0

// Sized with the host name's terminating zero, which is not part of the descriptor; that last byte
// stays unused.
uint8_t webusb_url[3 + sizeof(USB_NETWORK_WEBUSB_HOST)];

// One header unit and up to 32 characters, shared by all strings: each request overwrites the
// previous answer.
uint16_t string_buffer[1 + 32];

// Text beyond 32 characters is cut. The first unit holds the type in its high byte and the length
// in bytes, header included, in its low byte: 20 characters give 2 + 40 = 42. The cast to uint8_t
// keeps a char above 0x7F from being sign-extended.
const uint16_t* string_from_text(const char* text) {
    size_t length = std::strlen(text);
    if(length > 32) length = 32;
    for(size_t i = 0; i < length; i++) string_buffer[1 + i] = uint8_t(text[i]);
    string_buffer[0] = uint16_t((UsbDescTypeString << 8) | (2 + 2 * length));
    return string_buffer;
}

// Writes two digits per byte, high half first, and a zero: `out` needs 2 * count + 1 bytes. The
// caller's digit table sets the letter case.
void hex(const uint8_t* bytes, size_t count, const char* digits, char* out) {
    for(size_t i = 0; i < count; i++) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    out[2 * count] = '\0';
}

} // namespace

extern "C" {

// The lengths are nested, and each includes its own header: the property's 132 bytes, the
// compatible ID's 20 and a header of 8 make the function's 160, another 8 make the configuration's
// 168, and 10 more the total of 178. A change to the property must be carried through all of them,
// as the assertion below checks only the total. The GUID list ends with two zero units, one for
// the string and one for the list.
const uint8_t usb_network_ms_os_20_set[] = {
    // set header: Windows 8.1, total length
    10,
    0,
    0x00,
    0x00,
    0x00,
    0x00,
    0x03,
    0x06,
    LO(USB_NETWORK_MS_OS_20_LENGTH),
    HI(USB_NETWORK_MS_OS_20_LENGTH),
    // configuration subset header
    8,
    0,
    0x01,
    0x00,
    0,
    0,
    LO(168),
    HI(168),
    // function subset header: first interface 0
    8,
    0,
    0x02,
    0x00,
    0,
    0,
    LO(160),
    HI(160),
    // compatible ID
    20,
    0,
    0x03,
    0x00,
    'W',
    'I',
    'N',
    'N',
    'C',
    'M',
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // registry property: multi-string "DeviceInterfaceGUIDs"
    LO(132),
    HI(132),
    0x04,
    0x00,
    0x07,
    0x00,
    42,
    0,
    U16('D'),
    U16('e'),
    U16('v'),
    U16('i'),
    U16('c'),
    U16('e'),
    U16('I'),
    U16('n'),
    U16('t'),
    U16('e'),
    U16('r'),
    U16('f'),
    U16('a'),
    U16('c'),
    U16('e'),
    U16('G'),
    U16('U'),
    U16('I'),
    U16('D'),
    U16('s'),
    U16(0),
    80,
    0,
    U16('{'),
    U16('1'),
    U16('2'),
    U16('3'),
    U16('4'),
    U16('5'),
    U16('6'),
    U16('7'),
    U16('8'),
    U16('-'),
    U16('0'),
    U16('D'),
    U16('0'),
    U16('8'),
    U16('-'),
    U16('4'),
    U16('3'),
    U16('F'),
    U16('D'),
    U16('-'),
    U16('8'),
    U16('B'),
    U16('3'),
    U16('E'),
    U16('-'),
    U16('1'),
    U16('2'),
    U16('7'),
    U16('C'),
    U16('A'),
    U16('8'),
    U16('A'),
    U16('F'),
    U16('F'),
    U16('F'),
    U16('9'),
    U16('D'),
    U16('}'),
    U16(0),
    U16(0),
};
static_assert(sizeof(usb_network_ms_os_20_set) == USB_NETWORK_MS_OS_20_LENGTH);

// Built on first use; a zero length byte means not built yet. The type 3 of a WebUSB URL
// descriptor is the same number as that of a string descriptor.
const uint8_t* usb_network_webusb_url(void) {
    if(webusb_url[0] == 0) {
        const size_t host = sizeof(USB_NETWORK_WEBUSB_HOST) - 1;
        webusb_url[0] = uint8_t(3 + host);
        webusb_url[1] = UsbDescTypeString;
        webusb_url[2] = 0; // http://
        std::memcpy(webusb_url + 3, USB_NETWORK_WEBUSB_HOST, host);
    }
    return webusb_url;
}

const uint8_t* tud_descriptor_device_cb(void) {
    return kDevice;
}

const uint8_t* tud_descriptor_device_qualifier_cb(void) {
    return kQualifier;
}

const uint8_t* tud_descriptor_configuration_cb(uint8_t index) {
    // The index counts from 0, unlike the configuration's own value, which is 1; the device
    // announces a single configuration.
    if(index != 0) return nullptr;
    return tud_speed_get() == UsbSpeedHigh ? kConfigHigh : kConfigFull;
}

const uint8_t* tud_descriptor_other_speed_configuration_cb(uint8_t index) {
    if(index != 0) return nullptr;
    // The choice is the reverse of the one above: at high speed this describes full speed, and the
    // other way round.
    std::memcpy(other_speed, tud_speed_get() == UsbSpeedHigh ? kConfigFull : kConfigHigh, sizeof(other_speed));
    other_speed[1] = UsbDescTypeOtherSpeedConfig;
    return other_speed;
}

const uint8_t* tud_descriptor_bos_cb(void) {
    return kBos;
}

const uint16_t* tud_descriptor_string_cb(uint8_t index, uint16_t) {
    // Room for 12 bytes as hex digits and the terminating zero.
    char text[2 * 12 + 1];
    switch(index) {
    case UsbStrLang:
        // Four bytes: the header and one language, 0x0409 for US English. As no other is offered,
        // the language argument is ignored.
        string_buffer[0] = uint16_t((UsbDescTypeString << 8) | 4);
        string_buffer[1] = 0x0409;
        return string_buffer;
    case UsbStrManufacturer:
        return string_from_text(USB_NETWORK_MANUFACTURER);
    case UsbStrProduct:
        return string_from_text("Kestrin USB Ethernet");
    case UsbStrSerial: {
        size_t size = teko_hal_version_uid_size();
        // Keeps the digits within `text`; the resulting 24 characters also fit the string buffer
        // uncut.
        if(size > 12) size = 12;
        hex(teko_hal_version_uid(), size, "0123456789abcdef", text);
        return string_from_text(text);
    }
    case UsbStrNcmInterface:
        return string_from_text("Network Interface");
    case UsbStrNcmMac:
        // The networking class wants the MAC as twelve upper-case hex digits without separators,
        // hence the other digit table. This is the address the host's side of the link takes.
        hex(teko_hal_version_get_usb_mac(), 6, "0123456789ABCDEF", text);
        return string_from_text(text);
    default:
        return nullptr;
    }
}

bool tud_vendor_control_xfer_cb(uint8_t rhport, uint8_t stage, const UsbSetup* request) {
    // The answer is queued once, at the setup stage; the later stages of the same transfer are
    // just let through.
    if(stage != UsbControlStageSetup) return true;
    if((request->bmRequestType & USB_REQ_TYPE_MASK) != USB_REQ_TYPE_VENDOR) return false;
    // Both answers are read by the host; a request that sends data would write into them.
    if(!(request->bmRequestType & USB_REQ_DIR_IN)) return false;
    if(request->bRequest == 1) {
        const uint8_t* url = usb_network_webusb_url();
        return tud_control_xfer(rhport, request, const_cast<uint8_t*>(url), url[0]);
    }
    // Index 7 is the Microsoft OS 2.0 request for the descriptor set; other indexes under this
    // vendor code are refused.
    if(request->bRequest == 2 && request->wIndex == 7) {
        return tud_control_xfer(rhport, request, const_cast<uint8_t*>(usb_network_ms_os_20_set),
                                USB_NETWORK_MS_OS_20_LENGTH);
    }
    return false;
}

} // extern "C"
