/*
 * Drives a GStreamer playbin for MoviePlayer and hands its pictures and notices to the main
 * thread. GStreamer's streaming threads call the appsink callbacks on Shared, which convert each
 * picture to RGBA and store it under Shared's mutex for takeFrame. The main thread's DisplayLink
 * calls poll, which drains the bus, updates prerolled_ and the state, and then runs the queued
 * notices through deliver; setState and post only queue. Copies of shared_ keep Shared alive past
 * the player, and its alive flag tells a running notice loop that a callback destroyed the player.
 */
#include "platform/host/MoviePlayer.h"

#include "foundation/Log.h"
#include "platform/host/DisplayLink.h"
#include "platform/host/GStreamerLibrary.h"
#include "platform/host/RunLoop.h"
#include "platform/host/YuvPicture.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace ge::host {

namespace {

// Casts the untyped pipeline_ pointer kept in the class back to its GStreamer type.
GstElement* element(void* p) {
    return static_cast<GstElement*>(p);
}

// Once per process, from whichever thread asks first (the others wait for it).
bool startGStreamer() {
    // A function-local static is initialised once and thread-safely, so a failed start is
    // remembered and later calls return false without trying again.
    static const bool started = [] {
        // The libraries are opened here, with the first movie or recording; their absence is logged.
        if (!GStreamerLibrary::open()) return false;
        GError* error = nullptr;
        bool ok = gst().gst_init_check(nullptr, nullptr, &error);
        if (!ok) {
            ge::log("movie player: GStreamer does not start: %s", error ? error->message : "unknown error");
            if (error) gst().g_error_free(error);
        }
        return ok;
    }();
    return started;
}

// The machine's audio output, or a silent sink that keeps time where there is none.
GstElement* makeAudioSink() {
    // autoaudiosink is probed by taking it to READY and straight back to NULL; a failure there
    // means no usable output, and the element is dropped.
    GstElement* sink = gst().gst_element_factory_make("autoaudiosink", nullptr);
    if (sink) {
        // Takes the floating reference, so the unref below, or the caller's, releases the sink.
        gst().gst_object_ref_sink(sink);
        bool usable = gst().gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst().gst_element_set_state(sink, GST_STATE_NULL);
        if (usable) return sink;
        gst().gst_object_unref(sink);
    }
    GstElement* silent = gst().gst_element_factory_make("fakesink", "silent-audio");
    if (silent) {
        gst().gst_object_ref_sink(silent);
        gst().g_object_set(silent, "sync", TRUE, nullptr);
    }
    return silent;
}

}  // namespace

// What the streaming thread hands over to the main thread: the newest picture.
struct MoviePlayer::Shared {
    std::mutex mutex;
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    bool fresh = false;
    // Cleared by the destructor; loops holding their own copy of the shared_ptr read it to learn
    // the player is gone.
    bool alive = true;

