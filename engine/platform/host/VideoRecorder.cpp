#include "platform/host/VideoRecorder.h"

#include "foundation/Log.h"
#include "platform/host/DisplayLink.h"
#include "platform/host/FileLock.h"
#include "platform/host/FileManager.h"
#include "platform/host/GStreamerLibrary.h"
#include "platform/host/MoviePlayer.h"
#include "platform/host/RunLoop.h"
#include "platform/host/YuvPicture.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <initializer_list>
#include <mutex>

namespace ge::host {

namespace {

GstElement* element(void* p) {
    return static_cast<GstElement*>(p);
}

GstElement* make(const char* factory, const char* name, const char* package) {
    GstElement* e = gst().gst_element_factory_make(factory, name);
    if (!e) ge::log("video recorder: GStreamer has no %s (%s)", factory, package);
    return e;
}

// Whether the pipeline and every element of it were made. If one is missing,
// releases the others and the pipeline; otherwise takes the pipeline's floating
// reference.
bool allMade(GstElement* pipeline, std::initializer_list<GstElement*> elements) {
    bool complete = pipeline != nullptr;
    for (GstElement* e : elements) complete = complete && e;
    if (!complete) {
        for (GstElement* e : elements) {
            if (e) gst().gst_object_unref(gst().gst_object_ref_sink(e));
        }
        if (pipeline) gst().gst_object_unref(pipeline);
        return false;
    }
    gst().gst_object_ref_sink(pipeline);
    return true;
}

// The encoder's settings: its fastest real-time mode, holding no frames back
// for look-ahead (each frame it holds is memory), one thread (the game's own
// thread is the one that must keep its pace; at the reduced size one encoder
// thread keeps up with 60 frames a second), a picture
// every two seconds that playback can start from, and a rate that keeps the
// game's flat colours and sharp sprites clean (3 Mbit/s at 320 x 568: 36 dB
// against the game's frames reduced alike).
void configureEncoder(GstElement* encoder) {
    gst().g_object_set(encoder, "deadline", static_cast<gint64>(1), "cpu-used", 16, "lag-in-frames", 0, "threads", 1,
                       "keyframe-max-dist", 120, "target-bitrate", 3000000, nullptr);
}

// Studio-range YUV weights (times 256) of one colour matrix.
struct YuvMatrix {
    int yr, yg, yb, ur, ug, ub, vr, vg, vb;
};
constexpr YuvMatrix kBt601{66, 129, 25, -38, -74, 112, 112, -94, -18};
constexpr YuvMatrix kBt709{47, 157, 16, -26, -87, 112, 112, -102, -10};

inline uint8_t lumaOf(const YuvMatrix& m, int r, int g, int b) {
    return static_cast<uint8_t>(((m.yr * r + m.yg * g + m.yb * b + 128) >> 8) + 16);
}

// A band of frame rows as read back from GL: rows from the bottom, the first one
// being frame row `low`; each pixel four bytes, red at byte `red` and blue at
// byte 2 - red (RGBA or BGRA, whichever the driver reads without converting).
struct Band {
    const uint8_t* pixels;
    size_t rowBytes;
    int frameHeight;
    int low;
    int red;
};

// The mean colour of the Scale x Scale block of the frame under picture pixel
// (x, y) (rows from the top).
template <int Scale>
inline void blockMean(const Band& band, int x, int y, int& r, int& g, int& b) {
    int sr = 0, sg = 0, sb = 0;
    for (int j = 0; j < Scale; ++j) {
        const int row = band.frameHeight - 1 - (y * Scale + j) - band.low;
        const uint8_t* p = band.pixels + static_cast<size_t>(row) * band.rowBytes + static_cast<size_t>(x) * Scale * 4;
        for (int i = 0; i < Scale; ++i, p += 4) {
            sr += p[band.red];
            sg += p[1];
            sb += p[2 - band.red];
        }
    }
    constexpr int n = Scale * Scale;
    r = (sr + n / 2) / n;
    g = (sg + n / 2) / n;
    b = (sb + n / 2) / n;
}

// Picture rows y0 to y1 (even; rows from the top) of an I420 picture `width`
// wide (even) from the band that covers them: each picture pixel is the mean of
// the Scale x Scale frame pixels it covers, each chroma sample the mean of its
// four picture pixels, and the rows come out top first (GL keeps them bottom first).
template <int Scale>
void bandToI420(const Band& band, int y0, int y1, int width, const YuvMatrix& m, uint8_t* luma, size_t lumaStride,
                uint8_t* u, uint8_t* v, size_t chromaStride) {
    for (int y = y0; y < y1; y += 2) {
        uint8_t* top = luma + static_cast<size_t>(y) * lumaStride;
        uint8_t* bottom = top + lumaStride;
        uint8_t* uRow = u + static_cast<size_t>(y / 2) * chromaStride;
        uint8_t* vRow = v + static_cast<size_t>(y / 2) * chromaStride;
        for (int x = 0; x < width; x += 2) {
            int r[4], g[4], b[4];
            blockMean<Scale>(band, x, y, r[0], g[0], b[0]);
            blockMean<Scale>(band, x + 1, y, r[1], g[1], b[1]);
            blockMean<Scale>(band, x, y + 1, r[2], g[2], b[2]);
            blockMean<Scale>(band, x + 1, y + 1, r[3], g[3], b[3]);
            top[x] = lumaOf(m, r[0], g[0], b[0]);
            top[x + 1] = lumaOf(m, r[1], g[1], b[1]);
            bottom[x] = lumaOf(m, r[2], g[2], b[2]);
            bottom[x + 1] = lumaOf(m, r[3], g[3], b[3]);
            const int mr = (r[0] + r[1] + r[2] + r[3] + 2) >> 2;
            const int mg = (g[0] + g[1] + g[2] + g[3] + 2) >> 2;
            const int mb = (b[0] + b[1] + b[2] + b[3] + 2) >> 2;
            uRow[x / 2] = static_cast<uint8_t>(((m.ur * mr + m.ug * mg + m.ub * mb + 128) >> 8) + 128);
            vRow[x / 2] = static_cast<uint8_t>(((m.vr * mr + m.vg * mg + m.vb * mb + 128) >> 8) + 128);
        }
    }
}

// Picture rows converted per band read back: the band buffer stays small.
constexpr int kBandPictureRows = 64;
constexpr GLenum kBgraFormat = 0x80E1;  // GL_BGRA_EXT (EXT_read_format_bgra)

void linkDemuxedPad(GstElement* demuxer, GstPad* pad, gpointer muxer) {
    GstPad* target = gst().gst_element_request_pad_simple(static_cast<GstElement*>(muxer), "video_%u");
    if (!target) return;
    if (gst().gst_pad_link(pad, target) != GST_PAD_LINK_OK) {
        ge::log("video recorder: cannot copy a stream of the recording");
    }
    gst().gst_object_unref(target);
}

}  // namespace

// What the streaming thread shares with the main thread: the test hold, and the
// frames GStreamer still holds.
struct VideoRecorder::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool alive = true;
    std::atomic<int> framesHeld{0};

