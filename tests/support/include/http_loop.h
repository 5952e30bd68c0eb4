#pragma once

// HTTP/1.1 requests of the test to a server on the device's own stack, one connection each, over `TcpClient`
// (tcp_loop.h): the reply split into status, head and body, and whether the server closed the connection.

#include <tcp_loop.h>

#include <core/kernel.h>

#include <gtest/gtest.h>

#include <string>

namespace sim_test::http {

struct Reply {
    int status = 0;
    std::string head, body, raw;
    bool closed = false;
    bool has(const std::string& line) const { return head.find(line + "\r\n") != std::string::npos; }
};

inline Reply parse(const std::string& raw, bool closed) {
    Reply reply;
    reply.raw = raw;
    reply.closed = closed;
    const size_t end = raw.find("\r\n\r\n");
    if(raw.size() < 12 || end == std::string::npos) return reply;
    reply.status = std::stoi(raw.substr(9, 3));
    reply.head = raw.substr(0, end + 2);
    reply.body = raw.substr(end + 4);
    return reply;
}

/** One request on a connection of its own; what came within `settle_ms` of the last byte. */
inline Reply request(struct netif* via, const char* address, uint16_t port, const std::string& text,
                     uint32_t settle_ms = 600) {
    TcpClient client(via, address, port);
    teko_delay_ms(20);
    EXPECT_TRUE(client.connected());
    const std::string raw = client.exchange(text, settle_ms);
    return parse(raw, client.closed_by_peer());
}

inline std::string get(const std::string& path, const std::string& headers = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: d\r\n" + headers + "\r\n";
}

inline std::string with_body(const std::string& method, const std::string& path, const std::string& body,
                             const std::string& headers = "") {
    return method + " " + path + " HTTP/1.1\r\nHost: d\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           headers + "\r\n" + body;
}

} // namespace sim_test::http
