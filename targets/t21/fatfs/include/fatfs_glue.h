#pragma once

// Binds the FAT layer's logical drives to the SD/MMC block device. One medium: the unit number is ignored.

#include <fatfs.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The driver table both drives use. */
extern const FatfsDiskDriver sd_fatfs_driver;

/** Binds the driver as the next drive and writes its path ("N:/") into path (4 bytes). */
void fatfs_init(char* path, size_t logical_unit_number);

#ifdef __cplusplus
}
#endif
