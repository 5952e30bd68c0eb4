#pragma once

// Attacks on the device's servers in virtual time, built on the segment-level peer: a flood of connections that
// say nothing, request heads sent a byte every few seconds, and the normal client that must still be answered
// meanwhile. Everything runs on one firmware thread, one millisecond at a time.

#include "tcp_peer.h"

#include <core/kernel.h>
#include <sim_context.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim_test {

/** A normal client: connects, sends `request` once the connection is up and waits for `expected` in what comes
 * back; `refusal` (when not empty) is the server's way of saying no, which counts as an answer of its own. */
class Probe {
  public:
    Probe(TcpPeer& peer, uint16_t port, std::string request, std::string expected, std::string refusal = "")
        : peer_(peer), port_(port), request_(std::move(request)), expected_(std::move(expected)),
          refusal_(std::move(refusal)) {}

    void start() {
        id_ = peer_.connect(port_);
        started_ = teko_get_tick();
        sent_ = false;
        got_.clear(); // kept in host memory by the peer's take
        done_ = false;
        answered_ = false;
        refused_ = false;
    }

    /** Once a millisecond; true when the probe is over (answered, refused, or out of patience). */
    bool poll(uint32_t patience_ms) {
        if(done_) return true;
        if(!sent_ && peer_.established(id_)) {
            peer_.send(id_, request_);
            sent_ = true;
        }
        peer_.take(id_, &got_);
        if(got_.find(expected_) != std::string::npos) {
            answered_ = true;
            latency_ms_ = teko_get_tick() - started_;
        } else if(!refusal_.empty() && got_.find(refusal_) != std::string::npos) {
            refused_ = true;
            latency_ms_ = teko_get_tick() - started_;
        }
        if(answered_ || refused_ || peer_.closed_by_device(id_) || teko_get_tick() - started_ > patience_ms) {
            done_ = true;
            peer_.close(id_);
        }
        return done_;
    }

    bool answered() const { return answered_; }
    bool refused() const { return refused_; }
    uint32_t latency_ms() const { return latency_ms_; }
    const std::string& received() const { return got_; }

  private:
    TcpPeer& peer_;
    uint16_t port_;
    std::string request_;
    std::string expected_;
    std::string refusal_;
    TcpPeer::Id id_ = -1;
    uint32_t started_ = 0;
    uint32_t latency_ms_ = 0;
    bool sent_ = false;
    bool done_ = true;
    bool answered_ = false;
    bool refused_ = false;
    std::string got_;
};

struct ProbeReport {
    size_t probes = 0;
    size_t refused = 0; // answered with the refusal
    size_t unanswered = 0;
    uint32_t worst_ms = 0;
    std::string first_failure; // what an unanswered probe received
};

/** For `duration_ms`, calls `attack(ms)` every millisecond and starts each probe again every `period_ms` (one
 * at a time per probe); a probe not answered within `patience_ms` counts as unanswered. */
inline std::vector<ProbeReport> run_attack(const std::function<void(uint32_t ms)>& attack, std::vector<Probe*> probes,
                                           uint32_t duration_ms, uint32_t period_ms, uint32_t patience_ms = 2000) {
    // The figures are the host's: the firmware heap is what the attack is measured by.
    std::vector<ProbeReport> reports;
    std::vector<uint32_t> next;
    std::vector<bool> running;
    {
        SimContextScope host(SimContextHost);
        reports.resize(probes.size());
        next.resize(probes.size(), 0);
        running.resize(probes.size(), false);
    }
    auto finish = [&](size_t i) {
        running[i] = false;
        reports[i].probes++;
        if(probes[i]->answered() || probes[i]->refused()) {
            if(probes[i]->refused()) reports[i].refused++;
            if(probes[i]->latency_ms() > reports[i].worst_ms) reports[i].worst_ms = probes[i]->latency_ms();
        } else if(reports[i].unanswered++ == 0) {
            SimContextScope host(SimContextHost);
            reports[i].first_failure = probes[i]->received();
        }
    };
    for(uint32_t ms = 0; ms < duration_ms; ms++) {
        attack(ms);
        for(size_t i = 0; i < probes.size(); i++) {
            if(!running[i] && ms >= next[i]) {
                probes[i]->start();
                running[i] = true;
                next[i] = ms + period_ms;
            }
            if(running[i] && probes[i]->poll(patience_ms)) finish(i);
        }
        teko_delay_tick(1);
    }
    for(size_t i = 0; i < probes.size(); i++) {
        while(running[i]) {
            if(probes[i]->poll(patience_ms)) finish(i);
            teko_delay_tick(1);
        }
    }
    return reports;
}

} // namespace sim_test
