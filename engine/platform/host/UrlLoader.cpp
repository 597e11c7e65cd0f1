/*
 * Loads HTTP and HTTPS URLs through libcurl, which is opened at run time and called through a
 * table of function pointers, and parses what comes back. loadUrl sets up one blocking transfer
 * whose three callbacks share a Transfer record: header lines go through addReplyHeaderLine, body
 * bytes are checked against the size limit, and progress calls poll the cancel flag. When the
 * transfer fails, the reply is emptied down to an error text. splitUrl uses curl's URL parser, and
 * cookiesFromReply builds on it, with hostInDomain deciding whether a Domain attribute applies to
 * the URL's host. Each entry point that needs curl first calls curlLibrary, which opens the
 * library once.
 */
#include "platform/host/UrlLoader.h"

#include "platform/host/SharedLibrary.h"

// The calls go through a table of pointers; curl.h's type-checking wrappers would
// stand in the way of calling through it.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace ge::host {

namespace {

// Every libcurl function this file calls, in one list that is expanded twice below: once to
// declare the pointers and once to bind them. A new call needs its name added only here.
#define GE_CURL_FUNCTIONS(X)                                                                              \
    X(curl_global_init)                                                                                   \
    X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_getinfo) X(curl_easy_strerror) \
    X(curl_easy_cleanup) X(curl_slist_append) X(curl_slist_free_all) X(curl_url) X(curl_url_set)         \
    X(curl_url_get) X(curl_url_cleanup) X(curl_free) X(curl_getdate)

// One pointer member per function named in GE_CURL_FUNCTIONS.
struct Curl {
    GE_CURL_FUNCTIONS(GE_LIBRARY_POINTER)
};

// libcurl, opened and set up the first time a URL is loaded or read (it brings the
// TLS, HTTP/2 and directory libraries with it); null when the system has none.
const Curl* curlLibrary() {
    // A function-local static is initialised exactly once, even across threads, so every later
    // call returns the same pointer. That includes null: a failed open is not retried.
    static const Curl* const loaded = []() -> const Curl* {
        // Both are static so that the library stays open and the returned pointer into the table
        // stays valid after the lambda returns.
        static SharedLibrary library("URL loading");
        static Curl table;
        bool found = library.open({GE_CURL_LIBRARY});
        if (!found) return nullptr;
        // found is checked again after binding, so a library on which binding reports failure
        // through found is treated as absent.
        GE_CURL_FUNCTIONS(GE_LIBRARY_BIND)
        if (!found) return nullptr;
        // Runs once, before any easy handle exists, because it sits inside the once-only
        // initialiser.
        table.curl_global_init(CURL_GLOBAL_DEFAULT);
        return &table;
    }();
    return loaded;
}

// The state shared by the header, body and progress callbacks through curl's user pointer. It
// lives on loadUrl's stack for the length of one transfer.
struct Transfer {
    const UrlRequest* request = nullptr;
    UrlReply* reply = nullptr;
    bool bodyTooLarge = false;
};

// Strips spaces, tabs, CR and LF from both ends; "  a b\r\n" gives "a b". An empty or all-blank
// text gives "".
std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Returning the full length tells curl the line was taken; any other count would abort the
// transfer.
size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t length = size * count;
    addReplyHeaderLine(*transfer->reply, data, length);
    return length;
}

// When a cookie of Max-Age seconds, received now, expires. Zero or less means at
// once: the earliest time there is (0 would mean "at the end of the session");
// an age beyond the end of time keeps the cookie to the latest time there is.
long expiryAfterMaxAge(long seconds, long now) {
    // For example, seconds 0 gives 1; now 1000 with seconds 60 gives 1060; now LONG_MAX-10 with
    // seconds 20 gives LONG_MAX.
    if (seconds <= 0) return 1;
    // A negative clock is clamped so that LONG_MAX - now below cannot overflow.
    if (now < 0) now = 0;
    return seconds > LONG_MAX - now ? LONG_MAX : now + seconds;
}

size_t onBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t length = size * count;
    auto& body = transfer->reply->body;
    // The check comes before appending, so the body never exceeds the limit. With a limit of 100,
    // 90 bytes held and a chunk of 20, 110 > 100 rejects the chunk.
    if (body.size() + length > transfer->request->maxBodyBytes) {
        transfer->bodyTooLarge = true;
        return 0;  // makes the transfer fail
    }
    body.insert(body.end(), data, data + length);
    return length;
}

