/*
 * Runs an off-screen WebKit (WPE) view that draws into shared memory and hands its pictures to the
 * engine as RGBA images. Each exported frame is converted by exportShmBuffer into Impl::pending,
 * from which takeFrame() moves it out; touches and keys are turned into WPE pointer and keyboard
 * events. WebKit's policy and load signals are passed on to the page's decide_, finished_ and
 * failed_ callbacks, with failed loads kept apart from finished ones. While any page exists, a
 * DisplayLink on the main run loop pumps the GLib main context that WebKit's work runs on.
 */
#include "platform/host/WebPage.h"

#include "foundation/Log.h"
#include "platform/host/DisplayLink.h"
#include "platform/host/RunLoop.h"

#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace ge::host {

namespace {

// Only the first call tries to load and start the back end; later calls return the outcome of that
// attempt without trying again.
bool startWebKit() {
    static bool started = false;
    static bool tried = false;
    if (tried) return started;
    tried = true;
    if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1")) {
        ge::log("web page: WPE's fdo back end cannot be loaded (libwpebackend-fdo-1.0-1)");
        return false;
    }
    // Pages are drawn in shared memory, which needs no GPU and no display.
    if (!wpe_fdo_initialize_shm()) {
        ge::log("web page: WPE's shared-memory drawing does not start");
        return false;
    }
    started = true;
    return true;
}

// The main context turns with the run loop while any page exists.
int gPages = 0;
std::shared_ptr<DisplayLink> gPump;

// The first page creates the pump and adds it to the run loop; pages after it only raise the
// count. pageRemoved() undoes this when the count falls back to 0.
void pageAdded() {
    if (gPages++ > 0) return;
    gPump = DisplayLink::create([](DisplayLink&) { WebPage::pumpMainContext(); });
    gPump->addToRunLoop(RunLoop::main());
}

void pageRemoved() {
    if (--gPages > 0 || !gPump) return;
    gPump->invalidate();
    gPump.reset();
}

// Steady-clock milliseconds cut to 32 bits, as WPE's event time field takes them; the value wraps
// after about 49.7 days.
uint32_t milliseconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