    static GstPadProbeReturn waitWhileHeld(GstPad*, GstPadProbeInfo*, gpointer data) {
        auto* shared = static_cast<std::shared_ptr<Shared>*>(data)->get();
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->changed.wait(lock, [shared] { return !shared->held; });
        return GST_PAD_PROBE_OK;
    }
    static void forget(gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); }
};

// One frame's picture: its memory is its own until GStreamer releases it.
struct VideoRecorder::FrameBlock {
    std::shared_ptr<VideoRecorder::Shared> shared;
    std::unique_ptr<uint8_t[]> data;
};

void VideoRecorder::releaseFrame(void* block) {
    auto* frame = static_cast<FrameBlock*>(block);
    frame->shared->framesHeld.fetch_sub(1);
    delete frame;
}

bool VideoRecorder::isAvailable() {
    if (!MoviePlayer::isAvailable()) return false;
    for (const char* factory : {"appsrc", "vp8enc", "webmmux", "filesink"}) {
        GstElementFactory* found = gst().gst_element_factory_find(factory);
        if (!found) return false;
        gst().gst_object_unref(found);
    }
    return true;
}

std::string VideoRecorder::metadataText(const std::map<std::string, std::string>& metadata) {
    std::string text;
    for (const auto& [key, value] : metadata) {
        if (!text.empty()) text += '\n';
        // One entry per line: a line break or other control character inside would make another.
        std::string line = key + "=" + value;
        for (char& c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        }
        text += line;
    }
    return text;
}

