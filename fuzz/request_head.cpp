// The head of a request as the game server's gate reads it (inspectHead), from
// the bytes any client may send. Each input is read as it is, and it also makes
// a request of its own: a head that keeps every rule, and that head broken in
// each of the ways the README says the server refuses, what is left of the input
// saying how. Each is read with the gate's default limits and with tiny ones
// taken from the input, so that the 413, 414 and 431 refusals come too. What
// must hold:
// - a complete head is no longer than what came and within the limits, it ends
//   at the first blank line, and the Range and Expect lines it reports (which
//   the gate cuts out) are whole header lines of it, every Range line among them;
// - a head that is not complete yet is within the head's limit: beyond it the
//   gate refuses at once rather than wait for more;
// - a refusal has one of the statuses the README names, 414 and 431 only beyond
//   their limits, 413 only for a body beyond its limit, and its reply is a whole
//   reply that ends the connection;
// - the head that keeps the rules is complete, as long as it is, with the body,
//   the Range and Expect lines and the closing that it says; broken, it is never
//   complete;
// - the gate reads a request again each time more of it comes, and acts on the
//   first verdict that is not "incomplete": a part of the bytes that is complete
//   is complete alike with all of them, and a part refused is refused whole (for
//   one reason or another), so a request read in pieces fares as one read whole;
// - tighter limits only refuse more: what they take is taken alike without them.
// A method the server does not know, in capital letters, passes the gate and is
// refused by the HTTP library behind it, so that is not asked of the gate here.
#include "GateLimits.h"
#include "RequestHead.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using velloria::GateLimits;
using velloria::HeadVerdict;
using velloria::inspectHead;
using State = HeadVerdict::State;

void check(bool promise) {
    if (!promise) std::abort();
}

std::string lowered(std::string_view text) {
    std::string low(text);
    for (char& c : low) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return low;
}

size_t occurrences(std::string_view text, std::string_view what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Whether the line of `head` that starts at `begin` is a field of that name (in
// any letter case), the colon right behind it.
bool fieldNamed(std::string_view head, size_t begin, std::string_view name) {
    return head.size() - begin > name.size() && lowered(head.substr(begin, name.size())) == name &&
           head[begin + name.size()] == ':';
}

bool sameVerdict(const HeadVerdict& a, const HeadVerdict& b) {
    return a.state == b.state && a.status == b.status && a.headBytes == b.headBytes && a.bodyBytes == b.bodyBytes &&
           a.expectContinue == b.expectContinue && a.expectBegin == b.expectBegin && a.expectEnd == b.expectEnd &&
           a.rangeLines == b.rangeLines && a.closeAfter == b.closeAfter;
}

// Whether `reply` is one whole HTTP/1.1 reply of that status: a status line,
// header lines of a name and a value, the blank line, a body of just its
// Content-Length, every line ending in CR LF; and it says Connection: close.
bool isClosingReply(const std::string& reply, int status) {
    const size_t blank = reply.find("\r\n\r\n");
    if (blank == std::string::npos) return false;
    const std::string_view head(reply.data(), blank + 2);
    const size_t bodySize = reply.size() - blank - 4;
    const std::string statusLine = "HTTP/1.1 " + std::to_string(status) + " ";
    size_t lengths = 0;
    bool closes = false;
    for (size_t begin = 0; begin < head.size();) {
        const size_t end = head.find("\r\n", begin);
        const std::string_view line = head.substr(begin, end - begin);
        if (line.find_first_of("\r\n") != std::string_view::npos) return false;
        if (begin == 0) {
            if (line.size() <= statusLine.size() || line.substr(0, statusLine.size()) != statusLine) return false;
        } else {
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0) return false;
            const std::string name = lowered(line.substr(0, colon));
            if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) return false;
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            if (name == "content-length") {
                ++lengths;
                if (value != std::to_string(bodySize)) return false;
            }
            if (name == "connection" && lowered(value) == "close") closes = true;
        }
        begin = end + 2;
    }
    return lengths == 1 && closes;
}