struct WebPage::Impl {
    WebPage* owner = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
    WebKitWebView* view = nullptr;
    float scale = 1.0f;
    bool fitToWidth = false;
    ViewImage pending;
    bool fresh = false;
    uint64_t frames = 0;
    bool buttonDown = false;
    // Set when the load under way has failed: WebKit ends a failed load with a
    // load-finished event too, which is then no success to report.
    bool failedLoad = false;
    // The address the load under way started with (or was last redirected to).
    std::string loadingUri;
    // Cleared when the page goes, for callbacks that arrive after.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Converts one exported picture into pending and marks it fresh, so only the latest picture
    // waits for takeFrame(). Pictures of another format, an empty size or a stride shorter than a
    // row are skipped. The buffer is released and the frame reported complete in every case, so
    // WebKit goes on to draw the next one.
    static void exportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
        auto* impl = static_cast<Impl*>(data);
        wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
        if (shm) {
            int width = wl_shm_buffer_get_width(shm);
            int height = wl_shm_buffer_get_height(shm);
            int stride = wl_shm_buffer_get_stride(shm);
            uint32_t format = wl_shm_buffer_get_format(shm);
            // XRGB leaves the fourth byte undefined, so those pixels are made fully opaque below.
            bool opaque = format == WL_SHM_FORMAT_XRGB8888;
            if (width > 0 && height > 0 && stride >= width * 4 &&
                (format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888)) {
                std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
                wl_shm_buffer_begin_access(shm);
                const auto* source = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
                // Little-endian ARGB words are B, G, R, A bytes; alpha is premultiplied.
                for (int y = 0; y < height; ++y) {
                    const uint8_t* in = source + static_cast<size_t>(y) * stride;
                    uint8_t* out = &pixels[static_cast<size_t>(y) * width * 4];
                    for (int x = 0; x < width; ++x, in += 4, out += 4) {
                        // Example: the bytes B 10, G 20, R 30, A 40 come out as R 30, G 20, B 10,
                        // A 40.
                        out[0] = in[2];
                        out[1] = in[1];
                        out[2] = in[0];
                        out[3] = opaque ? 255 : in[3];
                    }
                }
                wl_shm_buffer_end_access(shm);
                impl->pending.assign(std::move(pixels), width, height, true);
                impl->fresh = true;
                ++impl->frames;
            }
        }
        wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(impl->exportable, buffer);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(impl->exportable);
    }

    static void exportBufferResource(void* data, wl_resource* resource) {
        // Only shared-memory pictures are asked for; hand anything else straight back.
        auto* impl = static_cast<Impl*>(data);
        wpe_view_backend_exportable_fdo_dispatch_release_buffer(impl->exportable, resource);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(impl->exportable);
    }

    // Answers navigation and new-window decisions through the owner's decide_ callback; other
    // decision types return FALSE so WebKit handles them itself. With no callback or no address
    // the navigation is allowed.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        // The callback is copied because it may destroy the page, and with it the std::function it
        // was stored in.
        auto callback = impl->owner->decide_;
        if (!callback || !uri) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // The callback may end the page; the decision is kept until it is answered.
        g_object_ref(decision);
        // The shared flag outlives Impl, so it can still be read after the callback has destroyed
        // the page; a page that ended refuses the navigation.
        std::shared_ptr<bool> alive = impl->alive;
        bool allowed = callback(uri);
        if (allowed && *alive) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        g_object_unref(decision);
        return TRUE;
    }

    // Tracks one load from start to end: STARTED clears the failure flag and records the address,
    // REDIRECTED records the new one. A failure already reported makes the following FINISHED
    // event silent; otherwise the page is fitted to its width if asked and finished_ is called
    // with the address.
    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        const char* current = webkit_web_view_get_uri(view);
        const std::string uri = current ? current : "";
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
            if (event == WEBKIT_LOAD_STARTED) impl->failedLoad = false;
            impl->loadingUri = uri;
            return;
        }
        if (event == WEBKIT_LOAD_COMMITTED) {
            // WebKit does not load from a restricted network port (9, 25 and the
            // like) and reports no failure for it: it commits a blank page in the
            // place of the one asked for, which then "finishes".
            if (!impl->failedLoad && uri == "about:blank" && !impl->loadingUri.empty() &&
                impl->loadingUri != "about:blank") {
                // reportFailure() may destroy the page, so nothing touches impl after it and the
                // case returns at once.
                impl->reportFailure(impl->loadingUri, refusedLoadReason(impl->loadingUri));
            }
            return;
        }
        if (event != WEBKIT_LOAD_FINISHED) return;
        // A failure was reported alone: the load that failed has not finished.
        if (impl->failedLoad) {
            impl->failedLoad = false;
            return;
        }
        if (impl->fitToWidth) impl->fitPage();
        // Copied for the same reason as in decidePolicy: the callback may end the page.
        auto callback = impl->owner->finished_;
        if (callback) callback(uri);
    }

    // Why WebKit put a blank page in the place of the address: in the words of
    // its own failure for a redirect to such a port.
    static std::string refusedLoadReason(const std::string& uri) {
        GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
        const int port = parsed ? g_uri_get_port(parsed) : -1;
        if (parsed) g_uri_unref(parsed);
        if (port > 0) return "Not allowed to use restricted network port " + std::to_string(port);
        return "WebKit would not load it";
    }

    // Logs the failure and tells the page's owner, whose callback may end the page.
    void reportFailure(const std::string& uri, const std::string& reason) {
        ge::log("web page: cannot load %s: %s", uri.empty() ? "(no URL)" : uri.c_str(), reason.c_str());
        // Setting failedLoad here makes loadChanged skip the FINISHED event that WebKit sends
        // after a failure.
        failedLoad = true;
        auto callback = owner->failed_;
        if (callback) callback(uri, reason);
    }

    // Returning TRUE tells WebKit the failure is handled, so it shows no error page of its own.
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        // A load that the navigation decision refused is no failure.
        if (error && g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
            return TRUE;
        impl->reportFailure(failingUri ? failingUri : "", error ? error->message : "unknown error");
        // No error page: the failure goes to the callback alone.
        return TRUE;
    }

    // The script's result is thrown away; only an error is logged.
    static void scriptDone(GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        WebKitJavascriptResult* value =
            webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) webkit_javascript_result_unref(value);
        if (error) {
            ge::log("web page: script failed: %s", error->message);
            g_error_free(error);
        }
    }

    // Zooms out so that the document's width fits the page's.
    void fitPage() {
        const char* script = "document.documentElement.scrollWidth";
        g_object_ref(view);
        float pageWidth = owner->width_;
        webkit_web_view_run_javascript(
            view, script, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* width = static_cast<float*>(data);
                WebKitWebView* webView = WEBKIT_WEB_VIEW(source);
                GError* error = nullptr;
                WebKitJavascriptResult* value = webkit_web_view_run_javascript_finish(webView, result, &error);
                if (value) {
                    JSCValue* number = webkit_javascript_result_get_js_value(value);
                    double contentWidth = jsc_value_is_number(number) ? jsc_value_to_double(number) : 0.0;
                    double zoom = webkit_web_view_get_zoom_level(webView);
                    if (contentWidth > 0 && *width > 0) {
                        double fit = zoom * *width / contentWidth;
                        if (fit < zoom) webkit_web_view_set_zoom_level(webView, fit);
                    }
                    webkit_javascript_result_unref(value);
                }
                if (error) g_error_free(error);
                delete width;
                g_object_unref(webView);
            },
            new float(pageWidth));
    }
};

