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
    // Set when ok is false: what went wrong, readable by a person.
    std::string error;
};

// Performs the exchange on the calling thread and returns when it has ended.
// Only http and https URLs (including redirects) are loaded.
UrlReply loadUrl(const UrlRequest& request);

// The machine's text for an HTTP status code, e.g. "not found" for 404.
std::string localizedStatusText(long code);

}  // namespace ge::host