    static GstFlowReturn newSample(GstAppSink* sink, gpointer data) {
        // Returns OK even when no picture could be copied, so the pipeline keeps flowing.
        keep(static_cast<Shared*>(data), gst().gst_app_sink_pull_sample(sink));
        return GST_FLOW_OK;
    }
    // The picture the sink holds while paused: the first one, and the one at the
    // new position after a seek (which never comes as a new sample while paused).
    static GstFlowReturn newPreroll(GstAppSink* sink, gpointer data) {
        keep(static_cast<Shared*>(data), gst().gst_app_sink_pull_preroll(sink));
        return GST_FLOW_OK;
    }
    // Copies the sample's picture out (the sample is released here) as the newest
    // one, in RGBA.
    static void keep(Shared* shared, GstSample* sample) {
        if (!sample) return;
        GstVideoInfo info;
        GstBuffer* buffer = gst().gst_sample_get_buffer(sample);
        GstCaps* caps = gst().gst_sample_get_caps(sample);
        GstMapInfo map;
        // When caps, video info or the mapping fail, the sample is released without touching the
        // stored picture, so the previous one stays.
        if (buffer && caps && gst().gst_video_info_from_caps(&info, caps) &&
            gst().gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            std::vector<uint8_t> pixels;
            // Conversion runs outside the mutex; only moving the finished vector in is locked, so
            // takeFrame waits only briefly.
            if (toRgba(info, map, pixels)) {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->pixels = std::move(pixels);
                shared->width = GST_VIDEO_INFO_WIDTH(&info);
                shared->height = GST_VIDEO_INFO_HEIGHT(&info);
                // fresh tells takeFrame a picture is waiting; one not yet taken is replaced, so
                // only the newest is kept.
                shared->fresh = true;
            }
            gst().gst_buffer_unmap(buffer, &map);
        }
        gst().unref(sample);
    }
    // A picture as RGBA rows; false when its planes do not fit the buffer. I420
    // pictures (what video decoders give) are converted here rather than by
    // GStreamer, whose 8-bit conversion moves flat colours by several levels.
    static bool toRgba(const GstVideoInfo& info, const GstMapInfo& map, std::vector<uint8_t>& pixels) {
        const int width = GST_VIDEO_INFO_WIDTH(&info);
        const int height = GST_VIDEO_INFO_HEIGHT(&info);
        if (width <= 0 || height <= 0) return false;
        const size_t row = static_cast<size_t>(width) * 4;
        const bool i420 = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420;
        // Every plane is checked against the mapped size before any read: I420 has three planes,
        // RGBA one.
        for (int plane = 0; plane < (i420 ? 3 : 1); ++plane) {
            const size_t stride = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, plane));
            // Chroma planes have half the rows and columns, rounded up: a 5x3 picture gives 2 rows
            // of 3 bytes; the luma row is width bytes for I420, width*4 for RGBA.
            const size_t rows = static_cast<size_t>(plane == 0 ? height : (height + 1) / 2);
            const size_t rowBytes = plane == 0 ? (i420 ? static_cast<size_t>(width) : row) : (width + 1) / 2;
            // The last row must end inside the buffer: offset + stride*(rows-1) + rowBytes; the
            // luma of a 5x3 I420 picture at offset 0 with stride 8 needs 8*2+5 = 21 bytes.
            if (stride < rowBytes || GST_VIDEO_INFO_PLANE_OFFSET(&info, plane) + stride * (rows - 1) + rowBytes > map.size) {
                return false;
            }
        }
        pixels.resize(row * static_cast<size_t>(height));
        const uint8_t* planes[3];
        // For RGBA only planes[0] is read below.
        for (int plane = 0; plane < 3; ++plane) planes[plane] = map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, plane);
        if (!i420) {
            const size_t stride = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
            // Copied row by row because the source stride may exceed width*4 while the output rows
            // are packed.
            for (int y = 0; y < height; ++y) std::memcpy(&pixels[y * row], planes[0] + y * stride, row);
            return true;
        }
        // Both chroma planes are read with plane 1's stride.
        convertI420ToRgba(planes[0], GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), planes[1], planes[2],
                          GST_VIDEO_INFO_PLANE_STRIDE(&info, 1), width, height, coloursOf(info), pixels.data());
        return true;
    }
    // The colour matrix and range the stream declares; a stream that declares no
    // matrix gets GStreamer's own default for its size (BT.601 up to 576 rows).
    static YuvColours coloursOf(const GstVideoInfo& info) {
        YuvColours colours;
        switch (info.colorimetry.matrix) {
            case GST_VIDEO_COLOR_MATRIX_BT709: colours = kBt709Colours; break;
            case GST_VIDEO_COLOR_MATRIX_BT601: colours = kBt601Colours; break;
            case GST_VIDEO_COLOR_MATRIX_FCC: colours = {0.30, 0.11}; break;
            case GST_VIDEO_COLOR_MATRIX_SMPTE240M: colours = {0.212, 0.087}; break;
            case GST_VIDEO_COLOR_MATRIX_BT2020: colours = {0.2627, 0.0593}; break;
            // Matrices not listed keep YuvColours' default-constructed value unless
            // isBt709ByDefault picks BT.709 for this height.
            default:
                if (isBt709ByDefault(GST_VIDEO_INFO_HEIGHT(&info))) colours = kBt709Colours;
                break;
        }
        // Set after the switch, so it applies whichever branch chose the matrix; any range but
        // 0-255 leaves fullRange false.
        colours.fullRange = info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
        return colours;
    }
};

bool MoviePlayer::isAvailable() {
    return startGStreamer();
}

std::string MoviePlayer::fileURL(const std::string& path) {
    if (!startGStreamer()) return "file://" + path;
    gchar* uri = gst().gst_filename_to_uri(path.c_str(), nullptr);
    // A null result falls back to the same unescaped form; g_free accepts null.
    std::string result = uri ? uri : "file://" + path;
    gst().g_free(uri);
    return result;
}

std::unique_ptr<MoviePlayer> MoviePlayer::create(const std::string& url, SourceType type) {
    if (!startGStreamer()) return nullptr;
    std::unique_ptr<MoviePlayer> player(new MoviePlayer());
    player->url_ = url;
    player->sourceType_ = type;
    // A failed build drops the half-made player, whose destructor skips the members still null.
    if (!player->build()) return nullptr;
    MoviePlayer* raw = player.get();
    // The lambda holds a raw pointer with no ownership; the destructor invalidates the link before
    // anything else is released.
    player->link_ = DisplayLink::create([raw](DisplayLink&) { raw->poll(); });
    player->link_->addToRunLoop(RunLoop::main());
    return player;
}