// curl calls this periodically even while no data flows, so a raised flag is seen during a stall.
// A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::atomic<bool>* cancel = transfer->request->cancel;
    return (cancel && cancel->load()) ? 1 : 0;
}

// Base64-encodes the DER bytes and wraps them in PEM armour. Each 3 input bytes become 4
// characters; a trailing single byte becomes 2 characters and "==".
std::string pemFromDer(const std::vector<unsigned char>& der) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (size_t i = 0; i < der.size(); i += 3) {
        // Packs up to three bytes into a 24-bit value; bytes past the end stay zero and are
        // replaced by '=' padding below.
        unsigned value = der[i] << 16;
        if (i + 1 < der.size()) value |= der[i + 1] << 8;
        if (i + 2 < der.size()) value |= der[i + 2];
        encoded += kAlphabet[(value >> 18) & 63];
        encoded += kAlphabet[(value >> 12) & 63];
        encoded += i + 1 < der.size() ? kAlphabet[(value >> 6) & 63] : '=';
        encoded += i + 2 < der.size() ? kAlphabet[value & 63] : '=';
    }
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    // Splits the base64 text into lines of 64 characters; the last line may be shorter.
    for (size_t i = 0; i < encoded.size(); i += 64) pem += encoded.substr(i, 64) + "\n";
    pem += "-----END CERTIFICATE-----\n";
    return pem;
}

}  // namespace

void addReplyHeaderLine(UrlReply& reply, const char* data, size_t length) {
    std::string line(data, length);
    auto& fields = reply.headerFields;
    // Lines shorter than five characters cannot match here and fall through to the colon check.
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new status line: an interim or redirect reply came before, and only
        // the final reply's fields count.
        fields.clear();
        reply.setCookieFields.clear();
        return;
    }
    size_t colon = line.find(':');
    // This also skips the empty line that ends each header block.
    if (colon == std::string::npos) return;
    std::string name = trimmed(line.substr(0, colon));
    std::string value = trimmed(line.substr(colon + 1));
    if (name.empty()) return;
    // A Set-Cookie field is kept here and is also joined into headerFields below.
    if (strcasecmp(name.c_str(), "Set-Cookie") == 0) reply.setCookieFields.push_back(value);
    // The name match ignores case and keeps the first spelling: "Vary: a" then "vary: b" gives
    // ("Vary", "a, b").
    for (auto& field : fields) {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            field.second += ", " + value;
            return;
        }
    }
    fields.emplace_back(name, value);
}

