#pragma once

// Wire-level USB types shared by the device stack, its controller drivers and simulated hosts.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    UsbSpeedFull = 0,
    UsbSpeedLow = 1,
    UsbSpeedHigh = 2,
    UsbSpeedAuto = 0xFF,
} UsbSpeed;

typedef enum {
    UsbDescTypeDevice = 1,
    UsbDescTypeConfiguration = 2,
    UsbDescTypeString = 3,
    UsbDescTypeInterface = 4,
    UsbDescTypeEndpoint = 5,
    UsbDescTypeQualifier = 6,
    UsbDescTypeOtherSpeedConfig = 7,
    UsbDescTypeBos = 15,
    UsbDescTypeDeviceCapability = 16,
    UsbDescTypeInterfaceAssociation = 11,
    UsbDescTypeCsInterface = 0x24,
} UsbDescType;

typedef enum {
    UsbRequestGetStatus = 0,
    UsbRequestClearFeature = 1,
    UsbRequestSetFeature = 3,
    UsbRequestSetAddress = 5,
    UsbRequestGetDescriptor = 6,
    UsbRequestGetConfiguration = 8,
    UsbRequestSetConfiguration = 9,
    UsbRequestGetInterface = 10,
    UsbRequestSetInterface = 11,
} UsbRequest;

/** bmRequestType fields. */
#define USB_REQ_DIR_IN 0x80u
#define USB_REQ_TYPE_MASK 0x60u
#define USB_REQ_TYPE_STANDARD 0x00u
#define USB_REQ_TYPE_CLASS 0x20u
#define USB_REQ_TYPE_VENDOR 0x40u
#define USB_REQ_RCPT_MASK 0x1Fu
#define USB_REQ_RCPT_DEVICE 0u
#define USB_REQ_RCPT_INTERFACE 1u
#define USB_REQ_RCPT_ENDPOINT 2u

typedef struct __attribute__((packed)) {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
} UsbSetup;

typedef enum {
    UsbXferControl = 0,
    UsbXferIsochronous = 1,
    UsbXferBulk = 2,
    UsbXferInterrupt = 3,
} UsbXferType;

#define USB_EP_DIR_IN 0x80u
#define USB_EP_NUM(ep) ((uint8_t)((ep)&0x0Fu))
#define USB_EP_IS_IN(ep) (((ep)&USB_EP_DIR_IN) != 0)

/** CDC-NCM transfer block (16-bit) signatures and notifications. */
#define USB_NCM_NTH16_SIGNATURE 0x484D434Eu /* "NCMH" */
#define USB_NCM_NDP16_SIGNATURE 0x304D434Eu /* "NCM0", no CRC */
#define USB_NCM_NTH16_LENGTH 12u
#define USB_NCM_NOTIFY_NETWORK_CONNECTION 0x00u
#define USB_NCM_NOTIFY_SPEED_CHANGE 0x2Au
#define USB_NCM_REQ_SET_ETHERNET_PACKET_FILTER 0x43u
#define USB_NCM_REQ_GET_NTB_PARAMETERS 0x80u
#define USB_NCM_REQ_GET_NTB_INPUT_SIZE 0x85u
#define USB_NCM_REQ_SET_NTB_INPUT_SIZE 0x86u
#define USB_NCM_NTB_PARAMETERS_LENGTH 28u

#ifdef __cplusplus
}
#endif