// Returns null, with a log line, when WebKit cannot start or WPE or WebKit cannot make a view. A
// scale of 0 or less becomes 1, and sizes are rounded with a minimum of 1 pixel (0.4 becomes 1).
std::unique_ptr<WebPage> WebPage::create(float width, float height, float scale) {
    if (!startWebKit()) return nullptr;
    std::unique_ptr<WebPage> page(new WebPage());
    page->impl_ = std::make_unique<Impl>();
    Impl* impl = page->impl_.get();
    impl->owner = page.get();
    impl->scale = scale > 0.0f ? scale : 1.0f;
    page->width_ = width;
    page->height_ = height;

    static const wpe_view_backend_exportable_fdo_client client = {
        &Impl::exportBufferResource, nullptr, &Impl::exportShmBuffer, nullptr, nullptr};
    uint32_t w = static_cast<uint32_t>(std::max(1.0f, std::round(width)));
    uint32_t h = static_cast<uint32_t>(std::max(1.0f, std::round(height)));
    impl->exportable = wpe_view_backend_exportable_fdo_create(&client, impl, w, h);
    if (!impl->exportable) {
        ge::log("web page: WPE cannot make a view back end");
        return nullptr;
    }
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(impl->exportable);
    // The view owns the back end from here and destroys the exportable with it.
    WebKitWebViewBackend* viewBackend = webkit_web_view_backend_new(
        backend,
        [](gpointer data) {
            wpe_view_backend_exportable_fdo_destroy(static_cast<wpe_view_backend_exportable_fdo*>(data));
        },
        impl->exportable);
    impl->view = webkit_web_view_new(viewBackend);
    if (!impl->view) {
        ge::log("web page: WebKit cannot make a web view");
        return nullptr;
    }
    wpe_view_backend_dispatch_set_device_scale_factor(backend, impl->scale);
    WebKitSettings* settings = webkit_web_view_get_settings(impl->view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    g_signal_connect(impl->view, "decide-policy", G_CALLBACK(&Impl::decidePolicy), impl);
    g_signal_connect(impl->view, "load-changed", G_CALLBACK(&Impl::loadChanged), impl);
    g_signal_connect(impl->view, "load-failed", G_CALLBACK(&Impl::loadFailed), impl);
    // Counted only once the view exists, matching the destructor, which calls pageRemoved() only
    // for a page with a view.
    pageAdded();
    return page;
}

// The alive flag is cleared first, so that a policy callback still running on the stack refuses
// its navigation. Handlers are disconnected before the view goes, so no signal reaches the Impl
// that is about to be destroyed.
WebPage::~WebPage() {
    if (!impl_) return;
    *impl_->alive = false;
    if (impl_->view) {
        g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
        webkit_web_view_stop_loading(impl_->view);
        // Its web content process goes with it rather than lingering in the pool.
        webkit_web_view_terminate_web_process(impl_->view);
        g_object_unref(impl_->view);
        impl_->view = nullptr;
        pageRemoved();
    }
}

// width_ is kept for fitPage(); the back end gets whole pixels, at least 1 on each side, rounded
// as in create().
void WebPage::setSize(float width, float height) {
    width_ = width;
    height_ = height;
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(impl_->exportable);
    wpe_view_backend_dispatch_set_size(backend, static_cast<uint32_t>(std::max(1.0f, std::round(width))),
                                       static_cast<uint32_t>(std::max(1.0f, std::round(height))));
}

void WebPage::loadURL(const std::string& url) {
    webkit_web_view_load_uri(impl_->view, url.c_str());
}

// An empty base address is passed as null, leaving the choice to WebKit.
void WebPage::loadHTML(const std::string& html, const std::string& baseURL) {
    webkit_web_view_load_html(impl_->view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
}

void WebPage::loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                       const std::string& baseURL) {
    // g_bytes_new copies the bytes, so the reference can be dropped as soon as WebKit has been
    // handed the data.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    webkit_web_view_load_bytes(impl_->view, data, mimeType.empty() ? nullptr : mimeType.c_str(),
                               encoding.empty() ? nullptr : encoding.c_str(),
                               baseURL.empty() ? nullptr : baseURL.c_str());
    g_bytes_unref(data);
}

