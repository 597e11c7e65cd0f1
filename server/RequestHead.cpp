// How the gate reads the head of a request, and the replies it sends itself
// when it refuses one.
#include "RequestHead.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace velloria {

namespace {

// A NUL byte is ruled out by hand because strchr counts the string's closing NUL as found, so 0
// would otherwise pass as a token character.
bool isTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// Compares ASCII letters without regard to case, casting to unsigned char first so bytes above
// 0x7f never reach tolower as negative values.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Only spaces and tabs are stripped, at both ends. A text made of nothing else comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Whether the comma-separated list of a header (Connection) holds `token`, in any letter case.
bool hasToken(std::string_view list, std::string_view token) {
    // With no comma left, substr(0, npos) takes the rest of the list. So "keep-alive, Close"
    // matches "close" on its second piece. Empty pieces such as ",," are compared as empty and
    // never match.
    while (!list.empty()) {
        size_t comma = list.find(',');
        if (sameLetters(trimmed(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// Checks a request line, "METHOD target HTTP/1.x"; the reason it cannot be read,
// or empty, with the version's minor number in `minor`. The methods the server
// knows are all in capital letters.
std::string checkRequestLine(std::string_view line, int* minor) {
    // Tabs fall below 0x20 too, so a request line may separate its parts only by spaces.
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a control character in the request line";
    }
    // The method ends at the first space and the version begins after the last. For "GET /
    // HTTP/1.1", first is 3 and last is 5, so the target is " /", trimmed to "/". For "GET
    // HTTP/1.1", the part between is a lone space and is refused.
    size_t first = line.find(' ');
    size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == last || trimmed(line.substr(first, last - first)).empty()) {
        return "the request line is not a method, a target and a version";
    }
    std::string_view method = line.substr(0, first);
    if (method.empty() || !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return "the method is not in capital letters";
    }
    std::string_view version = line.substr(last + 1);
    // The version must match exactly, in capitals. `minor` is written only when it does.
    if (version == "HTTP/1.1") {
        *minor = 1;
    } else if (version == "HTTP/1.0") {
        *minor = 0;
    } else {
        return "the version is not HTTP/1.0 or HTTP/1.1";
    }
    return "";
}

const char* reason(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

// Builds a refusal verdict. `why` is only given for 400, and refusalReply puts it in that reply's
// body.
HeadVerdict refused(int status, std::string why = "") {
    HeadVerdict verdict;
    verdict.state = HeadVerdict::State::Refused;
    verdict.status = status;
    verdict.why = std::move(why);
    return verdict;
}

}  // namespace

// Scans the bytes received so far line by line. Every line must end in CRLF. When no blank line
// has come yet and the limit holds, the verdict comes back as first made, so more may be read and
// the whole head looked at again.
HeadVerdict inspectHead(const std::string& received, const GateLimits& limits) {
    const size_t size = received.size();
    size_t lineStart = 0;
    bool haveRequestLine = false;
    int minor = 1;
    size_t fields = 0;
    bool haveLength = false;
    size_t length = 0;
    bool transferEncoding = false;
    size_t hosts = 0;
    bool connectionClose = false;
    bool connectionKeepAlive = false;
    HeadVerdict verdict;
    for (size_t i = 0; i < size; ++i) {
        char c = received[i];
        if (c == '\r') {
            // A CR as the very last byte is let through, since its LF may come with the next read.
            if (i + 1 < size && received[i + 1] != '\n') return refused(400, "a CR without LF in the head");
            continue;
        }
        if (c != '\n') continue;
        // The i == 0 test keeps the look back from reading before the buffer.
        if (i == 0 || received[i - 1] != '\r') return refused(400, "a line of the head ends in LF without CR");
        // The limit counts every byte up to this LF. For example, with a limit of 8192 and an LF
        // at index 8192, 8193 bytes are too many. Before the request line is whole the answer is
        // 414, after it 431.
        if (i + 1 > limits.maxHeadBytes) return refused(haveRequestLine ? 431 : 414);
        std::string_view line(received.data() + lineStart, i - 1 - lineStart);
        if (!haveRequestLine) {
            if (line.empty()) return refused(400, "no request line");
            std::string why = checkRequestLine(line, &minor);
            if (!why.empty()) return refused(400, why);
            haveRequestLine = true;
        } else if (line.empty()) {
            // Checked in this order: both framings together are a 400, Transfer-Encoding alone is
            // a 411, then the body size is checked against its limit.
            if (transferEncoding && haveLength) return refused(400, "Content-Length with Transfer-Encoding");
            if (transferEncoding) return refused(411);
            if (length > limits.maxBodyBytes) return refused(413);
            // Which host is meant must be plain: one Host, and in HTTP/1.1 always one.
            if (hosts > 1) return refused(400, "Host given more than once");
            if (hosts == 0 && minor == 1) return refused(400, "no Host in an HTTP/1.1 request");
            verdict.state = HeadVerdict::State::Complete;
            // headBytes includes the blank line's CRLF, so the body starts at this offset.
            verdict.headBytes = i + 1;
            verdict.bodyBytes = length;
            // HTTP/1.0 closes unless keep-alive is asked for. A close token wins over keep-alive
            // in either version.
            verdict.closeAfter = connectionClose || (minor == 0 && !connectionKeepAlive);
            return verdict;
        } else {
            // Fields are counted before they are checked, so the limit holds even for lines that
            // would be refused anyway.
            if (++fields > limits.maxHeaderFields) return refused(431);
            if (line.front() == ' ' || line.front() == '\t') return refused(400, "a folded header line");
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) return refused(400, "a header line without a colon");
            std::string_view name = line.substr(0, colon);
            if (name.empty() || !std::all_of(name.begin(), name.end(),
                                             [](char n) { return isTokenChar(static_cast<unsigned char>(n)); })) {
                return refused(400, "a header line without a field name before its colon");
            }
            std::string_view value = trimmed(line.substr(colon + 1));
            if (sameLetters(name, "Content-Length")) {
                if (haveLength) return refused(400, "Content-Length given more than once");
                // At most 18 digits keeps the value under 10^18, well inside the unsigned 64-bit
                // range, so stoull below cannot throw.
                if (value.empty() || value.size() > 18 ||
                    !std::all_of(value.begin(), value.end(), [](char d) { return d >= '0' && d <= '9'; })) {
                    return refused(400, "Content-Length is not a number");
                }
                haveLength = true;
                length = std::stoull(std::string(value));
            } else if (sameLetters(name, "Transfer-Encoding")) {
                transferEncoding = true;
            } else if (sameLetters(name, "Host")) {
                ++hosts;
            } else if (sameLetters(name, "Connection")) {
                connectionClose = connectionClose || hasToken(value, "close");
                connectionKeepAlive = connectionKeepAlive || hasToken(value, "keep-alive");
            } else if (sameLetters(name, "Range")) {
                // Kept as offsets into `received`, from the line's start through its CRLF.
                verdict.rangeLines.emplace_back(lineStart, i + 1);
            } else if (sameLetters(name, "Expect") && sameLetters(value, "100-continue")) {
                verdict.expectContinue = true;
                verdict.expectBegin = lineStart;
                verdict.expectEnd = i + 1;
            }
        }
        lineStart = i + 1;
    }
    // A head still without its blank line but already past the limit is refused, so one that never
    // ends cannot grow without bound.
    if (size > limits.maxHeadBytes) return refused(haveRequestLine ? 431 : 414);
    return verdict;
}

// Content-Length is taken from the body built here, and every refusal closes the connection.
std::string refusalReply(int status, const std::string& why) {
    std::string body;
    switch (status) {
        case 400: body = "bad request: " + why + "\n"; break;
        case 408: body = "request timeout\n"; break;
        case 411: body = "length required\n"; break;
        case 413: body = "request too large\n"; break;
        case 414: body = "request line too long\n"; break;
        case 431: body = "request header fields too large\n"; break;
        case 503: body = "too many connections\n"; break;
        default: body = "request refused\n"; break;
    }
    return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace velloria