std::unique_ptr<VideoRecorder> VideoRecorder::start(const std::string& path, int width, int height, int scaleDown,
                                                    int frameRate) {
    const int encodedWidth = scaleDown >= 1 ? (width / scaleDown) & ~1 : 0;
    const int encodedHeight = scaleDown >= 1 ? (height / scaleDown) & ~1 : 0;
    if (width <= 0 || height <= 0 || scaleDown < 1 || scaleDown > 2 || encodedWidth < 2 || encodedHeight < 2 ||
        frameRate < 1) {
        ge::log("video recorder: cannot record frames of %d x %d pixels at 1/%d of their size, %d a second", width,
                height, scaleDown, frameRate);
        return nullptr;
    }
    if (!MoviePlayer::isAvailable()) return nullptr;
    std::unique_ptr<VideoRecorder> recorder(new VideoRecorder());
    recorder->path_ = path;
    recorder->partPath_ = path + ".part";
    recorder->width_ = width;
    recorder->height_ = height;
    recorder->scaleDown_ = scaleDown;
    recorder->frameRate_ = frameRate;
    recorder->encodedWidth_ = encodedWidth;
    recorder->encodedHeight_ = encodedHeight;
    recorder->shared_ = std::make_shared<Shared>();
    if (!recorder->buildRecording()) return nullptr;
    recorder->partLock_ = FileLock::create(recorder->partPath_, &recorder->partLockFailure_);
    recorder->attachToRunLoop();
    return recorder;
}

std::unique_ptr<VideoRecorder> VideoRecorder::rewriteMetadata(const std::string& path,
                                                              const std::map<std::string, std::string>& metadata) {
    if (!MoviePlayer::isAvailable()) return nullptr;
    std::unique_ptr<VideoRecorder> recorder(new VideoRecorder());
    recorder->path_ = path;
    recorder->partPath_ = path + ".part";
    recorder->shared_ = std::make_shared<Shared>();
    if (!recorder->buildRewrite(metadataText(metadata))) return nullptr;
    recorder->partLock_ = FileLock::create(recorder->partPath_, &recorder->partLockFailure_);
    // Nothing more comes in: the copy ends with the recording it copies.
    recorder->finishing_ = true;
    recorder->attachToRunLoop();
    return recorder;
}