UrlReply loadUrl(const UrlRequest& request) {
    UrlReply reply;
    const Curl* const lib = curlLibrary();
    if (!lib) {
        reply.error = "URL loading is not available (libcurl could not be opened)";
        return reply;
    }
    CURL* curl = lib->curl_easy_init();
    if (!curl) {
        reply.error = "could not start a URL transfer";
        return reply;
    }
    Transfer transfer;
    transfer.request = &request;
    transfer.reply = &reply;
    // Zeroed so that an empty first character means curl left no detail message, and the failure
    // text falls back to curl_easy_strerror.
    char errorText[CURL_ERROR_SIZE] = {0};

    lib->curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Restricts both the first request and every redirect target to http and https.
    lib->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib->curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    lib->curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
    // Stops curl from using signals for timeouts, which libcurl requires when it runs on threads
    // other than the main one.
    lib->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Bounds the whole transfer; the connect timeout is given the same value so that connecting
    // may use the whole budget.
    lib->curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    lib->curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.timeoutSeconds);
    // Loopback never goes through a proxy, whatever the environment says.
    lib->curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    lib->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Declared outside the if block because CURL_BLOB_NOCOPY makes curl read this buffer directly,
    // so it must live until the transfer ends.
    std::string pinnedPem;
    if (!request.pinnedCertificateDer.empty()) {
        pinnedPem = pemFromDer(request.pinnedCertificateDer);
        curl_blob blob{pinnedPem.data(), pinnedPem.size(), CURL_BLOB_NOCOPY};
        lib->curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        // The pinned certificate is the only anchor: no fallback to the system store.
        lib->curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        lib->curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }

    lib->curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
    lib->curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    lib->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBodyBytes);
    lib->curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // The progress callback, and with it cancellation, is only called while NOPROGRESS is off.
    lib->curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib->curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    lib->curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Rejects a reply early when its announced length is over the limit; onBodyBytes catches
    // bodies that announce no length or a false one.
    lib->curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)request.maxBodyBytes);

    // GET and POST use their own options; any other non-empty method is sent as a custom verb, and
    // an empty one leaves curl's defaults.
    if (request.method == "GET") {
        lib->curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        lib->curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else if (!request.method.empty()) {
        lib->curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.sendBody) {
        // curl does not copy POSTFIELDS, so request.body must outlive curl_easy_perform. The
        // explicit size allows bodies that contain zero bytes.
        lib->curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        lib->curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)request.body.size());
    } else if (request.method == "POST") {
        // Gives a POST without a body an explicit empty body of size 0, so curl does not fetch one
        // through its read callback.
        lib->curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        lib->curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)0);
    }

    // Owned here and freed only after the transfer, because curl keeps using the list while it
    // sends.
    curl_slist* headerList = nullptr;
    for (const auto& [name, value] : request.headers) {
        // "Name:" alone would delete the header in the transport, so an empty
        // value is written in its "Name;" form, which sends it empty.
        std::string line = value.empty() ? name + ";" : name + ":" + value;
        headerList = lib->curl_slist_append(headerList, line.c_str());
    }
    // Send bodies at once instead of waiting for a "100 Continue".
    headerList = lib->curl_slist_append(headerList, "Expect:");
    lib->curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);

    // Blocks until the exchange ends; all callbacks run on this thread during the call.
    CURLcode result = lib->curl_easy_perform(curl);
    if (result == CURLE_OK) {
        // The status code of the final reply after any redirects.
        lib->curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.statusCode);
        reply.ok = true;
    } else {
        // Drops whatever arrived before the failure, so a failed reply carries only its error
        // text.
        reply.ok = false;
        reply.statusCode = 0;
        reply.body.clear();
        reply.headerFields.clear();
        reply.setCookieFields.clear();
        // Tested first because a refused chunk in onBodyBytes surfaces as a write error rather
        // than CURLE_FILESIZE_EXCEEDED.
        if (transfer.bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            reply.error = "reply body larger than " + std::to_string(request.maxBodyBytes) + " bytes";
        } else if (result == CURLE_ABORTED_BY_CALLBACK) {
            reply.error = "cancelled";
        } else {
            reply.error = errorText[0] ? errorText : lib->curl_easy_strerror(result);
        }
    }
    lib->curl_slist_free_all(headerList);
    lib->curl_easy_cleanup(curl);
    return reply;
}

// Reads the scheme, host and path in that order and stops at the first failure, so on false some
// outputs may already have been overwritten.
bool splitUrl(const std::string& url, std::string& scheme, std::string& host, std::string& path) {
    const Curl* const lib = curlLibrary();
    if (!lib) return false;
    CURLU* parsed = lib->curl_url();
    if (!parsed) return false;
    bool ok = lib->curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* part = nullptr;
    std::string* outputs[] = {&scheme, &host, &path};
    CURLUPart parts[] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PATH};
    for (int i = 0; ok && i < 3; ++i) {
        ok = lib->curl_url_get(parsed, parts[i], &part, 0) == CURLUE_OK;
        if (ok) {
            *outputs[i] = part;
            lib->curl_free(part);
        }
    }
    lib->curl_url_cleanup(parsed);
    if (!ok) return false;
    // Only scheme and host are lowered; the path keeps its case.
    for (auto& c : scheme) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (auto& c : host) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return true;
}