void WebPage::stopLoading() {
    webkit_web_view_stop_loading(impl_->view);
}

void WebPage::reload() {
    webkit_web_view_reload(impl_->view);
}

void WebPage::goBack() {
    webkit_web_view_go_back(impl_->view);
}

void WebPage::goForward() {
    webkit_web_view_go_forward(impl_->view);
}

bool WebPage::canGoBack() const {
    return webkit_web_view_can_go_back(impl_->view);
}

bool WebPage::canGoForward() const {
    return webkit_web_view_can_go_forward(impl_->view);
}

std::string WebPage::currentURL() const {
    const char* uri = webkit_web_view_get_uri(impl_->view);
    return uri ? uri : "";
}

void WebPage::evaluateScript(const std::string& script) {
    webkit_web_view_run_javascript(impl_->view, script.c_str(), nullptr, &Impl::scriptDone, nullptr);
}

void WebPage::setScalesPageToFit(bool fit) {
    impl_->fitToWidth = fit;
    if (fit) {
        impl_->fitPage();
    } else {
        webkit_web_view_set_zoom_level(impl_->view, 1.0);
    }
}

// False when no picture has arrived since the last take. The pixels are moved out, and the cleared
// vector is left in a defined state for the next picture.
bool WebPage::takeFrame(ViewImage& image) {
    if (!impl_->fresh) return false;
    impl_->fresh = false;
    image.assign(std::move(impl_->pending.rgba), impl_->pending.width, impl_->pending.height, true);
    impl_->pending.rgba.clear();
    return true;
}

uint64_t WebPage::frameCount() const {
    return impl_->frames;
}

// Every phase first moves the pointer, with button 1 held in the modifiers while down. Then a
// press or release is sent only when the down state changes: Began presses, any phase other than
// Moved releases, and a second Began while already down sends nothing. Example: Began at (10, 20)
// with scale 2 sends a move to (20, 40), then a press of button 1.
void WebPage::touch(TouchPhase phase, float x, float y) {
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(impl_->exportable);
    wpe_input_pointer_event event{};
    event.time = milliseconds();
    // The page takes pointer positions in its pixels.
    event.x = static_cast<int>(std::lround(x * impl_->scale));
    event.y = static_cast<int>(std::lround(y * impl_->scale));
    event.type = wpe_input_pointer_event_type_motion;
    event.modifiers = impl_->buttonDown ? wpe_input_pointer_modifier_button1 : 0;
    wpe_view_backend_dispatch_pointer_event(backend, &event);
    if (phase == TouchPhase::Moved) return;
    bool down = phase == TouchPhase::Began;
    if (down == impl_->buttonDown) return;
    impl_->buttonDown = down;
    event.type = wpe_input_pointer_event_type_button;
    event.button = 1;
    event.state = down ? 1 : 0;
    event.modifiers = down ? wpe_input_pointer_modifier_button1 : 0;
    wpe_view_backend_dispatch_pointer_event(backend, &event);
}

void WebPage::key(const HostKey& key, bool down) {
    // A key with no keysym cannot be told to WebKit and is dropped.
    if (key.keysym == 0) return;
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(impl_->exportable);
    wpe_input_keyboard_event event{};
    event.time = milliseconds();
    event.key_code = key.keysym;
    event.pressed = down;
    if (key.modifiers & HostKey::Control) event.modifiers |= wpe_input_keyboard_modifier_control;
    if (key.modifiers & HostKey::Shift) event.modifiers |= wpe_input_keyboard_modifier_shift;
    if (key.modifiers & HostKey::Alt) event.modifiers |= wpe_input_keyboard_modifier_alt;
    if (key.modifiers & HostKey::Meta) event.modifiers |= wpe_input_keyboard_modifier_meta;
    wpe_view_backend_dispatch_keyboard_event(backend, &event);
}

// Runs the default context's ready work without blocking, stopping when nothing is pending or
// after 200 dispatches.
void WebPage::pumpMainContext() {
    // Bounded, so that a busy page cannot hold up the frame.
    for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

}  // namespace ge::host