bool MoviePlayer::build() {
    GstElement* playbin = gst().gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        ge::log("movie player: GStreamer has no playbin (gstreamer1.0-plugins-base)");
        return false;
    }
    gst().gst_object_ref_sink(playbin);
    GstElement* video = gst().gst_element_factory_make("appsink", "pictures");
    if (!video) {
        ge::log("movie player: GStreamer has no appsink (gstreamer1.0-plugins-base)");
        gst().gst_object_unref(playbin);
        return false;
    }
    shared_ = std::make_shared<Shared>();
    // Decoded pictures come through as they are (I420) and are converted in keep();
    // any other kind is converted to RGBA by GStreamer.
    GstCaps* caps = gst().gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
    gst().gst_caps_append(caps, gst().gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr));
    // sync paces pictures to the clock; max-buffers 2 with drop discards older pictures instead of
    // stalling decoding when they are not pulled in time.
    gst().g_object_set(video, "caps", caps, "sync", TRUE, "max-buffers", 2, "drop", TRUE, nullptr);
    gst().unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Shared::newSample;
    callbacks.new_preroll = &Shared::newPreroll;
    // shared_'s raw pointer is the callbacks' user data with no destroy notify; the destructor
    // stops the streaming threads before shared_ can go.
    gst().gst_app_sink_set_callbacks(GST_APP_SINK_CAST(video), &callbacks, shared_.get(), nullptr);
    GstElement* audio = makeAudioSink();
    gst().g_object_set(playbin, "uri", url_.c_str(), "video-sink", video, nullptr);
    if (audio) {
        gst().g_object_set(playbin, "audio-sink", audio, nullptr);
        // playbin holds its own reference to the sink, so the one from makeAudioSink is released
        // here.
        gst().gst_object_unref(audio);
    }
    pipeline_ = playbin;
    // gst_element_get_bus returns a reference, kept for poll and released in the destructor.
    bus_ = gst().gst_element_get_bus(playbin);
    return true;
}

MoviePlayer::~MoviePlayer() {
    if (link_) link_->invalidate();
    if (pipeline_) {
        // Ends the streaming threads before what they write to goes.
        gst().gst_element_set_state(element(pipeline_), GST_STATE_NULL);
        gst().gst_object_unref(element(pipeline_));
    }
    if (bus_) gst().gst_object_unref(static_cast<GstBus*>(bus_));
    // Set last, so a deliver or notice that ran this destructor from a callback sees it through
    // its own copy of shared_ and stops.
    if (shared_) shared_->alive = false;
}

void MoviePlayer::setState(PlaybackState state) {
    if (state == state_) return;
    state_ = state;
    // The notice captures the state at queue time; while its callback runs, playbackState()
    // answers that state even if state_ has moved on.
    notices_.push_back([this, state] {
        auto callback = stateChanged_;
        if (!callback) return;
        announced_ = state;
        announcing_ = true;
        // The copy keeps Shared alive so alive can still be read after a callback that destroyed
        // the player; announcing_ is reset only if it did not.
        std::shared_ptr<Shared> keep = shared_;
        callback();
        if (keep->alive) announcing_ = false;
    });
}

void MoviePlayer::post(std::function<void()> notice) {
    notices_.push_back(std::move(notice));
}

void MoviePlayer::prepareToPlay() {
    // Only from Stopped: PAUSED prerolls the stream, so the first picture arrives through
    // newPreroll before play.
    if (state_ == PlaybackState::Stopped) gst().gst_element_set_state(element(pipeline_), GST_STATE_PAUSED);
}

void MoviePlayer::play() {
    gst().gst_element_set_state(element(pipeline_), GST_STATE_PLAYING);
    // The state changes at once, without waiting for GStreamer's asynchronous state change to
    // finish.
    setState(PlaybackState::Playing);
}

void MoviePlayer::pause() {
    gst().gst_element_set_state(element(pipeline_), GST_STATE_PAUSED);
    setState(PlaybackState::Paused);
}

void MoviePlayer::stop() {
    // Ready: the stream is closed and starts again from the beginning.
    gst().gst_element_set_state(element(pipeline_), GST_STATE_READY);
    // READY closes the stream, so no seek is possible until the next ASYNC_DONE sets this again.
    prerolled_ = false;
    lastPosition_ = 0.0;
    bool wasStopped = state_ == PlaybackState::Stopped;
    setState(PlaybackState::Stopped);
    // Stopping an already stopped player sends no finished notice.
    if (!wasStopped) {
        post([this] {
            auto callback = finished_;
            if (callback) callback(FinishReason::UserExited);
        });
    }
}