// What the verdict on all of `text` must be, whatever it is.
void checkVerdict(const std::string& text, const HeadVerdict& verdict, const GateLimits& limits) {
    if (verdict.state == State::Complete) {
        check(verdict.headBytes <= text.size());
        const std::string_view head(text.data(), verdict.headBytes);
        check(text.find("\r\n\r\n") + 4 == verdict.headBytes);
        check(verdict.headBytes <= limits.maxHeadBytes);
        check(verdict.bodyBytes <= limits.maxBodyBytes);
        check(occurrences(head, "\r\n") - 2 <= limits.maxHeaderFields);
        // No CR or LF in it but the pairs that end its lines: two readers could
        // take a lone one differently.
        check(occurrences(head, "\r") == occurrences(head, "\r\n") &&
              occurrences(head, "\n") == occurrences(head, "\r\n"));
        // The lines the gate cuts out of the request are whole header lines of the
        // head, apart from each other, never the request line or the blank line.
        std::vector<std::pair<size_t, size_t>> lines = verdict.rangeLines;
        if (verdict.expectContinue) lines.emplace_back(verdict.expectBegin, verdict.expectEnd);
        std::sort(lines.begin(), lines.end());
        for (size_t k = 0; k < lines.size(); ++k) {
            const size_t begin = lines[k].first, end = lines[k].second;
            check(begin >= 2 && begin + 2 < end && end + 2 <= head.size());
            check(head.substr(begin - 2, 2) == "\r\n" && head.find("\r\n", begin) == end - 2);
            if (k > 0) check(lines[k - 1].second <= begin);
        }
        for (const auto& range : verdict.rangeLines) check(fieldNamed(head, range.first, "range"));
        if (verdict.expectContinue) check(fieldNamed(head, verdict.expectBegin, "expect"));
        // Every Range line is cut out: a range the library behind applied could
        // make a reply far larger than its page.
        check(occurrences(lowered(head), "\r\nrange:") == verdict.rangeLines.size());
        return;
    }
    if (verdict.state == State::Incomplete) {
        // More than the limit of a head is refused at once, not waited on.
        check(text.size() <= limits.maxHeadBytes);
        return;
    }
    const int status = verdict.status;
    check(status == 400 || status == 411 || status == 413 || status == 414 || status == 431);
    if (status == 400) check(!verdict.why.empty());
    check(isClosingReply(velloria::refusalReply(status, verdict.why), status));
    if (status == 414) {
        // The request line alone is beyond the limit.
        const size_t lf = text.find('\n');
        check(lf == std::string::npos ? text.size() > limits.maxHeadBytes : lf + 1 > limits.maxHeadBytes);
    }
    if (status == 431) check(text.size() > limits.maxHeadBytes || occurrences(text, "\n") > limits.maxHeaderFields + 1);
    if (status == 413) {
        // Without the body's limit the head is never taken with a body within it.
        GateLimits open = limits;
        open.maxBodyBytes = static_cast<size_t>(-1);
        const HeadVerdict unlimited = inspectHead(text, open);
        check(unlimited.state != State::Complete || unlimited.bodyBytes > limits.maxBodyBytes);
    }
}

// Lengths at which to read a part of `text` as if no more had come yet: all of
// them for a short text, else some spread over it, the reads that end right
// behind a CR, and around the end of the head.
std::vector<size_t> partLengths(const std::string& text, const HeadVerdict& whole) {
    std::vector<size_t> lengths;
    if (text.size() <= 96) {
        for (size_t n = 1; n < text.size(); ++n) lengths.push_back(n);
        return lengths;
    }
    for (size_t k = 1; k < 8; ++k) lengths.push_back(text.size() * k / 8);
    for (size_t at = text.find('\r'), found = 0; at != std::string::npos && found < 8; at = text.find('\r', at + 1)) {
        lengths.push_back(at + 1);
        ++found;
    }
    if (whole.state == State::Complete) {
        for (size_t n = whole.headBytes - 2; n <= whole.headBytes && n < text.size(); ++n) lengths.push_back(n);
    }
    return lengths;
}

