#pragma once

#include "platform/host/HostView.h"
#include "platform/host/WebPage.h"

#include <memory>
#include <string>

class WebPageView;

// What a web page view asks and tells its delegate.
class WebPageViewDelegate {
  public:
    enum NavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };
    virtual ~WebPageViewDelegate() = default;
    // Whether the page may go to the URL.
    virtual bool shouldStartLoadWithRequest(WebPageView* view, const std::string& url, NavigationType type) {
        return true;
    }
    virtual void webViewDidFinishLoad(WebPageView* view) {}
    // failingURL: the URL that could not be loaded, "" when the error names none.
    virtual void didFailLoadWithError(WebPageView* view, const std::string& failingURL, const std::string& error) {}
};

// A web page shown over the GL view: the host's WebKit page drawn at the view's
// frame, with the touches that begin inside it and, once it was touched, the
// keyboard passed to the page.
class WebPageView : public ge::host::HostView {
  public:
    // Null (logged) when the host cannot show web pages.
    static std::unique_ptr<WebPageView> create(const ge::Rect& frame, float scale);
    ~WebPageView() override;

    ge::host::WebPage* page() { return page_.get(); }
    WebPageViewDelegate* delegate() const { return delegate_; }
    void setDelegate(WebPageViewDelegate* delegate) { delegate_ = delegate; }

    // Moves or resizes the view (and the page with it).
    void setFrame(const ge::Rect& frame);
    // How often the frame was changed since the view was made.
    int frameChangeCount() const { return frameChanges_; }
    // The URL of the page's current request.
    std::string currentURL() const { return page_->currentURL(); }

    void draw(ge::host::ViewCanvas& canvas) override;
    void touchesBegan(const std::vector<ge::host::HostTouch>& touches) override;
    void touchesMoved(const std::vector<ge::host::HostTouch>& touches) override;
    void touchesEnded(const std::vector<ge::host::HostTouch>& touches) override;
    void touchesCancelled(const std::vector<ge::host::HostTouch>& touches) override;
    void keyPressed(const ge::host::HostKey& key, bool down) override;

  private:
    WebPageView() = default;

    std::unique_ptr<ge::host::WebPage> page_;
    WebPageViewDelegate* delegate_ = nullptr;
    ge::host::ViewImage image_;
    int frameChanges_ = 0;
};