// "a.example.com" in "example.com": the last 11 characters match and the character before them is
// '.', so true. For "badexample.com" that character is 'd', so false.
bool hostInDomain(const std::string& host, const std::string& domain) {
    if (domain.empty() || host.size() < domain.size()) return false;
    if (host == domain) return true;
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

std::vector<UrlCookie> cookiesFromReply(const UrlReply& reply, const std::string& url) {
    std::vector<UrlCookie> cookies;
    std::string scheme, host, path;
    if (!splitUrl(url, scheme, host, path)) return cookies;
    // The default path is the URL path up to its last '/': "/a/b/c" gives "/a/b". "/a" or an empty
    // path gives "", which becomes "/".
    std::string defaultPath = path.substr(0, path.rfind('/'));
    if (defaultPath.empty()) defaultPath = "/";
    for (const std::string& field : reply.setCookieFields) {
        UrlCookie cookie;
        cookie.domain = host;
        cookie.path = defaultPath;
        bool valid = true;
        size_t start = 0;
        bool first = true;
        // The <= also visits an empty part after a trailing ';'. With "a=1" the first part ends at
        // 3, start becomes 4, and the loop stops.
        while (start <= field.size()) {
            size_t end = field.find(';', start);
            if (end == std::string::npos) end = field.size();
            std::string part = trimmed(field.substr(start, end - start));
            start = end + 1;
            size_t equals = part.find('=');
            std::string key = trimmed(part.substr(0, equals));
            std::string value = equals == std::string::npos ? "" : trimmed(part.substr(equals + 1));
            if (first) {
                first = false;
                // A first pair without '=' or with an empty name marks the cookie invalid; its
                // attributes are still read, but the cookie is not kept.
                if (equals == std::string::npos || key.empty()) valid = false;
                cookie.name = key;
                cookie.value = value;
                continue;
            }
            if (strcasecmp(key.c_str(), "Domain") == 0 && !value.empty()) {
                // The Domain value loses its leading dot and is lowered before it is compared with
                // the host.
                if (value[0] == '.') value.erase(0, 1);
                for (auto& c : value) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
                // A server may set cookies only for its own domain or a parent of it.
                if (!hostInDomain(host, value)) valid = false;
                cookie.domain = value;
            } else if (strcasecmp(key.c_str(), "Path") == 0 && !value.empty() && value[0] == '/') {
                cookie.path = value;
            } else if (strcasecmp(key.c_str(), "Secure") == 0) {
                cookie.secure = true;
            } else if (strcasecmp(key.c_str(), "Expires") == 0 && cookie.expires == 0) {
                const Curl* const lib = curlLibrary();
                // curl_getdate returns -1 for a date it cannot read; only positive times are kept.
                time_t when = lib ? lib->curl_getdate(value.c_str(), nullptr) : -1;
                if (when > 0) cookie.expires = static_cast<long>(when);
            } else if (strcasecmp(key.c_str(), "Max-Age") == 0) {
                char* rest = nullptr;
                long seconds = strtol(value.c_str(), &rest, 10);
                // Only a value that is wholly a number counts; "60s" leaves rest on 's' and is
                // ignored.
                if (rest && *rest == 0 && !value.empty())
                    cookie.expires = expiryAfterMaxAge(seconds, static_cast<long>(time(nullptr)));
            }
        }
        if (valid) cookies.push_back(cookie);
    }
    return cookies;
}

// Known codes get fixed texts; any other code gets the text for its hundred, so 418 is "client
// error", and 99 or 600 is "unknown status".
std::string localizedStatusText(long code) {
    switch (code) {
        case 100:
            return "continue";
        case 101:
            return "switching protocols";
        case 200:
            return "no error";
        case 201:
            return "created";
        case 202:
            return "accepted";
        case 203:
            return "non-authoritative information";
        case 204:
            return "no content";
        case 205:
            return "reset content";
        case 206:
            return "partial content";
        case 300:
            return "multiple choices";
        case 301:
            return "moved permanently";
        case 302:
            return "found";
        case 303:
            return "see other";
        case 304:
            return "not modified";
        case 305:
            return "needs proxy";
        case 307:
            return "temporarily redirected";
        case 308:
            return "permanently redirected";
        case 400:
            return "bad request";
        case 401:
            return "unauthorized";
        case 402:
            return "payment required";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 406:
            return "unacceptable";
        case 407:
            return "proxy authentication required";
        case 408:
            return "request timed out";
        case 409:
            return "conflict";
        case 410:
            return "no longer exists";
        case 411:
            return "length required";
        case 412:
            return "precondition failed";
        case 413:
            return "request too large";
        case 414:
            return "requested URL too long";
        case 415:
            return "unsupported media type";
        case 416:
            return "requested range not satisfiable";
        case 417:
            return "expectation failed";
        case 429:
            return "too many requests";
        case 500:
            return "internal server error";
        case 501:
            return "unimplemented";
        case 502:
            return "bad gateway";
        case 503:
            return "service unavailable";
        case 504:
            return "gateway timed out";
        case 505:
            return "unsupported version";
        default:
            break;
    }
    if (code >= 100 && code < 200) return "informational";
    if (code >= 200 && code < 300) return "success";
    if (code >= 300 && code < 400) return "redirected";
    if (code >= 400 && code < 500) return "client error";
    if (code >= 500 && code < 600) return "server error";
    return "unknown status";
}

}  // namespace ge::host