void VideoRecorder::attachToRunLoop() {
    bus_ = gst().gst_element_get_bus(element(pipeline_));
    VideoRecorder* self = this;
    link_ = DisplayLink::create([self](DisplayLink&) { self->poll(); });
    link_->addToRunLoop(RunLoop::main());
    if (!partLock_) {
        // The file under that name is not this recording's: it is left as it is.
        ge::log("video recorder: cannot write %s: %s", partPath_.c_str(), partLockFailure_.c_str());
        failed_ = true;
        end(false);
        return;
    }
    if (gst().gst_element_set_state(element(pipeline_), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) return;
    // The bus holds the reason (a file that cannot be made, say).
    while (GstMessage* message = gst().gst_bus_pop_filtered(static_cast<GstBus*>(bus_), GST_MESSAGE_ERROR)) {
        handle(message);
        gst().unref(message);
    }
    if (!done_) {
        ge::log("video recorder: cannot start writing %s", path_.c_str());
        failed_ = true;
        gst().gst_element_set_state(element(pipeline_), GST_STATE_NULL);
        FileManager::removePath(partPath_);
        end(false);
    }
}

bool VideoRecorder::buildRecording() {
    GstElement* pipeline = gst().gst_pipeline_new("recording");
    GstElement* source = make("appsrc", "frames", "gstreamer1.0-plugins-base");
    GstElement* encoder = make("vp8enc", nullptr, "gstreamer1.0-plugins-good");
    GstElement* muxer = make("webmmux", nullptr, "gstreamer1.0-plugins-good");
    GstElement* sink = make("filesink", nullptr, "gstreamer1.0-plugins-base");
    if (!allMade(pipeline, {source, encoder, muxer, sink})) return false;
    // GStreamer's own choice for a picture of this height, so that players convert it back alike.
    hd_ = isBt709ByDefault(encodedHeight_);
    GstCaps* caps = gst().gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, encodedWidth_, "height", G_TYPE_INT,
        encodedHeight_, "framerate", gst().gst_fraction_get_type(), frameRate_, 1, "colorimetry", G_TYPE_STRING,
        hd_ ? "bt709" : "bt601", nullptr);
    GstVideoInfo info;
    if (!gst().gst_video_info_from_caps(&info, caps)) {
        ge::log("video recorder: no picture layout for %d x %d pixels", encodedWidth_, encodedHeight_);
        gst().unref(caps);
        gst().gst_object_unref(pipeline);
        return false;
    }
    frameBytes_ = GST_VIDEO_INFO_SIZE(&info);
    lumaStride_ = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    chromaStride_ = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 1));
    uOffset_ = GST_VIDEO_INFO_PLANE_OFFSET(&info, 1);
    vOffset_ = GST_VIDEO_INFO_PLANE_OFFSET(&info, 2);
    // The frames in flight bound the queue, so the source itself takes whatever comes.
    gst().g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE, "max-bytes",
                       static_cast<guint64>(0), nullptr);
    gst().unref(caps);
    configureEncoder(encoder);
    gst().g_object_set(sink, "location", partPath_.c_str(), nullptr);
    gst().gst_bin_add_many(GST_BIN_CAST(pipeline), source, encoder, muxer, sink, nullptr);
    if (!gst().gst_element_link_many(source, encoder, muxer, sink, nullptr)) {
        ge::log("video recorder: the recording pipeline does not link");
        gst().gst_object_unref(pipeline);
        return false;
    }

    GstPad* pad = gst().gst_element_get_static_pad(source, "src");
    gst().gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &Shared::waitWhileHeld,
                            new std::shared_ptr<Shared>(shared_), &Shared::forget);
    gst().gst_object_unref(pad);

    pipeline_ = pipeline;
    source_ = source;
    muxer_ = muxer;
    return true;
}

bool VideoRecorder::buildRewrite(const std::string& metadata) {
    GstElement* pipeline = gst().gst_pipeline_new("recording-copy");
    GstElement* source = make("filesrc", nullptr, "gstreamer1.0-plugins-base");
    GstElement* demuxer = make("matroskademux", nullptr, "gstreamer1.0-plugins-good");
    GstElement* muxer = make("webmmux", nullptr, "gstreamer1.0-plugins-good");
    GstElement* sink = make("filesink", nullptr, "gstreamer1.0-plugins-base");
    if (!allMade(pipeline, {source, demuxer, muxer, sink})) return false;
    gst().g_object_set(source, "location", path_.c_str(), nullptr);
    gst().g_object_set(sink, "location", partPath_.c_str(), nullptr);
    gst().gst_bin_add_many(GST_BIN_CAST(pipeline), source, demuxer, muxer, sink, nullptr);
    if (!gst().gst_element_link(source, demuxer) || !gst().gst_element_link(muxer, sink)) {
        ge::log("video recorder: the copying pipeline does not link");
        gst().gst_object_unref(pipeline);
        return false;
    }
    gst().g_signal_connect_data(demuxer, "pad-added", reinterpret_cast<GCallback>(linkDemuxedPad), muxer, nullptr,
                                static_cast<GConnectFlags>(0));
    // The new metadata takes the place of what the recording carried (the demuxer's tags are left out).
    gst().gst_tag_setter_set_tag_merge_mode(reinterpret_cast<GstTagSetter*>(muxer), GST_TAG_MERGE_KEEP_ALL);
    gst().gst_tag_setter_add_tags(reinterpret_cast<GstTagSetter*>(muxer), GST_TAG_MERGE_REPLACE, GST_TAG_COMMENT,
                                  metadata.c_str(), nullptr);
    pipeline_ = pipeline;
    muxer_ = muxer;
    return true;
}

