/*
 * Owns one WebPageView, made on demand by setupWebView at a zero frame and the GL view's content
 * scale, with this wrapper as its delegate, and laid over the EAGL view. loadUrl, loadFile,
 * setFrameWithX and evaluateJS create the view when it is missing. Every other call,
 * loadHTMLString and loadData included, does nothing until a view exists. The delegate methods
 * send navigations in the JavaScript interface scheme to onJsCallback and refuse them, and pass
 * all other page events to the public function objects. The destructor clears the delegate first,
 * so later page notices do not reach this wrapper.
 */
#include "ui/ios/UIWebViewWrapper.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "platform/GLView.h"
#include "platform/host/Bundle.h"
#include "platform/ios/GEEAGLView.h"

#include <cctype>
#include <filesystem>
#include <new>

namespace {

GEEAGLView* eaglView() {
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    return glview ? glview->getEAGLView() : nullptr;
}

// The scheme of a URL text ("" when it has none).
std::string schemeOf(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok) return "";
    }
    return url.substr(0, colon);
}

// A file URL for a path: characters outside the URL alphabet are escaped.
std::string fileURLFor(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

}  // namespace

// Follows the same create pattern as the video wrapper: release on a failed init, autorelease on
// success.
UIWebViewWrapper* UIWebViewWrapper::webViewWrapper() {
    auto* wrapper = new (std::nothrow) UIWebViewWrapper();
    if (!wrapper) return nullptr;
    if (!wrapper->init()) {
        wrapper->release();
        return nullptr;
    }
    wrapper->autorelease();
    return wrapper;
}

bool UIWebViewWrapper::init() {
    uiWebView_.reset();
    shouldStartLoading = nullptr;
    didFinishLoading = nullptr;
    didFailLoading = nullptr;
    return true;
}

UIWebViewWrapper::~UIWebViewWrapper() {
    if (uiWebView_) {
        // The delegate is cleared before the view is detached and destroyed.
        uiWebView_->setDelegate(nullptr);
        uiWebView_->removeFromSuperview();
        uiWebView_.reset();
    }
    jsScheme_.clear();
    hasJsScheme_ = false;
}

void UIWebViewWrapper::setupWebView() {
    if (!uiWebView_) {
        // With no director or GL view, the scale falls back to 1.
        ge::DirectorServices* director = ge::DirectorServices::getIfExists();
        ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
        float scale = glview ? glview->getContentScaleFactor() : 1.0f;
        // The view starts with a zero frame; its real size comes with setFrameWithX.
        uiWebView_ = WebPageView::create(ge::Rect(0, 0, 0, 0), scale);
        if (!uiWebView_) {
            ge::log("web view: no web page view can be made here");
            // uiWebView_ stays null, so the callers that check it afterwards return without doing
            // anything.
            return;
        }
        uiWebView_->setDelegate(this);
    }
    // Also runs when a view already exists, adding it again if it has no superview.
    if (!uiWebView_->superview()) {
        if (GEEAGLView* view = eaglView()) view->addSubview(uiWebView_.get());
    }
}

void UIWebViewWrapper::setVisible(bool visible) {
    if (uiWebView_) uiWebView_->setHidden(!visible);
}

void UIWebViewWrapper::setFrameWithX(float x, float y, float width, float height) {
    if (!uiWebView_) setupWebView();
    if (!uiWebView_) return;
    ge::Rect frame(x, y, width, height);
    // Skipping an equal frame leaves WebPageView's frame-change count and the page's size
    // untouched.
    if (!frame.equals(uiWebView_->frame())) uiWebView_->setFrame(frame);
}

void UIWebViewWrapper::setScalesPageToFit(bool scalesPageToFit) {
    if (uiWebView_) uiWebView_->page()->setScalesPageToFit(scalesPageToFit);
}

void UIWebViewWrapper::loadUrl(const std::string& url) {
    if (!uiWebView_) setupWebView();
    if (!uiWebView_) return;
    uiWebView_->page()->loadURL(url);
}

void UIWebViewWrapper::loadFile(const std::string& path) {
    if (!uiWebView_) setupWebView();
    if (!uiWebView_) return;
    std::error_code ignored;
    std::string absolute = std::filesystem::absolute(path, ignored).string();
    uiWebView_->page()->loadURL(fileURLFor(absolute.empty() ? path : absolute));
}

