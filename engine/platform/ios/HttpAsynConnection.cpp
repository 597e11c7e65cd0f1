/*
 * Performs one HTTP request synchronously: startRequest resets the per-request state, attaches a
 * pinned certificate when one is configured, loads the URL and replays the reply through the
 * delegate steps as response, data, finish. A pinning or transport failure instead goes to
 * connectionDidFailWithError, which records connError. A status outside 200–299 is recorded
 * separately as responseError while the body is still collected. Either way the finish flag is
 * raised before startRequest returns.
 */
#include "platform/ios/HttpAsynConnection.h"

#include "foundation/Log.h"
#include "platform/host/Bundle.h"

#include <fstream>
#include <iterator>

void HttpAsynConnection::startRequest(const ge::host::UrlRequest& request) {
    ge::log("Starting to load %s", srcURL.c_str());
    // The body, both errors and the cookies are cleared so a reused object does not report the
    // previous request's results.
    finish = false;
    responseData.clear();
    responseError.reset();
    connError.reset();
    responseCookies.clear();

    // A copy, since pinning adds the certificate to the request; the caller's request stays as it
    // was.
    ge::host::UrlRequest trusted = request;
    if (!shouldTrustProtectionSpace(trusted)) {
        connectionDidFailWithError({"GEConnectionDomain", -1, "the pinned server certificate could not be loaded"});
        return;
    }
    ge::host::UrlReply reply = ge::host::loadUrl(trusted);
    if (!reply.ok) {
        connectionDidFailWithError({"GEConnectionDomain", -1, reply.error});
        return;
    }
    connectionDidReceiveResponse(reply.statusCode, reply.headerFields);
    // Cookies are parsed against the caller's URL.
    responseCookies = ge::host::cookiesFromReply(reply, request.url);
    connectionDidReceiveData(reply.body);
    connectionDidFinishLoading();
}

void HttpAsynConnection::connectionDidReceiveResponse(long statusCode, const HeaderFields& headerFields) {
    ge::log("Received response from request to url %s", srcURL.c_str());
    responseHeader = headerFields;
    responseCode = statusCode;
    statusString = statusCode == 200 ? "OK" : ge::host::localizedStatusText(statusCode);
    // A 404 or a 304, for example, sets responseError, yet the body is still stored and connError
    // stays null.
    if (statusCode < 200 || statusCode > 299) {
        responseError.reset(new Error{"GEBackendDomain", statusCode, "Bad HTTP Response Code"});
    }
    // A new response starts a new body.
    responseData.clear();
}

void HttpAsynConnection::connectionDidReceiveData(const std::vector<char>& data) {
    responseData.insert(responseData.end(), data.begin(), data.end());
}

void HttpAsynConnection::connectionDidFailWithError(const Error& error) {
    connError.reset(new Error(error));
    finish = true;
}

void HttpAsynConnection::connectionDidFinishLoading() {
    finish = true;
}

bool HttpAsynConnection::shouldTrustProtectionSpace(ge::host::UrlRequest& request) {
    // No certificate name means no pinning and the request is left unchanged.
    if (sslFile.empty()) return true;
    std::string path = ge::host::Bundle::mainBundle().pathForResource(sslFile + ".der", "");
    if (path.empty()) {
        ge::log("HttpAsynConnection: pinning: no certificate %s.der in the bundle", sslFile.c_str());
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A read error other than end of file discards what was read, so a partly read file fails like
    // an empty one.
    if (!file.good() && !file.eof()) der.clear();
    if (der.empty()) {
        ge::log("HttpAsynConnection: pinning: cannot read certificate %s", path.c_str());
        return false;
    }
    request.pinnedCertificateDer = der;
    return true;
}