VideoRecorder::~VideoRecorder() {
    holdEncoder(false);
    if (pipeline_ && !done_) finishAndWait(10.0);
    if (link_) link_->invalidate();
    if (pipeline_) {
        gst().gst_element_set_state(element(pipeline_), GST_STATE_NULL);
        gst().gst_object_unref(element(pipeline_));
    }
    if (bus_) gst().gst_object_unref(static_cast<GstBus*>(bus_));
    if (shared_) shared_->alive = false;
}

bool VideoRecorder::recordBoundFramebuffer(int width, int height, double seconds) {
    ++offered_;
    if (failed_ || finishing_ || !source_) return false;
    if (width != width_ || height != height_) {
        if (!sizeWarned_) {
            sizeWarned_ = true;
            ge::log("video recorder: frames of %d x %d pixels left out of a recording of %d x %d", width, height,
                    width_, height_);
        }
        return false;
    }
    // Every frame in flight still held: the encoder is behind, and this frame is left out.
    if (shared_->framesHeld.load() >= kPictureBuffers) return false;

    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (readFormat_ == 0) {
        // The driver's own layout, when it is BGRA, is read without a conversion pass.
        GLint format = 0, type = 0;
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
        readFormat_ = format == static_cast<GLint>(kBgraFormat) && type == GL_UNSIGNED_BYTE ? kBgraFormat : GL_RGBA;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    readBack_.resize(rowBytes * static_cast<size_t>(kBandPictureRows * scaleDown_));

    // A block of this frame's own, written here once and only read after.
    auto* block = new FrameBlock{shared_, std::unique_ptr<uint8_t[]>(new uint8_t[frameBytes_])};
    uint8_t* data = block->data.get();
    const YuvMatrix& matrix = hd_ ? kBt709 : kBt601;
    for (int y0 = 0; y0 < encodedHeight_; y0 += kBandPictureRows) {
        const int y1 = std::min(y0 + kBandPictureRows, encodedHeight_);
        const Band band{readBack_.data(), rowBytes, height, height - y1 * scaleDown_,
                        readFormat_ == kBgraFormat ? 2 : 0};
        glReadPixels(0, band.low, width, (y1 - y0) * scaleDown_, readFormat_, GL_UNSIGNED_BYTE, readBack_.data());
        if (scaleDown_ == 2) {
            bandToI420<2>(band, y0, y1, encodedWidth_, matrix, data, lumaStride_, data + uOffset_, data + vOffset_,
                          chromaStride_);
        } else {
            bandToI420<1>(band, y0, y1, encodedWidth_, matrix, data, lumaStride_, data + uOffset_, data + vOffset_,
                          chromaStride_);
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    shared_->framesHeld.fetch_add(1);
    GstBuffer* buffer = gst().gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, data, frameBytes_, 0, frameBytes_,
                                                          block, &VideoRecorder::releaseFrame);
    if (!buffer) {
        releaseFrame(block);
        return false;
    }
    return queue(buffer, seconds);
}

bool VideoRecorder::queue(void* data, double seconds) {
    auto* buffer = static_cast<GstBuffer*>(data);
    if (queued_ == 0) firstSeconds_ = seconds;
    double since = seconds - firstSeconds_;
    auto timestamp = static_cast<uint64_t>(std::llround((since > 0.0 ? since : 0.0) * GST_SECOND));
    // Times must move on; a frame taken at the same moment as the last one follows it closely.
    if (queued_ > 0 && timestamp <= lastTimestamp_) timestamp = lastTimestamp_ + GST_MSECOND;
    GST_BUFFER_PTS(buffer) = timestamp;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = GST_SECOND / frameRate_;
    // The source takes the buffer whatever it answers.
    if (gst().gst_app_src_push_buffer(GST_APP_SRC_CAST(element(source_)), buffer) != GST_FLOW_OK) return false;
    lastTimestamp_ = timestamp;
    ++queued_;
    return true;
}

bool VideoRecorder::setMetadata(const std::map<std::string, std::string>& metadata) {
    if (finishing_ || !muxer_) return false;
    gst().gst_tag_setter_add_tags(reinterpret_cast<GstTagSetter*>(element(muxer_)), GST_TAG_MERGE_REPLACE,
                                  GST_TAG_COMMENT, metadataText(metadata).c_str(), nullptr);
    return true;
}

void VideoRecorder::finish() {
    if (finishing_) return;
    finishing_ = true;
    if (failed_) return;
    if (queued_ == 0) {
        // Nothing to encode: no file is made (an empty stream is no recording).
        ge::log("video recorder: no frame was recorded for %s", path_.c_str());
        failed_ = true;
        gst().gst_element_set_state(element(pipeline_), GST_STATE_NULL);
        FileManager::removePath(partPath_);
        end(false);
        return;
    }
    gst().gst_app_src_end_of_stream(GST_APP_SRC_CAST(element(source_)));
}

bool VideoRecorder::finishAndWait(double timeoutSeconds) {
    finish();
    GstBus* bus = static_cast<GstBus*>(bus_);
    gint64 deadline = gst().g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * G_USEC_PER_SEC);
    while (!done_ && bus) {
        gint64 left = deadline - gst().g_get_monotonic_time();
        if (left <= 0) {
            ge::log("video recorder: %s was not finished in time; nothing kept", path_.c_str());
            gst().gst_element_set_state(element(pipeline_), GST_STATE_NULL);
            FileManager::removePath(partPath_);
            end(false);
            break;
        }
        GstMessage* message =
            gst().gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(left) * GST_USECOND,
                                             static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!message) continue;
        handle(message);
        gst().unref(message);
    }
    // The outcome has been read here; nobody is told again.
    reportPending_ = false;
    return written_;
}

