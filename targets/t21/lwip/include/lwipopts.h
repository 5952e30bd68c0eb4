#pragma once

/* The system's configuration of the TCP/IP stack: an OS port in core-locking mode, IPv4 only, with the
 * protocols and pools the network services need. */

#include "lwip_glue.h"

/* ---- OS integration ---- */
#define NO_SYS 0
#define SYS_LIGHTWEIGHT_PROT 1
#define LWIP_TCPIP_CORE_LOCKING 1
/* Received frames are queued to the stack's thread, so the USB thread never runs protocol code. */
#define LWIP_TCPIP_CORE_LOCKING_INPUT 0
#define LWIP_ASSERT_CORE_LOCKED() sys_check_core_locking()
#define LWIP_MARK_TCPIP_THREAD() sys_mark_tcpip_thread()

#define LWIP_NETCONN_SEM_PER_THREAD 1
#define LWIP_NETCONN_THREAD_SEM_GET() sys_arch_netconn_sem_get()
#define LWIP_NETCONN_THREAD_SEM_ALLOC() sys_arch_netconn_sem_alloc()
#define LWIP_NETCONN_THREAD_SEM_FREE() sys_arch_netconn_sem_free()

#define TCPIP_THREAD_NAME "LwipWorker"
#define TCPIP_THREAD_STACKSIZE 8192
#define TCPIP_THREAD_PRIO 0 /* ignored by the port: the thread runs at the default priority */
#define TCPIP_MBOX_SIZE 32
#define DEFAULT_THREAD_STACKSIZE 2048
#define DEFAULT_THREAD_PRIO 0
#define DEFAULT_RAW_RECVMBOX_SIZE 8
#define DEFAULT_UDP_RECVMBOX_SIZE 16
#define DEFAULT_TCP_RECVMBOX_SIZE 16
#define DEFAULT_ACCEPTMBOX_SIZE 8

#define LWIP_RAND() lwip_glue_rand()

/* ---- Memory: the stack's own heap and pools ---- */
#define MEM_LIBC_MALLOC 0
#define MEMP_MEM_MALLOC 0
#define MEM_USE_POOLS 0
/* Pointers inside pools and pbufs must stay naturally aligned on a 64-bit host. */
#define MEM_ALIGNMENT 8
#define MEM_SIZE (48 * 1024)

#define MEMP_NUM_RAW_PCB 4
#define MEMP_NUM_UDP_PCB 12
#define MEMP_NUM_TCP_PCB 16
#define MEMP_NUM_TCP_PCB_LISTEN 8
#define MEMP_NUM_TCP_SEG 64
#define MEMP_NUM_REASSDATA 4
#define MEMP_NUM_FRAG_PBUF 8
#define MEMP_NUM_NETBUF 16
#define MEMP_NUM_NETCONN 24
#define MEMP_NUM_TCPIP_MSG_API 16
#define MEMP_NUM_TCPIP_MSG_INPKT 32
#define MEMP_NUM_IGMP_GROUP 8
#define MEMP_NUM_NETDB 4
#define MEMP_NUM_PBUF 32
/* The core's own timers plus mDNS, the DHCP server's peers, the networking library and a margin. */
#define MEMP_NUM_SYS_TIMEOUT (LWIP_NUM_SYS_TIMEOUT_INTERNAL + 12)
#define PBUF_POOL_SIZE 32

/* ---- Link layer ---- */
#define LWIP_ARP 1
#define LWIP_ETHERNET 1
#define ARP_TABLE_SIZE 10
/* Two bytes in front of every Ethernet header keep the IP header 4-byte aligned. */
#define ETH_PAD_SIZE 2
#define LWIP_SINGLE_NETIF 0
#define LWIP_NETIF_HOSTNAME 1
#define LWIP_NETIF_STATUS_CALLBACK 1
#define LWIP_NETIF_LINK_CALLBACK 1
#define LWIP_NETIF_EXT_STATUS_CALLBACK 1
#define LWIP_NUM_NETIF_CLIENT_DATA 2
#define LWIP_NETIF_LOOPBACK 1
#define LWIP_HAVE_LOOPIF 1
#define LWIP_LOOPBACK_MAX_PBUFS 16

/* ---- Network and transport ---- */
#define LWIP_IPV4 1
#define LWIP_IPV6 0
#define IP_REASSEMBLY 1
#define IP_FRAG 1
#define LWIP_ICMP 1
#define LWIP_RAW 1
#define LWIP_UDP 1
#define LWIP_TCP 1
#define LWIP_IGMP 1
#define LWIP_DHCP 1
#define LWIP_AUTOIP 0
#define LWIP_DNS 1
#define DNS_MAX_SERVERS 2
#define LWIP_BROADCAST_PING 1

#define TCP_MSS 1460
#define TCP_WND (8 * TCP_MSS)
#define TCP_SND_BUF (8 * TCP_MSS)
#define TCP_SND_QUEUELEN ((4 * TCP_SND_BUF + (TCP_MSS - 1)) / TCP_MSS)
#define TCP_LISTEN_BACKLOG 1
#define LWIP_TCP_KEEPALIVE 1
#define SO_REUSE 1

/* ---- Sequential and socket interfaces ---- */
#define LWIP_NETCONN 1
#define LWIP_SOCKET 1
#define LWIP_SOCKET_SELECT 1
#define LWIP_SOCKET_POLL 1
/* One process holds both the firmware and the host's C library: BSD names would shadow the host's own socket
 * calls, so firmware code calls the lwip_ names. */
#define LWIP_COMPAT_SOCKETS 0
#define LWIP_POSIX_SOCKETS_IO_NAMES 0
#define LWIP_SO_RCVTIMEO 1
#define LWIP_SO_SNDTIMEO 1
#define LWIP_SO_RCVBUF 1
#define LWIP_FIONREAD_LINUXMODE 1
#define LWIP_TIMEVAL_PRIVATE 0
#define LWIP_NETIF_API 1
/* Debian's patched socket layer asks the port how to fill and read the address length field; lwIP's own
 * address structures carry one, as upstream uses it. */
#define IP4ADDR_SOCKADDR_SET_LEN(sin) ((sin)->sin_len = (u8_t)sizeof(struct sockaddr_in))
#define IPADDR_SOCKADDR_GET_LEN(addr) ((addr)->sa.sa_len)
#define LWIP_ALTCP 0

/* ---- Applications ---- */
#define LWIP_MDNS_RESPONDER 1
#define MDNS_MAX_SERVICES 2

/* ---- Statistics (the overload check and netstat read the pool counters and names) ---- */
#define LWIP_STATS 1
#define LWIP_STATS_DISPLAY 1
#define MEM_STATS 1
#define MEMP_STATS 1
#define SYS_STATS 1
#define LINK_STATS 1
#define ETHARP_STATS 1
#define IP_STATS 1
#define ICMP_STATS 1
#define UDP_STATS 1
#define TCP_STATS 1
#define IGMP_STATS 1

/* ---- Checks and diagnostics ---- */
/* Argument errors and the modules' debug flags (all off here) print through lwip_glue_log. */
#define LWIP_DEBUG 1
#define LWIP_ERRNO_STDINCLUDE 1
#define LWIP_DONT_PROVIDE_BYTEORDER_FUNCTIONS 1
