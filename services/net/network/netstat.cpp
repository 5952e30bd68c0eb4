/*
 * Reads lwIP's own pool statistics and connection lists, both to tell callers whether the stack is
 * short of buffers and to print them as the `netstat` command's tables. The overload test and the
 * pool table share percent(), so the utilisation printed and the figure held against the threshold
 * agree. What is read here belongs to the stack and changes as it runs, so the lists and pools are
 * walked with the core lock held. The command turns its words into flags first, then prints one
 * table, or repeats it until the user interrupts. Nothing is remembered between calls.
 */
#include "network.h"

#include <cli/cli.h>
#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/teko_string.h>

#include <lwip/ip_addr.h>
#include <lwip/memp.h>
#include <lwip/priv/memp_priv.h>
#include <lwip/priv/tcp_priv.h>
#include <lwip/stats.h>
#include <lwip/tcpip.h>
#include <lwip/udp.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTag = "Netstat";
// In percent, and inclusive: a pool with 17 of 20 entries taken is exactly at 85 and counts as
// overloaded.
constexpr unsigned long kThreshold = 85;
constexpr uint32_t kRefreshMs = 1000;
const char* const kMonitored[] = {"NETCONN", "SYS_TIMEOUT", "PBUF_POOL"};

// Indexed by the number of lwIP's enum tcp_state, so the order must follow that enum: 4 gives
// ESTABLISHED, 10 gives TIME-WAIT.
const char* const kStateNames[] = {"CLOSED",     "LISTEN",     "SYN-SENT", "SYN-RECEIVED", "ESTABLISHED", "FIN-WAIT-1",
                                   "FIN-WAIT-2", "CLOSE-WAIT", "CLOSING",  "LAST-ACK",     "TIME-WAIT"};

struct NetstatCliArguments {
    bool continuous;
    bool help;
    bool stats;
};

// `avail` is the pool's capacity, not what is left of it. The division drops the fraction, so 11
// of 13 entries give 84 and stay below the threshold, while 6 of 7 give 85 and reach it. A pool of
// capacity 0 gives 0 instead of dividing by zero.
unsigned long percent(const struct stats_mem* stats) {
    return stats->avail ? (unsigned long)stats->used * 100u / stats->avail : 0;
}

// "a.b.c.d:port", "*" for no address, ":*" for no port.
void format_address(char* out, size_t size, const ip_addr_t* address, u16_t port) {
    char ip[IP4ADDR_STRLEN_MAX];
    if(address == nullptr || ip_addr_isany(address)) {
        snprintf(ip, sizeof(ip), "*");
    } else {
        ip4addr_ntoa_r(ip_2_ip4(address), ip, sizeof(ip));
    }
    if(port == 0) {
        snprintf(out, size, "%s:*", ip);
    } else {
        snprintf(out, size, "%s:%hu", ip, port);
    }
}

// Length in sequence numbers, not just payload: a SYN or FIN takes one number of its own, so a
// last segment of 100 bytes that carries FIN counts 101. An empty queue gives 0.
unsigned long segments_length(const struct tcp_seg* seg) {
    unsigned long total = 0;
    for(; seg; seg = seg->next) {
        total += seg->len;
        if(TCPH_FLAGS(seg->tcphdr) & (TCP_SYN | TCP_FIN)) total += 1;
    }
    return total;
}

// Needs the core lock, as the lists may be relinked by the stack's thread. The "\e[0K" in each row
// clears the rest of the terminal line, so in continuous mode a shorter row leaves no tail of the
// one it overwrites.
void tcp_rows(TekoString* out) {
    for(size_t list = 0; list < NUM_TCP_PCB_LISTS; list++) {
        for(struct tcp_pcb* pcb = *tcp_pcb_lists[list]; pcb; pcb = pcb->next) {
            char local[32];
            char foreign[32];
            format_address(local, sizeof(local), &pcb->local_ip, pcb->local_port);
            unsigned long recv_q = 0;
            unsigned long send_q = 0;
            const unsigned state = unsigned(pcb->state);
            // The state decides what may be read: a listener is the smaller struct tcp_pcb_listen,
            // which shares only its leading members with tcp_pcb. Its remote port and segment
            // queues do not exist, so reading them would run past the object. For a listener
            // Recv-Q is the number of connections waiting to be accepted.
            if(pcb->state == CLOSED || pcb->state == LISTEN) {
                snprintf(foreign, sizeof(foreign), "%s:*", "*");
                if(pcb->state == LISTEN) recv_q = reinterpret_cast<struct tcp_pcb_listen*>(pcb)->accepts_pending;
            } else {
                format_address(foreign, sizeof(foreign), &pcb->remote_ip, pcb->remote_port);
                // Recv-Q covers what the stack itself still holds: segments that arrived ahead of
                // a gap, and data the receiver has refused for now.
                for(const struct tcp_seg* seg = pcb->ooseq; seg; seg = seg->next) recv_q += seg->len;
                if(pcb->refused_data) recv_q += pcb->refused_data->tot_len;
                send_q = segments_length(pcb->unsent) + segments_length(pcb->unacked);
            }
            teko_string_cat_printf(out, "TCP    %-6lu %-6lu %-22s %-22s %s\e[0K\r\n", recv_q, send_q, local, foreign,
                                   state < sizeof(kStateNames) / sizeof(kStateNames[0]) ? kStateNames[state]
                                                                                        : "UNKNOWN");
        }
    }
    for(struct udp_pcb* pcb = udp_pcbs; pcb; pcb = pcb->next) {
        char local[32];
        char remote[32];
        format_address(local, sizeof(local), &pcb->local_ip, pcb->local_port);
        format_address(remote, sizeof(remote), &pcb->remote_ip, pcb->remote_port);
        teko_string_cat_printf(out, "UDP    %-6lu %-6lu %-22s %-22s\e[0K\r\n", 0ul, 0ul, local, remote);
    }
}