bool VideoRecorder::handle(void* data) {
    auto* message = static_cast<GstMessage*>(data);
    if (done_) return true;
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS: {
            // The muxer has written everything; closing the file completes it.
            gst().gst_element_set_state(element(pipeline_), GST_STATE_NULL);
            if (!FileManager::renamePath(partPath_, path_)) {
                ge::log("video recorder: cannot put the recording at %s", path_.c_str());
                FileManager::removePath(partPath_);
                end(false);
            } else {
                end(true);
            }
            return true;
        }
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst().gst_message_parse_error(message, &error, &debug);
            ge::log("video recorder: cannot write %s: %s", path_.c_str(), error ? error->message : "unknown error");
            if (error) gst().g_error_free(error);
            gst().g_free(debug);
            failed_ = true;
            gst().gst_element_set_state(element(pipeline_), GST_STATE_NULL);
            FileManager::removePath(partPath_);
            end(false);
            return true;
        }
        default:
            return false;
    }
}

void VideoRecorder::end(bool written) {
    // The file has its own name now, or is gone.
    partLock_.reset();
    done_ = true;
    written_ = written;
    reportPending_ = true;
}

void VideoRecorder::poll() {
    GstBus* bus = static_cast<GstBus*>(bus_);
    while (!done_ && bus) {
        GstMessage* message = gst().gst_bus_pop(bus);
        if (!message) break;
        handle(message);
        gst().unref(message);
    }
    // A recording that ended before its outcome was asked for (it could not
    // start) tells it once someone asks.
    if (!reportPending_ || !finished_) return;
    reportPending_ = false;
    if (link_) link_->invalidate();
    // The callback may end this recorder.
    auto callback = finished_;
    if (callback) callback(written_);
}

void VideoRecorder::holdEncoder(bool hold) {
    if (!shared_) return;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->held = hold;
    }
    shared_->changed.notify_all();
}

}  // namespace ge::host
