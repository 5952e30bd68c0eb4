#pragma once

// FAT file-system layer of the host build. The partition table and the volume headers live on the medium and
// are reached only through the disk driver; file and folder contents live in one host folder per partition
// (under the folder set with fatfs_host_set_root), so a person can put files in and read them out. FAT naming
// rules, free space in clusters and the disk transfers of file operations are emulated (docs/architecture.md,
// "FAT layer"). One caller at a time: the layer takes no lock.

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef unsigned int UINT;
typedef char TCHAR; // UTF-8
typedef DWORD LBA_t; // sector number
typedef QWORD FSIZE_t; // file size and position

/** Logical drives "0:" and "1:"; both map to partitions of physical drive 0. */
#define FF_VOLUMES 2
#define FF_MAX_SS 512
/** Longest name in bytes (UTF-8); a name has at most 255 UTF-16 units and 255 UTF-8 bytes. */
#define FF_LFN_BUF 255
/** Longest volume label in bytes (11 UTF-16 units on exFAT, in UTF-8) plus the terminator. */
#define FF_LABEL_BUF 34
/** Time limit the disk glue applies to each disk call. */
#define FATFS_DISK_TIMEOUT_MS 10000u

typedef enum {
    FR_OK = 0,
    FR_DISK_ERR = 1,
    FR_INT_ERR = 2,
    FR_NOT_READY = 3,
    FR_NO_FILE = 4,
    FR_NO_PATH = 5,
    FR_INVALID_NAME = 6,
    FR_DENIED = 7,
    FR_EXIST = 8,
    FR_INVALID_OBJECT = 9,
    FR_WRITE_PROTECTED = 10,
    FR_INVALID_DRIVE = 11,
    FR_NOT_ENABLED = 12,
    FR_NO_FILESYSTEM = 13,
    FR_MKFS_ABORTED = 14,
    FR_TIMEOUT = 15,
    FR_LOCKED = 16,
    FR_NOT_ENOUGH_CORE = 17,
    FR_TOO_MANY_OPEN_FILES = 18,
    FR_INVALID_PARAMETER = 19,
} FRESULT;

/* Open modes of f_open. */
#define FA_READ 0x01
#define FA_WRITE 0x02
#define FA_OPEN_EXISTING 0x00
#define FA_CREATE_NEW 0x04
#define FA_CREATE_ALWAYS 0x08
#define FA_OPEN_ALWAYS 0x10
#define FA_OPEN_APPEND 0x30

/* Format options of MKFS_PARM.fmt. */
#define FM_FAT 0x01
#define FM_FAT32 0x02
#define FM_EXFAT 0x04
#define FM_ANY 0x07

/* FATFS.fs_type */
#define FS_FAT12 1
#define FS_FAT16 2
#define FS_FAT32 3
#define FS_EXFAT 4

/* FILINFO.fattrib */
#define AM_RDO 0x01
#define AM_HID 0x02
#define AM_SYS 0x04
#define AM_DIR 0x10
#define AM_ARC 0x20

/* Disk driver status bits and results. */
typedef BYTE DSTATUS;
#define STA_NOINIT 0x01
#define STA_NODISK 0x02
#define STA_PROTECT 0x04

typedef enum {
    RES_OK = 0,
    RES_ERROR = 1,
    RES_WRPRT = 2,
    RES_NOTRDY = 3,
    RES_PARERR = 4,
} DRESULT;

/* disk_ioctl commands. */
#define CTRL_SYNC 0
#define GET_SECTOR_COUNT 1 // LBA_t
#define GET_SECTOR_SIZE 2 // WORD
#define GET_BLOCK_SIZE 3 // DWORD, erase block in sectors

/** A volume (logical drive). Registered with f_mount; owned by the caller. */
typedef struct {
    BYTE fs_type; // FS_FAT12..FS_EXFAT, 0 while not mounted
    BYTE pdrv; // physical drive
    BYTE vol; // logical drive number
    BYTE part; // partition number (1..4)
    WORD id; // mount generation; objects of an older one are invalid
    WORD csize; // sectors per cluster
    DWORD n_fatent; // clusters + 2
    LBA_t volbase; // first sector of the partition
    LBA_t volsize; // sectors of the volume
    LBA_t fatbase; // first sector of the FAT (exFAT: of the FAT region)
    LBA_t database; // first sector of the data area (cluster 2)
    DWORD vsn; // volume serial number
    DWORD used_clst; // clusters in use (system areas, folders and files)
    WORD n_rootent; // root entries of FAT12/16 (0 otherwise)
    BYTE win_dirty;
    LBA_t winsect; // sector held in win, or 0xFFFFFFFF
    BYTE win[FF_MAX_SS];
} FATFS;

/** Common part of open files and directories. */
typedef struct {
    FATFS* fs;
    WORD id; // fs->id at open
    BYTE attr;
    DWORD sclust; // first cluster of the object's emulated place in the data area
    FSIZE_t objsize;
    QWORD ino; // host identity, the key of the open-object table
    DWORD magic; // set while open, so a handle that was never opened is told apart
    int hostfd; // -1 when closed
} FFOBJID;

typedef struct {
    FFOBJID obj;
    BYTE flag; // open mode bits and the layer's state bits
    BYTE err; // latched FRESULT after a disk error
    FSIZE_t fptr;
    LBA_t sect; // sector held in buf, or 0xFFFFFFFF
    DWORD dir_sclust; // emulated place of the folder that holds the entry
    BYTE buf[FF_MAX_SS];
} FIL;

