#pragma once

// What the server's tests and its load benchmark both use to play clients:
// connections from an address of their choosing, and this process's memory.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace velloria::test {

// The socket address of the numeric address `host` (IPv4 or IPv6) and `port`;
// its size, 0 when `host` is neither.
inline socklen_t socketAddress(const char* host, int port, sockaddr_storage* address) {
    *address = {};
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(address);
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(address);
    if (inet_pton(AF_INET, host, &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(static_cast<uint16_t>(port));
        return sizeof(sockaddr_in);
    }
    if (inet_pton(AF_INET6, host, &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(static_cast<uint16_t>(port));
        return sizeof(sockaddr_in6);
    }
    return 0;
}

// A TCP connection to the server, made from the address `from`: one of
// 127.0.0.0/8 to the server on 127.0.0.1, or an IPv6 address of this machine
// to the server on ::1, so that a test can play several clients; -1 when it
// cannot connect. A `receiveBuffer` above 0 sets the size of the client's
// receive buffer (the system keeps a small minimum); `timeoutSeconds` above 0
// bounds the connect and each send and receive on the socket.
inline int connectFrom(int port, const char* from = "127.0.0.1", int receiveBuffer = 0, int timeoutSeconds = 0) {
    sockaddr_storage local{};
    sockaddr_storage server{};
    const socklen_t size = socketAddress(from, 0, &local);
    if (size == 0) return -1;
    socketAddress(local.ss_family == AF_INET ? "127.0.0.1" : "::1", port, &server);
    int fd = socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (timeoutSeconds > 0) {
        timeval limit{timeoutSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), size) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Addresses that differ in one number: `format` (e.g. "127.0.1.%d") with 1 to `count`.
inline std::vector<std::string> numbered(const char* format, int count) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= count; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, format, i);
        addresses.emplace_back(text);
    }
    return addresses;
}

// The resident memory of this process, in bytes.
inline size_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

}  // namespace velloria::test
