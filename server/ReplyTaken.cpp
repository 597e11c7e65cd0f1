#include "ReplyTaken.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstddef>

namespace velloria {

namespace {

// What the system tells of a connection (TCP_INFO) as Linux gives it since
// 5.4: the C library's struct ends before the fields the gate reads.
struct TcpInfo {
    tcp_info known;
    uint64_t pacingRate, maxPacingRate, bytesAcked, bytesReceived;
    uint32_t segsOut, segsIn, notsentBytes, minRtt, dataSegsIn, dataSegsOut;
    uint64_t deliveryRate, busyTime, rwndLimited, sndbufLimited;
    uint32_t delivered, deliveredCe;
    uint64_t bytesSent, bytesRetrans;
    uint32_t dsackDups, reordSeen, rcvOoopack, sndWnd;
};
static_assert(offsetof(TcpInfo, bytesAcked) == 120 && offsetof(TcpInfo, sndWnd) == 228, "Linux's layout");

}  // namespace

std::optional<SentCounters> sentCounters(int fd) {
    TcpInfo info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || size < sizeof info) return std::nullopt;
    return SentCounters{info.bytesAcked, info.sndWnd, info.bytesSent, info.bytesRetrans};
}

bool ReplyTaken::look(const std::optional<SentCounters>& counters) {
    if (!counters) return false;
    const uint64_t end = counters->acked + counters->window;
    const bool filled = counters->sent - counters->retransmits >= end;
    const bool took = _roomEnd >= 0 && static_cast<int64_t>(end) > _roomEnd;
    if (took || filled) _roomEnd = static_cast<int64_t>(end);
    return took;
}

}  // namespace velloria