/** Directory object, also named DIR (see FATFS_NO_DIR_NAME). */
typedef struct FF_DIR {
    FFOBJID obj;
    DWORD dptr; // bytes of directory entries passed so far
    BYTE has_cursor;
    char cursor[FF_LFN_BUF + 1]; // last name returned (entries come in name order)
    void* listing; // sorted names while the folder is unchanged; freed by f_closedir
} FF_DIR;
#ifndef FATFS_NO_DIR_NAME // define it where <dirent.h> is included too
typedef FF_DIR DIR;
#endif

typedef struct {
    FSIZE_t fsize;
    WORD fdate; // bits 15-9 year-1980, 8-5 month, 4-0 day
    WORD ftime; // bits 15-11 hour, 10-5 minute, 4-0 second/2
    BYTE fattrib;
    TCHAR fname[FF_LFN_BUF + 1];
} FILINFO;

typedef struct {
    BYTE fmt; // FM_* mask (FM_ANY lets the layer choose by size)
    BYTE n_fat; // 1 or 2 (0: 1)
    UINT align; // data-area alignment in sectors (0: the disk's erase block size)
    UINT n_root; // root entries of FAT12/16 (0: 512)
    DWORD au_size; // cluster size in bytes (0: by volume size)
} MKFS_PARM;

/* Files */
FRESULT f_open(FIL* fp, const TCHAR* path, BYTE mode);
FRESULT f_close(FIL* fp);
FRESULT f_read(FIL* fp, void* buff, UINT btr, UINT* br);
FRESULT f_write(FIL* fp, const void* buff, UINT btw, UINT* bw);
FRESULT f_lseek(FIL* fp, FSIZE_t ofs);
FRESULT f_truncate(FIL* fp);
FRESULT f_sync(FIL* fp);
#define f_tell(fp) ((fp)->fptr)
#define f_size(fp) ((fp)->obj.objsize)
#define f_eof(fp) ((int)((fp)->fptr == (fp)->obj.objsize))
#define f_error(fp) ((fp)->err)

/* Directories: entries come in name order (case-folded), without "." and "..". A directory object must be
 * closed before it is opened again. */
FRESULT f_opendir(FF_DIR* dp, const TCHAR* path);
FRESULT f_closedir(FF_DIR* dp);
/** The next entry; an empty fname marks the end. A null fno rewinds. */
FRESULT f_readdir(FF_DIR* dp, FILINFO* fno);
#define f_rewinddir(dp) f_readdir((dp), 0)

/* Names */
FRESULT f_stat(const TCHAR* path, FILINFO* fno);
FRESULT f_unlink(const TCHAR* path);
FRESULT f_rename(const TCHAR* path_old, const TCHAR* path_new);
FRESULT f_mkdir(const TCHAR* path);

/* Volumes */
/** Registers fs for the drive of path (null fs unregisters); opt 1 mounts at once and returns the result. */
FRESULT f_mount(FATFS* fs, const TCHAR* path, BYTE opt);
#define f_unmount(path) f_mount(0, (path), 0)
FRESULT f_getfree(const TCHAR* path, DWORD* nclst, FATFS** fatfs);
/** label (may be null) needs FF_LABEL_BUF bytes; vsn may be null. */
FRESULT f_getlabel(const TCHAR* path, TCHAR* label, DWORD* vsn);
/** "1:NAME" sets the label of drive 1; an empty name removes it. */
FRESULT f_setlabel(const TCHAR* label);
/** Creates a file system on the partition of the drive of path; opt may be null; work may be null. */
FRESULT f_mkfs(const TCHAR* path, const MKFS_PARM* opt, void* work, UINT len);
/** Writes a partition table: up to 4 sizes in sectors (100 or less: percent of the disk), 0 ends the list. */
FRESULT f_fdisk(BYTE pdrv, const LBA_t ptbl[], void* work);

/* Disk driver: the five functions the layer calls, one table per linked drive. */
typedef struct {
    DSTATUS (*disk_initialize)(BYTE lun);
    DSTATUS (*disk_status)(BYTE lun);
    DRESULT (*disk_read)(BYTE lun, BYTE* buff, LBA_t sector, UINT count);
    DRESULT (*disk_write)(BYTE lun, const BYTE* buff, LBA_t sector, UINT count);
    DRESULT (*disk_ioctl)(BYTE lun, BYTE cmd, void* buff);
} FatfsDiskDriver;

/** Binds driver as the next drive and writes its path ("0:/", 4 bytes) into path; FR_INVALID_DRIVE when full. */
FRESULT fatfs_link_driver(const FatfsDiskDriver* driver, BYTE lun, char* path);
/** Releases the drive of path and unregisters its volume. */
FRESULT fatfs_unlink_driver(const char* path);

/** Dispatch to the driver of physical drive pdrv (the driver linked as drive pdrv). */
DSTATUS disk_initialize(BYTE pdrv);
DSTATUS disk_status(BYTE pdrv);
DRESULT disk_read(BYTE pdrv, BYTE* buff, LBA_t sector, UINT count);
DRESULT disk_write(BYTE pdrv, const BYTE* buff, LBA_t sector, UINT count);
DRESULT disk_ioctl(BYTE pdrv, BYTE cmd, void* buff);

/* Settings */
/** Folder that holds one folder per partition ("part1", "part2"); until it is set, mounting and formatting
 * fail with FR_NOT_ENABLED. */
void fatfs_host_set_root(const char* folder);
/** Clock of change times, packed as get_fattime does (see FILINFO); null restores 2025-01-01 00:00:00. */
typedef DWORD (*FatfsClock)(void);
void fatfs_set_clock(FatfsClock get_fattime);
/** Seconds since 1970 (UTC) packed as the layer keeps change times (held to 1980-2107), and a FILINFO's date
 * and time back. */
DWORD fatfs_time_pack(time_t t);
time_t fatfs_time_unpack(WORD fdate, WORD ftime);

#ifdef __cplusplus
}
#endif
