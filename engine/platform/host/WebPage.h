#pragma once

#include "platform/host/HostView.h"
#include "platform/host/Responder.h"

#include <functional>
#include <memory>
#include <string>

namespace ge::host {

// A web page rendered offscreen by WPE WebKit: it loads URLs, HTML text and data,
// runs script, and hands each new picture of the page over as RGBA pixels for
// whoever shows it. Pointer and key input are passed to the page. WebKit works
// through GLib's main context, which the main run loop turns at every refresh;
// the callbacks come from there, on the main thread. The page's own helper
// processes (web content, network) end with the page or with the program.
class WebPage {
  public:
    // Whether the page may navigate to the URL (a link, a form, a script, a load).
    using DecideNavigation = std::function<bool(const std::string& url)>;
    using LoadFinished = std::function<void(const std::string& url)>;
    // The URL that failed and the reason.
    using LoadFailed = std::function<void(const std::string& url, const std::string& error)>;

    // A page of width x height points at scale pixels per point; null (logged)
    // when WebKit cannot start here.
    static std::unique_ptr<WebPage> create(float width, float height, float scale);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    void setSize(float width, float height);
    float width() const { return width_; }
    float height() const { return height_; }

    void loadURL(const std::string& url);
    void loadHTML(const std::string& html, const std::string& baseURL);
    void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    // The URL of the page shown (or being loaded); "" before the first load.
    std::string currentURL() const;
    // Runs the script in the page; its result is dropped (an exception is logged).
    void evaluateScript(const std::string& script);
    // Scales the page so that its content fits the width when it is wider.
    void setScalesPageToFit(bool fit);

    void setDecideNavigation(DecideNavigation callback) { decide_ = std::move(callback); }
    void setLoadFinished(LoadFinished callback) { finished_ = std::move(callback); }
    void setLoadFailed(LoadFailed callback) { failed_ = std::move(callback); }

    // The newest picture, if one came since the last call: moved into image.
    bool takeFrame(ViewImage& image);
    // How many pictures the page has handed over.
    uint64_t frameCount() const;

    // Input in the page's points: a touch acts as the primary mouse button.
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    void touch(TouchPhase phase, float x, float y);
    void key(const HostKey& key, bool down);

    // Turns GLib's main context until nothing is pending (bounded); the run
    // loop does this at every refresh while a page exists.
    static void pumpMainContext();

  private:
    struct Impl;
    WebPage() = default;

    std::unique_ptr<Impl> impl_;
    float width_ = 0;
    float height_ = 0;
    DecideNavigation decide_;
    LoadFinished finished_;
    LoadFailed failed_;
};

}  // namespace ge::host