// Reads `text` whole and in parts, with these limits; the verdict on it whole.
HeadVerdict readAllWays(const std::string& text, const GateLimits& limits) {
    const HeadVerdict whole = inspectHead(text, limits);
    checkVerdict(text, whole, limits);
    for (size_t length : partLengths(text, whole)) {
        const HeadVerdict part = inspectHead(text.substr(0, length), limits);
        if (part.state == State::Complete) check(sameVerdict(part, whole));
        if (part.state == State::Refused) check(whole.state == State::Refused);
    }
    return whole;
}

// Tiny limits for a text of that size, from `knob`: the head's limit within the
// text, often below its request line, a few header fields and a small body.
GateLimits tinyLimits(uint32_t knob, size_t size) {
    GateLimits limits;
    limits.maxHeadBytes = 1 + knob % std::min(std::max<size_t>(size, 1), limits.maxHeadBytes);
    limits.maxHeaderFields = (knob >> 16) % 8;
    limits.maxBodyBytes = (knob >> 19) % 64;
    return limits;
}

// Reads `text` with the default limits and with tiny ones; the two verdicts.
std::pair<HeadVerdict, HeadVerdict> readWithLimits(const std::string& text, uint32_t knob) {
    const HeadVerdict usual = readAllWays(text, GateLimits{});
    const HeadVerdict tiny = readAllWays(text, tinyLimits(knob, text.size()));
    if (tiny.state == State::Complete) check(sameVerdict(tiny, usual));
    if (usual.state == State::Refused) check(tiny.state != State::Complete);
    return {usual, tiny};
}

// A request made from the fuzzer's bytes that keeps every rule, kept as its
// parts so that one of them can be broken.
struct Request {
    enum class Kind { Host, Length, Connection, Expect, Range, Other };
    struct Field {
        Kind kind;
        std::string line;  // without its line end
    };
    std::string method, target, version;
    std::vector<Field> fields;
    std::string after;  // what follows the head: its body, and more
    // What the gate is to make of the head.
    size_t bodyBytes = 0;
    bool closeAfter = false;

    std::string requestLine() const { return method + " " + target + " " + version; }
    std::string head() const {
        std::string text = requestLine() + "\r\n";
        for (const Field& field : fields) text += field.line + "\r\n";
        return text + "\r\n";
    }
};

class Maker {
  public:
    explicit Maker(FuzzedDataProvider& in) : _in(in) {}

