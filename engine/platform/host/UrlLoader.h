#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ge::host {

// One HTTP exchange handed to the machine's URL loading. Plain data so that
// nothing above the host layer sees the transport library.
struct UrlRequest {
    std::string method = "GET";
    std::string url;
    // Header fields in the order they are sent; the caller has already merged
    // repeated names. A value is sent exactly as given (no trimming).
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<char> body;
    bool sendBody = false;
    // The whole exchange (connect, send, receive) must end within this time.
    long timeoutSeconds = 30;
    // Larger reply bodies fail the exchange instead of growing without bound.
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
    // DER certificate to use as the only trust anchor for HTTPS (pinning).
    // Empty: the system's certificate authorities. Either way the peer and
    // its host name are always verified.
    std::vector<unsigned char> pinnedCertificateDer;
    // When set and raised by another thread, the exchange ends early as a failure.
    const std::atomic<bool>* cancel = nullptr;
};

struct UrlReply {
    // True when a reply arrived, whatever its status code.
    bool ok = false;
    long statusCode = 0;
    // Header fields of the final reply in arrival order; repeated names are
    // joined into one field with ", " as a header dictionary does.
    std::vector<std::pair<std::string, std::string>> headerFields;
    std::vector<char> body;
    // Each "Set-Cookie" field of the final reply as received (kept apart, since
    // joining them with ", " would be ambiguous).
    std::vector<std::string> setCookieFields;
    // Set when ok is false: what went wrong, readable by a person.
    std::string error;
};

// A cookie as the machine parses it from a reply.
struct UrlCookie {
    std::string domain;  // lower case, without a leading '.'
    std::string path;
    std::string name;
    std::string value;
    bool secure = false;
    // Seconds since 1970; 0 when the cookie has no expiry (lasts the session).
    long expires = 0;
};

// Performs the exchange on the calling thread and returns when it has ended.
// Only http and https URLs (including redirects) are loaded.
UrlReply loadUrl(const UrlRequest& request);

// Reads one header line of a reply, as it arrived (with or without its line
// end), into reply.headerFields and reply.setCookieFields. A status line
// ("HTTP/...") starts both anew, since only the final reply's fields count; a
// line without a colon or a name is skipped. loadUrl reads every line this way.
void addReplyHeaderLine(UrlReply& reply, const char* data, std::size_t length);

// The cookies that the reply's "Set-Cookie" fields set for the URL. A cookie
// whose Domain attribute does not cover the URL's host is dropped. A Max-Age of
// zero or less makes a cookie that has expired (expires 1); one beyond the
// latest time there is lasts until then.
std::vector<UrlCookie> cookiesFromReply(const UrlReply& reply, const std::string& url);

// The URL's scheme and host in lower case; false for a URL that cannot be parsed.
bool splitUrl(const std::string& url, std::string& scheme, std::string& host, std::string& path);

// True when host is the domain itself or a subdomain of it ("a.example.com" is
// in "example.com"; "badexample.com" is not). Both in lower case.
bool hostInDomain(const std::string& host, const std::string& domain);

// The machine's text for an HTTP status code, e.g. "not found" for 404.
std::string localizedStatusText(long code);

}  // namespace ge::host
