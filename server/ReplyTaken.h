#pragma once

#include <cstdint>
#include <optional>

namespace velloria {

// What the system tells of the bytes a connection sends its client (TCP_INFO),
// as far as the gate needs it to see whether the client takes its reply.
struct SentCounters {
    uint64_t acked;        // acknowledged by the client's system
    uint32_t window;       // the room its system offers beyond them
    uint64_t sent;         // sent, those sent again among them
    uint64_t retransmits;  // sent again
};

// The counters of the connection on `fd`; none when the system cannot tell
// (before Linux 5.4, which has them).
std::optional<SentCounters> sentCounters(int fd);

// Whether a reply that waits for its client is being taken, from one look at
// the system's counters to the next. What counts is what the client takes,
// as its system offers room further on: where that room ends (the bytes it
// acknowledged and its window beyond them) moves on as the client reads and
// its system offers the room again. The system makes room for more of a reply
// only once the client has taken a good part of what it holds, which a client
// reading slowly does less often than the write limit, so that room cannot
// tell. Bytes that the client's system acknowledges are no bytes taken: it
// takes as many as it has room for without the client reading, and on a busy
// machine or a slow link acknowledges them long after the reply began to
// wait. Nor is room it offers further on as they come: its window may grow
// with them while the system has not filled the room offered. So room further
// on counts only once a look has seen the system send up to the end of the
// room.
class ReplyTaken {
  public:
    // A reply begins to wait: nothing seen of it yet.
    void begin() { _roomEnd = -1; }
    // A look at the counters (none: the system cannot tell); true when the
    // client has taken some of the reply since the look before.
    bool look(const std::optional<SentCounters>& counters);

  private:
    // Where the room offered ended when the last look saw it, -1 until a look
    // has seen the system send bytes up to it during the reply.
    int64_t _roomEnd = -1;
};

}  // namespace velloria