    // Letters of `word` in upper or lower case, at least one lower with `lower`.
    std::string anyCase(const std::string& word, bool lower = false) {
        std::string text = word;
        bool anyLower = false;
        for (char& c : text) {
            if (std::isalpha(static_cast<unsigned char>(c)) && _in.ConsumeBool()) {
                c = static_cast<char>(c ^ 0x20);
                anyLower = anyLower || (c >= 'a' && c <= 'z');
            }
        }
        if (lower && !anyLower) {
            for (char& c : text) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                    break;
                }
            }
        }
        return text;
    }
    // Blanks that may stand around a value.
    std::string blanks() {
        const char blank = _in.ConsumeBool() ? ' ' : '\t';
        return std::string(_in.ConsumeIntegralInRange(0, 2), blank);
    }
    // Bytes of a field value: anything but control characters (a tab is one of them).
    std::string value(size_t most = 24) {
        std::string text = _in.ConsumeBytesAsString(_in.ConsumeIntegralInRange<size_t>(0, most));
        for (char& c : text) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && u != '\t') || u == 0x7f) c = static_cast<char>('a' + u % 26);
        }
        return text;
    }
    // Visible characters, no blank.
    std::string visible(size_t most = 24) {
        std::string text = _in.ConsumeBytesAsString(_in.ConsumeIntegralInRange<size_t>(0, most));
        for (char& c : text) c = static_cast<char>(0x21 + static_cast<unsigned char>(c) % 94);
        return text;
    }
    // The characters of a field name.
    std::string token(size_t least, size_t most) {
        static constexpr char kChars[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-.^_`|~";
        std::string text;
        for (size_t n = _in.ConsumeIntegralInRange(least, most); n > 0; --n) {
            text += kChars[_in.ConsumeIntegralInRange<size_t>(0, sizeof kChars - 2)];
        }
        return text;
    }
    std::string digits(size_t least, size_t most) {
        std::string text;
        for (size_t n = _in.ConsumeIntegralInRange(least, most); n > 0; --n) {
            text += static_cast<char>('0' + _in.ConsumeIntegralInRange(0, 9));
        }
        return text;
    }
    std::string field(const char* name, const std::string& value) {
        std::string line = anyCase(name) + ":" + blanks();
        return line + value + blanks();
    }
    // Puts the line among the header lines, anywhere.
    void place(Request& request, Request::Kind kind, std::string line) {
        const size_t at = _in.ConsumeIntegralInRange<size_t>(0, request.fields.size());
        request.fields.insert(request.fields.begin() + static_cast<std::ptrdiff_t>(at), {kind, std::move(line)});
    }

    Request request() {
        Request r;
        r.method = _in.PickValueInArray({"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"});
        r.target = "/" + visible();
        const bool old = _in.ConsumeBool();
        r.version = old ? "HTTP/1.0" : "HTTP/1.1";
        if (!old || _in.ConsumeBool()) place(r, Request::Kind::Host, field("Host", visible()));
        if (_in.ConsumeBool()) {
            r.bodyBytes = _in.ConsumeIntegralInRange<size_t>(0, GateLimits{}.maxBodyBytes);
            const std::string zeros(_in.ConsumeIntegralInRange(0, 2), '0');
            place(r, Request::Kind::Length, field("Content-Length", zeros + std::to_string(r.bodyBytes)));
        }
        bool close = false, keepAlive = false;
        if (_in.ConsumeBool()) {
            static const struct {
                const char* value;
                bool close, keepAlive;
            } kConnections[] = {
                {"close", true, false},           {"keep-alive", false, true}, {"Upgrade", false, false},
                {"TE, Close", true, false},       {"closed", false, false},    {"keep-alive , upgrade", false, true},
                {"close,keep-alive", true, true}, {"keepalive", false, false},
            };
            const auto& connection = kConnections[_in.ConsumeIntegralInRange<size_t>(0, std::size(kConnections) - 1)];
            close = connection.close;
            keepAlive = connection.keepAlive;
            place(r, Request::Kind::Connection, field("Connection", anyCase(connection.value)));
        }
        r.closeAfter = close || (old && !keepAlive);
        if (_in.ConsumeBool()) place(r, Request::Kind::Expect, field("Expect", anyCase("100-continue")));
        for (int n = _in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
            const std::string first = digits(1, 4);
            place(r, Request::Kind::Range, field("Range", "bytes=" + first + "-" + digits(0, 4)));
        }
        for (int n = _in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
            std::string name = "X-" + token(0, 12);
            place(r, Request::Kind::Other, field(name.c_str(), value()));
        }
        // The body, and the same request again right behind it or not.
        r.after = std::string(r.bodyBytes, 'b');
        if (_in.ConsumeBool()) r.after += r.head();
        return r;
    }

  private:
    FuzzedDataProvider& _in;
};

// What the head that keeps every rule must come to with the default limits.
void checkKept(const Request& request, const HeadVerdict& verdict) {
    const std::string head = request.head();
    check(verdict.state == State::Complete);
    check(verdict.headBytes == head.size() && verdict.bodyBytes == request.bodyBytes);
    check(verdict.closeAfter == request.closeAfter);
    std::vector<std::pair<size_t, size_t>> ranges;
    bool expect = false;
    size_t begin = request.requestLine().size() + 2;
    for (const Request::Field& field : request.fields) {
        const size_t end = begin + field.line.size() + 2;
        if (field.kind == Request::Kind::Range) ranges.emplace_back(begin, end);
        if (field.kind == Request::Kind::Expect) {
            expect = true;
            check(verdict.expectBegin == begin && verdict.expectEnd == end);
        }
        begin = end;
    }
    check(verdict.expectContinue == expect && verdict.rangeLines == ranges);
}

// The ways to break a head that the README says the server refuses.
enum Defect {
    kLengthTwice,
    kLengthNotANumber,
    kLengthAndEncoding,
    kEncodingWithoutLength,
    kNoFieldName,
    kBareCrOrLf,
    kFolded,
    kHostTwice,
    kNoHost,
    kControlInRequestLine,
    kOtherVersion,
    kLowerCaseMethod,
    kDefects
};

// The head of `request` broken in that way.
std::string broken(Request r, int defect, Maker& make, FuzzedDataProvider& in) {
    using Kind = Request::Kind;
    auto drop = [&r](Kind kind) {
        r.fields.erase(std::remove_if(r.fields.begin(), r.fields.end(),
                                      [kind](const Request::Field& field) { return field.kind == kind; }),
                       r.fields.end());
    };
    auto has = [&r](Kind kind) {
        return std::any_of(r.fields.begin(), r.fields.end(),
                           [kind](const Request::Field& f) { return f.kind == kind; });
    };
    switch (defect) {
        case kLengthTwice: {
            drop(Kind::Length);
            const std::string length = make.digits(1, 5);
            make.place(r, Kind::Length, make.field("Content-Length", length));
            make.place(r, Kind::Length, make.field("Content-Length", in.ConsumeBool() ? length : make.digits(1, 5)));
            break;
        }
        case kLengthNotANumber: {
            drop(Kind::Length);
            // Digits with anything else among them (often what some readers of
            // numbers take), or no digits at all.
            std::string length;
            if (in.ConsumeBool()) {
                const char odd = in.ConsumeBool() ? in.PickValueInArray({'+', '-', ' ', '\t', ',', '.', 'x', 'e'})
                                                  : static_cast<char>(in.ConsumeIntegral<uint8_t>());
                const bool blank = odd == ' ' || odd == '\t';
                if (odd < '0' || odd > '9') {
                    length = make.digits(blank, 4) + odd;
                    length += make.digits(blank, 4);
                }
            }
            make.place(r, Kind::Length, make.field("Content-Length", length));
            break;
        }
        case kLengthAndEncoding:
        case kEncodingWithoutLength:
            if (defect == kEncodingWithoutLength) {
                drop(Kind::Length);
            } else if (!has(Kind::Length)) {
                make.place(r, Kind::Length, make.field("Content-Length", make.digits(1, 4)));
            }
            make.place(r, Kind::Other,
                       make.field("Transfer-Encoding", in.ConsumeBool() ? make.anyCase("chunked") : make.value()));
            break;
        case kNoFieldName: {
            std::string line;
            switch (in.ConsumeIntegralInRange(0, 2)) {
                case 0:  // no colon
                    line = make.token(1, 2);
                    line += make.value();
                    std::replace(line.begin(), line.end(), ':', '=');
                    break;
                case 1:  // nothing before the colon
                    line = ":" + make.value();
                    break;
                default: {  // a name with a character that cannot be in one
                    static constexpr char kNot[] = " \t\"(),/;<=>?@[\\]{}\x7f\x80\xff";
                    const char* names[] = {"Host", "Content-Length", "Transfer-Encoding", "X-A", ""};
                    line = make.anyCase(in.PickValueInArray(names));
                    line += make.token(0, 3);
                    line += kNot[in.ConsumeIntegralInRange<size_t>(0, sizeof kNot - 2)];
                    line += make.token(0, 3) + ":";
                    line += make.value();
                }
            }
            make.place(r, Kind::Other, line);
            break;
        }
        case kBareCrOrLf: {
            // A CR or LF put anywhere before the blank line's own, or in place of a
            // line's CR LF.
            std::string head = r.head();
            const char lone = in.ConsumeBool() ? '\r' : '\n';
            if (in.ConsumeBool()) {
                head.insert(in.ConsumeIntegralInRange<size_t>(0, head.size() - 2), 1, lone);
            } else {
                std::vector<size_t> ends;
                for (size_t at = head.find("\r\n"); at + 2 < head.size(); at = head.find("\r\n", at + 2)) {
                    ends.push_back(at);
                }
                head.replace(ends[in.ConsumeIntegralInRange<size_t>(0, ends.size() - 1)], 2, 1, lone);
            }
            return head;
        }
        case kFolded: {
            std::string line(in.ConsumeIntegralInRange(1, 3), ' ');
            if (in.ConsumeBool()) line[0] = '\t';
            make.place(r, Kind::Other, line + make.value());
            break;
        }
        case kHostTwice: {
            // The same line again, or another.
            const auto host = std::find_if(r.fields.begin(), r.fields.end(),
                                           [](const Request::Field& field) { return field.kind == Kind::Host; });
            const bool had = host != r.fields.end();
            const std::string again = had && in.ConsumeBool() ? host->line : make.field("Host", make.visible());
            if (!had) make.place(r, Kind::Host, make.field("Host", make.visible()));
            make.place(r, Kind::Host, again);
            break;
        }
        case kNoHost: {
            r.version = "HTTP/1.1";
            drop(Kind::Host);
            // Fields whose names are near Host's.
            const char* nearly[] = {"Hosts", "X-Host", "Host-Name", "Ghost", "Hos"};
            for (int n = in.ConsumeIntegralInRange(0, 2); n > 0; --n) {
                make.place(r, Kind::Other, make.field(in.PickValueInArray(nearly), make.visible()));
            }
            break;
        }
        case kControlInRequestLine: {
            std::string head = r.head();
            const uint8_t code = in.ConsumeIntegralInRange<uint8_t>(0, 0x20);
            head.insert(in.ConsumeIntegralInRange<size_t>(0, r.requestLine().size()), 1,
                        static_cast<char>(code < 0x20 ? code : 0x7f));
            return head;
        }
        case kOtherVersion: {
            switch (in.ConsumeIntegralInRange(0, 2)) {
                case 0:
                    r.version = "HTTP/" + make.digits(1, 2) + ".";
                    r.version += make.digits(1, 2);
                    break;
                case 1:
                    r.version = make.anyCase(in.ConsumeBool() ? "HTTP/1.1" : "HTTP/1.0", true);
                    break;
                default:
                    r.version = make.visible(10);
            }
            if (r.version == "HTTP/1.0" || r.version == "HTTP/1.1") r.version += "0";
            break;
        }
        case kLowerCaseMethod:
            r.method = make.anyCase(r.method, true);
            break;
    }
    return r.head();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input as it came.
    uint32_t knob = 0;
    for (size_t n = size < 4 ? 0 : size - 4; n < size; ++n) knob = knob << 8 | data[n];
    readWithLimits(std::string(reinterpret_cast<const char*>(data), size), knob);

    // A request made of it, kept, and broken in each way by what is left of it.
    FuzzedDataProvider in(data, size);
    Maker make(in);
    knob = in.ConsumeIntegral<uint32_t>();
    const Request request = make.request();
    checkKept(request, readWithLimits(request.head() + request.after, knob).first);
    const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    for (int defect = 0; defect < kDefects; ++defect) {
        FuzzedDataProvider how(rest.data(), rest.size());
        Maker breaker(how);
        const auto verdicts = readWithLimits(broken(request, defect, breaker, how), knob);
        check(verdicts.first.state != State::Complete && verdicts.second.state != State::Complete);
    }
    return 0;
}
