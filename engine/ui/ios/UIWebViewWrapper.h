#pragma once

#include "foundation/Ref.h"
#include "ui/ios/WebPageView.h"

#include <functional>
#include <memory>
#include <string>

// The native side of an in-game web view: one web page view laid over the GL
// view that loads pages, data or files, runs script, and reports page events to
// engine code through function objects (an empty one is never called). It is
// the page view's delegate. Navigations to the JavaScript interface scheme go to
// onJsCallback instead of loading.
class UIWebViewWrapper : public ge::Ref, public WebPageViewDelegate {
  public:
    // A new, initialised, autoreleased wrapper.
    static UIWebViewWrapper* webViewWrapper();
    ~UIWebViewWrapper() override;
    bool init();

    // Makes the page view when there is none and lays it over the GL view.
    void setupWebView();

    void setVisible(bool visible);
    // Frame in the GL view's points (origin top left); set only when it differs.
    void setFrameWithX(float x, float y, float width, float height);
    void setScalesPageToFit(bool scalesPageToFit);

    void loadUrl(const std::string& url);
    void loadFile(const std::string& path);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadData(const std::string& data, const std::string& mimeType, const std::string& textEncodingName,
                  const std::string& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    // Runs the script in the page; the result is dropped.
    void evaluateJS(const std::string& script);
    void setJavascriptInterfaceScheme(const std::string& scheme);

    // The base URL text loadHTMLString and loadData use: an absolute path as it
    // is, anything else inside the application's resource folder; spaces
    // escaped; ending with "/".
    static std::string fixedBaseURL(const std::string& baseURL);

    // The page view's delegate.
    bool shouldStartLoadWithRequest(WebPageView* view, const std::string& url, NavigationType type) override;
    void webViewDidFinishLoad(WebPageView* view) override;
    void didFailLoadWithError(WebPageView* view, const std::string& failingURL, const std::string& error) override;

    WebPageView* uiWebView() const { return uiWebView_.get(); }
    const std::string& jsScheme() const { return jsScheme_; }

    std::function<bool(const std::string& url)> shouldStartLoading;
    std::function<void(const std::string& url)> didFinishLoading;
    std::function<void(const std::string& url)> didFailLoading;
    std::function<void(const std::string& url)> onJsCallback;

  private:
    UIWebViewWrapper() = default;
    // The URL WebKit loads against for a base URL text.
    static std::string baseForPage(const std::string& baseURL);

    std::unique_ptr<WebPageView> uiWebView_;
    std::string jsScheme_;
    bool hasJsScheme_ = false;
};
