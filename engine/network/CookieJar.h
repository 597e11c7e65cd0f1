#pragma once

#include <string>
#include <vector>

namespace ge::network {

// One stored cookie, as written to the cookie file.
struct CookieRecord {
    std::string domain;
    bool tailmatch = true;
    std::string path;
    bool secure = false;
    std::string name;
    std::string value;
    std::string expires;  // whole seconds since 1970, in decimal
};

// Cookies kept between requests and saved in the Netscape cookie-file format.
// At most one record per domain. Used by the HTTP worker only.
class CookieJar {
  public:
    void setCookieFilename(const std::string& path) { _cookieFilename = path; }
    const std::string& getCookieFilename() const { return _cookieFilename; }
    const std::vector<CookieRecord>& getCookies() const { return _cookies; }

    // The first record for the URL's host: the record's domain must be the host
    // itself or a parent domain of it; a secure record needs an https URL.
    const CookieRecord* findCookieForUrl(const std::string& url) const;

    // Replaces the record with the same domain, or appends the new one.
    void addOrReplaceCookie(const CookieRecord& cookie);

    // Writes every record to the cookie file, replacing the file. False (and a
    // log line) when the file cannot be written.
    bool writeCookieFile() const;

  private:
    std::string _cookieFilename;
    std::vector<CookieRecord> _cookies;
};

}  // namespace ge::network