double MoviePlayer::currentPlaybackTime() const {
    // A seek still waiting for preroll is reported as the current time.
    if (pendingSeek_ >= 0.0) return pendingSeek_;
    gint64 position = 0;
    if (!prerolled_) return 0.0;
    // A failed query, as while a flushing seek settles, leaves the last position read or sought.
    if (gst().gst_element_query_position(element(pipeline_), GST_FORMAT_TIME, &position)) {
        lastPosition_ = static_cast<double>(position) / GST_SECOND;
    }
    return lastPosition_;
}

void MoviePlayer::setCurrentPlaybackTime(double seconds) {
    if (seconds < 0.0) seconds = 0.0;
    if (!prerolled_) {
        // Seeking needs a stream that has started; it is done once it has.
        pendingSeek_ = seconds;
        return;
    }
    pendingSeek_ = -1.0;
    // The target is answered by currentPlaybackTime until the pipeline reports the new position.
    lastPosition_ = seconds;
    // FLUSH drops queued data so the seek acts at once, ACCURATE lands on the exact time; 1.5 s
    // becomes 1.5 * GST_SECOND nanoseconds.
    gst().gst_element_seek_simple(element(pipeline_), GST_FORMAT_TIME,
                                  static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                  static_cast<gint64>(seconds * GST_SECOND));
}

double MoviePlayer::duration() const {
    gint64 length = 0;
    // A failed query and a non-positive length both read as unknown, 0.
    if (!gst().gst_element_query_duration(element(pipeline_), GST_FORMAT_TIME, &length) || length <= 0) return 0.0;
    return static_cast<double>(length) / GST_SECOND;
}

bool MoviePlayer::takeFrame(ViewImage& image) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->fresh) return false;
    // Pixels are moved out and the width and height stay, so naturalWidth and naturalHeight still
    // answer.
    shared_->fresh = false;
    // Video pictures are opaque, so straight and premultiplied colour agree.
    image.assign(std::move(shared_->pixels), shared_->width, shared_->height, true);
    shared_->pixels.clear();
    return true;
}

int MoviePlayer::naturalWidth() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->width;
}

int MoviePlayer::naturalHeight() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->height;
}

void MoviePlayer::poll() {
    GstBus* bus = static_cast<GstBus*>(bus_);
    while (GstMessage* message = gst().gst_bus_pop(bus)) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ASYNC_DONE:
                // Prerolling reached through prepareToPlay leaves state_ Stopped, so prerolled_
                // stays false and a seek set then waits for an ASYNC_DONE in another state;
                // pendingSeek_ is cleared before seeking, so the seek's own ASYNC_DONE does not
                // repeat it.
                prerolled_ = state_ != PlaybackState::Stopped;
                if (prerolled_ && pendingSeek_ >= 0.0) setCurrentPlaybackTime(pendingSeek_);
                break;
            case GST_MESSAGE_EOS:
                // An end of stream after stop is ignored.
                if (state_ == PlaybackState::Stopped) break;
                // The player rests on the last picture.
                gst().gst_element_set_state(element(pipeline_), GST_STATE_PAUSED);
                setState(PlaybackState::Paused);
                post([this] {
                    auto callback = finished_;
                    if (callback) callback(FinishReason::PlaybackEnded);
                });
                break;
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gchar* debug = nullptr;
                gst().gst_message_parse_error(message, &error, &debug);
                ge::log("movie player: cannot play %s: %s", url_.c_str(), error ? error->message : "unknown error");
                if (error) gst().g_error_free(error);
                gst().g_free(debug);
                // READY closes the failed stream, and the position state is reset as stop resets
                // it.
                gst().gst_element_set_state(element(pipeline_), GST_STATE_READY);
                prerolled_ = false;
                lastPosition_ = 0.0;
                pendingSeek_ = -1.0;
                // Drop whatever else the failed stream said.
                gst().gst_bus_set_flushing(bus, TRUE);
                gst().gst_bus_set_flushing(bus, FALSE);
                setState(PlaybackState::Stopped);
                post([this] {
                    auto callback = finished_;
                    if (callback) callback(FinishReason::PlaybackError);
                });
                // The loop ends after an error: the rest of the bus was flushed, so this message
                // is released and the queued notices go out at once.
                gst().unref(message);
                deliver();
                return;
            }
            default:
                break;
        }
        gst().unref(message);
    }
    deliver();
}

void MoviePlayer::deliver() {
    if (notices_.empty()) return;
    // Moved out first, so notices posted by a callback wait for the next poll rather than growing
    // the vector being iterated.
    auto notices = std::move(notices_);
    notices_.clear();
    // A notice may end this player (its owner replaces it); the rest are then dropped.
    std::shared_ptr<Shared> keep = shared_;
    for (auto& notice : notices) {
        // Checked before each notice because the previous one may have destroyed the player.
        if (!keep->alive) return;
        notice();
    }
}

}  // namespace ge::host
