/*
 * Wraps a host WebPage in a HostView. create builds the page at the frame's size and scale, then
 * wires its three notices to lambdas that look up the delegate at the moment each notice arrives.
 * Drawing takes the page's latest frame into image_ and stretches it over the view. Only the first
 * touch is passed to the page, a began touch makes the view the keyboard responder, and keys reach
 * the page only while the view is visible. The destructor gives up the responder role if it still
 * holds it.
 */
#include "ui/ios/WebPageView.h"

#include "platform/host/Window.h"

std::unique_ptr<WebPageView> WebPageView::create(const ge::Rect& frame, float scale) {
    auto page = ge::host::WebPage::create(frame.size.width, frame.size.height, scale);
    if (!page) return nullptr;
    std::unique_ptr<WebPageView> view(new WebPageView());
    view->page_ = std::move(page);
    // Calls the base class's setFrame directly, so frameChanges_ stays 0 and the page, already
    // made at this size, is not resized again.
    view->HostView::setFrame(frame);
    WebPageView* raw = view.get();
    // The page's notices go to whichever delegate the view has when they come.
    raw->page_->setDecideNavigation([raw](const std::string& url) {
        // The lambdas are held by page_, which the view owns. With no delegate, navigation is
        // allowed, and the navigation type passed is always Other.
        WebPageViewDelegate* delegate = raw->delegate_;
        return delegate ? delegate->shouldStartLoadWithRequest(raw, url, WebPageViewDelegate::Other) : true;
    });
    raw->page_->setLoadFinished([raw](const std::string&) {
        if (WebPageViewDelegate* delegate = raw->delegate_) delegate->webViewDidFinishLoad(raw);
    });
    raw->page_->setLoadFailed([raw](const std::string& url, const std::string& error) {
        if (WebPageViewDelegate* delegate = raw->delegate_) delegate->didFailLoadWithError(raw, url, error);
    });
    return view;
}

WebPageView::~WebPageView() {
    if (ge::host::Window* window = ge::host::Window::instance()) {
        // Clears the responder only if it is still this view, so a responder set later is left
        // alone.
        if (window->keyboardResponder() == this) window->setKeyboardResponder(nullptr);
    }
}

void WebPageView::setFrame(const ge::Rect& frame) {
    ++frameChanges_;
    // Compares sizes before the base class changes frame(). A move alone leaves the page's size
    // unchanged, while every call, even with the same frame, raises the count.
    bool resized = !frame.size.equals(this->frame().size);
    HostView::setFrame(frame);
    if (resized) page_->setSize(frame.size.width, frame.size.height);
}

void WebPageView::draw(ge::host::ViewCanvas& canvas) {
    page_->takeFrame(image_);
    // If the page has no frame to give, nothing is drawn.
    if (image_.empty()) return;
    canvas.drawImage(image_, ge::Rect(0, 0, frame().size.width, frame().size.height));
}

void WebPageView::touchesBegan(const std::vector<ge::host::HostTouch>& touches) {
    // Only touches[0] is used; the positions of any further touches are ignored.
    if (touches.empty()) return;
    // A touched page takes the keyboard.
    if (ge::host::Window* window = ge::host::Window::instance()) window->setKeyboardResponder(this);
    page_->touch(ge::host::WebPage::TouchPhase::Began, touches[0].x, touches[0].y);
}

void WebPageView::touchesMoved(const std::vector<ge::host::HostTouch>& touches) {
    if (!touches.empty()) page_->touch(ge::host::WebPage::TouchPhase::Moved, touches[0].x, touches[0].y);
}

void WebPageView::touchesEnded(const std::vector<ge::host::HostTouch>& touches) {
    if (!touches.empty()) page_->touch(ge::host::WebPage::TouchPhase::Ended, touches[0].x, touches[0].y);
}

void WebPageView::touchesCancelled(const std::vector<ge::host::HostTouch>& touches) {
    if (!touches.empty()) page_->touch(ge::host::WebPage::TouchPhase::Cancelled, touches[0].x, touches[0].y);
}

void WebPageView::keyPressed(const ge::host::HostKey& key, bool down) {
    // A hidden view passes on no keys, even while it is still the keyboard responder.
    if (isHidden()) return;
    page_->key(key, down);
}