std::string UIWebViewWrapper::fixedBaseURL(const std::string& baseURL) {
    std::string fixed;
    // For example, "/tmp/a" stays as it is, while "res/my dir" becomes the resource path followed
    // by "/res/my%20dir/". Only spaces are escaped.
    if (!baseURL.empty() && baseURL[0] == '/') {
        fixed = baseURL;
    } else {
        fixed = ge::host::Bundle::mainBundle().resourcePath() + "/" + baseURL;
    }
    std::string escaped;
    for (char c : fixed) {
        if (c == ' ') {
            escaped += "%20";
        } else {
            escaped += c;
        }
    }
    if (escaped.empty() || escaped.back() != '/') escaped += '/';
    return escaped;
}

std::string UIWebViewWrapper::baseForPage(const std::string& baseURL) {
    std::string fixed = fixedBaseURL(baseURL);
    // A text without a scheme is a path of this machine; WebKit needs it as a file URL.
    return schemeOf(fixed).empty() ? "file://" + fixed : fixed;
}

void UIWebViewWrapper::loadHTMLString(const std::string& html, const std::string& baseURL) {
    // Unlike loadUrl, this does not create the view, so it loads nothing before a view exists.
    if (!uiWebView_) return;
    uiWebView_->page()->loadHTML(html, baseForPage(baseURL));
}

void UIWebViewWrapper::loadData(const std::string& data, const std::string& mimeType,
                                const std::string& textEncodingName, const std::string& baseURL) {
    if (!uiWebView_) return;
    uiWebView_->page()->loadData(data, mimeType, textEncodingName, baseForPage(baseURL));
}

void UIWebViewWrapper::stopLoading() {
    if (uiWebView_) uiWebView_->page()->stopLoading();
}

void UIWebViewWrapper::reload() {
    if (uiWebView_) uiWebView_->page()->reload();
}

void UIWebViewWrapper::goBack() {
    if (uiWebView_) uiWebView_->page()->goBack();
}

void UIWebViewWrapper::goForward() {
    if (uiWebView_) uiWebView_->page()->goForward();
}

bool UIWebViewWrapper::canGoBack() const {
    return uiWebView_ && uiWebView_->page()->canGoBack();
}

bool UIWebViewWrapper::canGoForward() const {
    return uiWebView_ && uiWebView_->page()->canGoForward();
}

void UIWebViewWrapper::evaluateJS(const std::string& script) {
    if (!uiWebView_) setupWebView();
    if (!uiWebView_) return;
    uiWebView_->page()->evaluateScript(script);
}

void UIWebViewWrapper::setJavascriptInterfaceScheme(const std::string& scheme) {
    // hasJsScheme_ records that a scheme was set at all, so even an empty scheme takes part in the
    // comparison in shouldStartLoadWithRequest.
    jsScheme_ = scheme;
    hasJsScheme_ = true;
}

bool UIWebViewWrapper::shouldStartLoadWithRequest(WebPageView* view, const std::string& url, NavigationType type) {
    std::string scheme = schemeOf(url);
    // Engine code may let the wrapper go from a callback; it lasts until the frame ends.
    retain();
    autorelease();
    // The match is exact and case-sensitive. A matching navigation is always refused, whether or
    // not onJsCallback is set.
    if (hasJsScheme_ && scheme == jsScheme_) {
        // The function object is copied before the call, so it stays valid even if the callback
        // reassigns the member.
        auto callback = onJsCallback;
        if (callback) callback(url);
        return false;
    }
    auto callback = shouldStartLoading;
    // With no callback, or an empty URL, the navigation is allowed.
    if (!callback || url.empty()) return true;
    return callback(url);
}

void UIWebViewWrapper::webViewDidFinishLoad(WebPageView* view) {
    retain();
    autorelease();
    auto callback = didFinishLoading;
    // Reports the view's current URL, because the page's own finish notice is not passed on with
    // its URL.
    if (callback) callback(view->currentURL());
}

void UIWebViewWrapper::didFailLoadWithError(WebPageView* view, const std::string& failingURL,
                                            const std::string& error) {
    retain();
    autorelease();
    auto callback = didFailLoading;
    // Failures that name no URL are not reported.
    if (callback && !failingURL.empty()) callback(failingURL);
}