// Needs the core lock. The casts match each counter to its printf conversion, since the counters'
// width depends on lwIP's configuration.
void pool_rows(TekoString* out) {
    for(size_t i = 0; i < MEMP_MAX; i++) {
        const struct stats_mem* stats = memp_pools[i]->stats;
        teko_string_cat_printf(out, "%-20s %6u %6u %9u %6hu %6lu\e[0K\r\n", memp_pools[i]->desc, unsigned(stats->used),
                               unsigned(stats->avail), unsigned(stats->max), (unsigned short)stats->err,
                               percent(stats));
    }
}

// Formats under the core lock and prints after it, so a slow pipe never holds the stack.
void print_table(bool stats) {
    TekoString* out = teko_string_alloc();
    if(stats) {
        teko_string_printf(out, "%-20s %6s %6s %9s %6s %6s\e[0K\r\n", "Pool", "Used", "Total", "Watermark", "Errors",
                           "%Util");
        LOCK_TCPIP_CORE();
        pool_rows(out);
        UNLOCK_TCPIP_CORE();
    } else {
        teko_string_printf(out, "%-6s %-6s %-6s %-22s %-22s %s\e[0K\r\n", "Proto", "Recv-Q", "Send-Q", "Local Address",
                           "Foreign Address", "State");
        LOCK_TCPIP_CORE();
        tcp_rows(out);
        UNLOCK_TCPIP_CORE();
    }
    printf("%s", teko_string_get_cstr(out));
    teko_string_free(out);
}

void print_help() {
    printf("Usage: netstat [options]\r\n");
    printf("Print network stack state.\r\n");
    printf("Options:\r\n");
    printf("  -c, --continuous    Continuous output mode (refresh every 1s)\r\n");
    printf("  -s, --stats         Show lwIP buffer statistics\r\n");
    printf("  -h, --help          Show this help message\r\n");
}

} // namespace

extern "C" {

bool netstat_is_pool_monitored(const char* pool_name) {
    teko_check(pool_name);
    for(const char* name : kMonitored) {
        if(strcmp(name, pool_name) == 0) return true;
    }
    return false;
}

bool netstat_is_overloaded(NetstatLog log) {
    LOCK_TCPIP_CORE();
    const bool overloaded = netstat_is_overloaded_core_locked(log);
    UNLOCK_TCPIP_CORE();
    return overloaded;
}

bool netstat_is_overloaded_core_locked(NetstatLog log) {
    // The unsigned comparison also catches negative values.
    teko_check(unsigned(log) <= NetstatLogOnOverload);
    bool overloaded = false;
    // The loop goes on after the first overloaded pool, so that with logging on each one gets its
    // line.
    for(size_t i = 0; i < MEMP_MAX; i++) {
        const struct memp_desc* pool = memp_pools[i];
        if(!netstat_is_pool_monitored(pool->desc) || pool->stats->avail == 0) continue;
        const unsigned long use = percent(pool->stats);
        if(use < kThreshold) continue;
        overloaded = true;
        if(log == NetstatLogOnOverload) {
            TEKO_LOG_W(kTag, "Overload: pool %s: %u/%u(%lu%% >= %lu%%)", pool->desc, unsigned(pool->stats->used),
                       unsigned(pool->stats->avail), use, kThreshold);
        }
    }
    return overloaded;
}

// The first unknown word ends the parsing and brings up the help. Help wins over the other
// options, whatever their order, and no table is printed then.
void netstat_cli_command_entry(PipeSide* pipe, TekoString* args, void*) {
    NetstatCliArguments arguments = {false, false, false};
    TekoString* word = teko_string_alloc();
    while(args_read_string_and_trim(args, word)) {
        if(teko_string_equal_str(word, "-c") || teko_string_equal_str(word, "--continuous")) {
            arguments.continuous = true;
        } else if(teko_string_equal_str(word, "-s") || teko_string_equal_str(word, "--stats")) {
            arguments.stats = true;
        } else if(teko_string_equal_str(word, "-h") || teko_string_equal_str(word, "--help")) {
            arguments.help = true;
        } else {
            printf("Unknown argument: %s\r\n", teko_string_get_cstr(word));
            arguments.help = true;
            break;
        }
    }
    teko_string_free(word);
    if(arguments.help) {
        print_help();
        return;
    }
    if(!arguments.continuous) {
        print_table(arguments.stats);
        return;
    }
    // The pipe is looked at once per round, before drawing, so an interrupt takes effect after at
    // most the current table and its pause.
    while(!cli_is_pipe_broken_or_is_etx_next_char(pipe)) {
        // The cursor goes to the top left and the new table overwrites the old one, without a full
        // clear that would flicker.
        printf("\e[1;1H");
        print_table(arguments.stats);
        // Clears what is below the new table, such as rows of connections that have closed since
        // the last round.
        printf("\e[0J");
        fflush(stdout);
        teko_delay_ms(kRefreshMs);
    }
}

} // extern "C"
