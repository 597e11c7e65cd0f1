#pragma once

// A network of the test's own: a new network namespace whose loopback has the
// MTU of an Ethernet link, 1500. There the kernel buffers about 29 KB of a
// connection whose client does not read, as on a real link; the host's
// loopback (MTU 65536) buffers about ten times more, and hides what a server
// does once its writes would block. Used by the server's tests and benchmark.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <linux/ipv6.h>

namespace velloria::test {

// Runs `body` on a thread of its own inside a new network namespace with its
// loopback up at MTU 1500 and `ipv6Addresses` (each a /64) on it besides
// 127.0.0.0/8 and ::1. Sockets made on that thread, and by the threads it
// starts, live in that network; files and Unix sockets are shared as before.
// Returns empty once `body` has run, or why the network could not be made
// (the system does not allow it: no privilege, no IPv6); `body` has not run then.
inline std::string inPrivateNetwork(const std::vector<std::string>& ipv6Addresses, const std::function<void()>& body) {
    std::string why;
    std::thread network([&] {
        auto fail = [&](const std::string& what) { why = what + ": " + std::strerror(errno); };
        // Only this thread moves: the rest of the process keeps the host's network.
        if (unshare(CLONE_NEWNET) != 0) return fail("cannot make a network namespace");
        int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (control < 0) return fail("cannot make a socket in the namespace");
        ifreq loopback{};
        std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
        bool ready = ioctl(control, SIOCGIFFLAGS, &loopback) == 0;
        loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
        ready = ready && ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
        loopback.ifr_mtu = 1500;
        ready = ready && ioctl(control, SIOCSIFMTU, &loopback) == 0;
        close(control);
        if (!ready) return fail("cannot bring up the namespace's loopback at MTU 1500");
        if (!ipv6Addresses.empty()) {
            int control6 = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (control6 < 0) return fail("no IPv6");
            for (const std::string& address : ipv6Addresses) {
                in6_ifreq add{};
                add.ifr6_prefixlen = 64;
                add.ifr6_ifindex = static_cast<int>(if_nametoindex("lo"));
                if (inet_pton(AF_INET6, address.c_str(), &add.ifr6_addr) != 1 ||
                    ioctl(control6, SIOCSIFADDR, &add) != 0) {
                    close(control6);
                    return fail("cannot add " + address + " to the namespace's loopback");
                }
            }
            close(control6);
        }
        body();
    });
    network.join();
    return why;
}

}  // namespace velloria::test
