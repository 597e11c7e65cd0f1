#pragma once

#include "GateLimits.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace velloria {

// What the gate decides about the bytes of a request received so far.
struct HeadVerdict {
    enum class State { Incomplete, Complete, Refused };
    State state = State::Incomplete;
    int status = 0;        // Refused: the reply's status
    std::string why;       // Refused: the reason, for a 400 reply
    size_t headBytes = 0;  // Complete: the request line and headers with the blank line
    size_t bodyBytes = 0;  // Complete: the body's length from Content-Length (0 without)
    bool expectContinue = false;
    size_t expectBegin = 0, expectEnd = 0;  // the Expect line, when there is one
    // Complete: the Range lines, from their start to the end of their line end.
    // They are taken out before the request is handed on.
    std::vector<std::pair<size_t, size_t>> rangeLines;
    // Complete: the client closes after this request (Connection: close, or
    // HTTP/1.0 without keep-alive).
    bool closeAfter = false;
};

// Reads the head of a request from the start of `received`: whether it is
// complete, or refused and with which status. What is refused, and why, is
// listed once, for the operator, in the README ("What the server refuses, and
// why"): heads that two HTTP readers could read differently, request lines the
// gate cannot read, and heads beyond the limits.
// Every reply is the whole of what was asked for: a Range field is never
// applied, so that no reply is larger than the page it serves (one request may
// ask for thousands of ranges, each the whole page).
HeadVerdict inspectHead(const std::string& received, const GateLimits& limits);

// The whole reply the gate sends itself for a refused request (`why` for a 400),
// or for a newcomer turned away (503); it always ends the connection.
std::string refusalReply(int status, const std::string& why);

}  // namespace velloria
