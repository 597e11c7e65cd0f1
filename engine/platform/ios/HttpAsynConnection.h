#pragma once

#include "platform/host/UrlLoader.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The object through which the HTTP worker performs one request: it runs the
// machine's URL loading, collects the status, header fields and body, records
// a failure, and raises its finish flag when the exchange has ended. It lives on
// the HTTP worker thread only.
class HttpAsynConnection {
  public:
    struct Error {
        std::string domain;
        long code = 0;
        std::string localizedDescription;
    };
    using HeaderFields = std::vector<std::pair<std::string, std::string>>;

    // Performs the request; the delegate steps below run before it returns.
    void startRequest(const ge::host::UrlRequest& request);

    // Steps of one exchange, in the order the transport reports them.
    void connectionDidReceiveResponse(long statusCode, const HeaderFields& headerFields);
    void connectionDidReceiveData(const std::vector<char>& data);
    void connectionDidFailWithError(const Error& error);
    void connectionDidFinishLoading();

    // Whether the server may be trusted: without a pinned certificate the
    // transport's own verification of peer and host name decides; with one, the
    // bundle's "<sslFile>.der" must be found and becomes the only trust anchor
    // (peer and host name are still verified against it).
    bool shouldTrustProtectionSpace(ge::host::UrlRequest& request);

    bool getFinish() const { return finish; }
    void setFinish(bool value) { finish = value; }
    const std::string& getSrcURL() const { return srcURL; }
    void setSrcURL(const std::string& url) { srcURL = url; }
    const std::string& getSslFile() const { return sslFile; }
    void setSslFile(const std::string& name) { sslFile = name; }
    const HeaderFields& getResponseHeader() const { return responseHeader; }
    const std::vector<char>& getResponseData() const { return responseData; }
    long getResponseCode() const { return responseCode; }
    const std::string& getStatusString() const { return statusString; }
    const Error* getResponseError() const { return responseError.get(); }
    const Error* getConnError() const { return connError.get(); }
    // Cookies the reply set, as the transport parsed them.
    const std::vector<ge::host::UrlCookie>& getResponseCookies() const { return responseCookies; }

  private:
    bool finish = false;
    std::string srcURL;
    std::string sslFile;
    HeaderFields responseHeader;
    std::vector<char> responseData;
    long responseCode = 0;
    std::string statusString;
    std::unique_ptr<Error> responseError;
    std::unique_ptr<Error> connError;
    std::vector<ge::host::UrlCookie> responseCookies;
};
