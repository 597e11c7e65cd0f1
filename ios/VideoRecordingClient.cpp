#include "AppController.h"
#include "ServiceClients.h"
#include "app/Director.h"
#include "foundation/Log.h"
#include "platform/GLView.h"
#include "platform/host/Clock.h"
#include "platform/host/FileLock.h"
#include "platform/host/Folders.h"
#include "platform/host/HostView.h"
#include "platform/host/RunLoop.h"
#include "platform/host/VideoRecorder.h"
#include "platform/ios/GEEAGLView.h"
#include "ui/VideoPlayer.h"
#include "ui/ios/UIVideoViewWrapperIos.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

namespace services {

namespace {

using ge::host::VideoRecorder;
using Event = ge::experimental::ui::VideoPlayer::EventType;

constexpr const char* kNamePrefix = "velloria-";
constexpr const char* kNameSuffix = ".webm";

GEEAGLView* platformView() {
    ge::Director* director = ge::Director::getInstanceIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    return glview ? glview->getEAGLView() : nullptr;
}

// A recording's name ("velloria-<time>" and the ending given).
bool isRecordingName(const std::string& name, const std::string& suffix = kNameSuffix) {
    const std::string prefix = kNamePrefix;
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A recording's file while it is written (or rewritten with new metadata).
bool isPartName(const std::string& name) {
    return isRecordingName(name, std::string(kNameSuffix) + ".part");
}

// The recordings kept, oldest first: their names hold the time they were started.
std::vector<std::string> keptRecordings() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(VideoRecordingClient::recordingsDirectory(), error)) {
        std::string name = entry.path().filename().string();
        if (isRecordingName(name) && entry.is_regular_file(error)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "velloria-YYYYMMDD-HHMMSS-mmm.webm" in local time, made unique in the folder.
std::string newRecordingPath() {
    const std::string folder = VideoRecordingClient::recordingsDirectory();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char name[64];
    std::snprintf(name, sizeof name, "%s%s-%03d", kNamePrefix, stamp, static_cast<int>(millis));
    std::string path = folder + "/" + name + kNameSuffix;
    for (int n = 2; std::filesystem::exists(path, error) || std::filesystem::exists(path + ".part", error); ++n) {
        path = folder + "/" + name + "-" + std::to_string(n) + kNameSuffix;
    }
    return path;
}

// Only the newest recordings stay.
void pruneRecordings() {
    std::vector<std::string> names = keptRecordings();
    const size_t keep = VideoRecordingClient::kKeptRecordings;
    if (names.size() <= keep) return;
    for (size_t i = 0; i + keep < names.size(); ++i) {
        std::error_code error;
        std::filesystem::remove(VideoRecordingClient::recordingsDirectory() + "/" + names[i], error);
        if (error) ge::log("gameplay recording: cannot remove the old recording %s", names[i].c_str());
    }
}

// A transparent view over the playing recording: a tap closes the viewer.
class ViewerOverlay : public ge::host::HostView {
  public:
    explicit ViewerOverlay(std::function<void()> onTap) : onTap_(std::move(onTap)) {}
    void touchesEnded(const std::vector<ge::host::HostTouch>& touches) override {
        if (onTap_) onTap_();
    }

  private:
    std::function<void()> onTap_;
};

struct Viewer {
    ge::experimental::ui::VideoPlayer* player = nullptr;
    std::unique_ptr<ViewerOverlay> overlay;
};

struct State {
    AppController* delegate = nullptr;
    bool started = false;
    // Waiting for the next presented frame to start the recording.
    bool startPending = false;
    GEEAGLView* observedView = nullptr;
    std::unique_ptr<VideoRecorder> current;
    // Frames presented since the current recording started (its first one included).
    uint64_t framesSeen = 0;
    // Recordings being written, and copies taking new metadata.
    std::vector<std::unique_ptr<VideoRecorder>> writing;
    // The newest recording written since start.
    std::string lastWritten;
    VideoRecordingClient::Summary summary;
    std::optional<std::map<std::string, std::string>> pendingMetadata;
    // The copy of the last recording that takes the metadata, while it is written.
    VideoRecorder* copying = nullptr;
    std::string copiedMetadata;
    bool playWhenWritten = false;
    std::unique_ptr<Viewer> viewer;
    VideoRecordingClient::ViewerEnd viewerEnd = VideoRecordingClient::ViewerEnd::None;
};

State& state() {
    static State s;
    return s;
}

// Starts GStreamer beside the launch (see start()).
std::mutex& warmUpMutex() {
    static std::mutex mutex;
    return mutex;
}

// Made once per process (GStreamer starts once) and never destroyed, so that a
// program ending by another path than end() is not stopped by a joinable thread.
std::thread*& warmUpThread() {
    static std::thread* thread = nullptr;
    return thread;
}

// Whether that start is going on, told to those waiting for its end. Never
// destroyed either: the thread may still tell it as the program ends.
struct WarmUp {
    std::mutex mutex;
    std::condition_variable ended;
    bool going = false;
};

WarmUp& warmUp() {
    static WarmUp* shared = new WarmUp();
    return *shared;
}

void advance();

// Removes what a run that was killed while writing a recording left behind: a
// file that would have taken its own name once complete, and never will. A
// recording being written holds a lock on its file (this run's, or another
// copy's of the game on the same folders), so the files still written stay.
void removeLeftovers() {
    std::error_code error;
    std::vector<std::string> parts;
    for (const auto& entry : std::filesystem::directory_iterator(VideoRecordingClient::recordingsDirectory(), error)) {
        const std::string name = entry.path().filename().string();
        if (isPartName(name) && entry.is_regular_file(error)) parts.push_back(entry.path().string());
    }
    for (const auto& path : parts) {
        std::string reason;
        switch (ge::host::FileLock::removeUnlessLocked(path, &reason)) {
            case ge::host::FileLock::Removal::Removed:
                ge::log("gameplay recording: removed the unfinished recording %s", path.c_str());
                break;
            case ge::host::FileLock::Removal::InUse:
                ge::log("gameplay recording: left %s, which is being written", path.c_str());
                break;
            case ge::host::FileLock::Removal::Missing:
                break;
            case ge::host::FileLock::Removal::Failed:
                ge::log("gameplay recording: cannot remove the unfinished recording %s: %s", path.c_str(),
                        reason.c_str());
                break;
        }
    }
}

void stopObserving() {
    State& s = state();
    s.startPending = false;
    if (s.observedView) {
        s.observedView->setFrameObserver(nullptr);
        s.observedView->release();
        s.observedView = nullptr;
    }
}

void written(VideoRecorder* recorder, bool ok) {
    State& s = state();
    auto it = std::find_if(s.writing.begin(), s.writing.end(), [recorder](const auto& r) { return r.get() == recorder; });
    if (it == s.writing.end()) return;
    // The recorder is inside its own report, which it allows to end it.
    std::unique_ptr<VideoRecorder> done = std::move(*it);
    s.writing.erase(it);
    if (recorder == s.copying) {
        s.copying = nullptr;
        if (ok) ge::log("gameplay recording: %s attached to %s", s.copiedMetadata.c_str(), done->path().c_str());
    } else if (ok) {
        s.lastWritten = done->path();
        s.summary = {done->path(), done->framesOffered(), done->framesQueued()};
        ge::log("gameplay recording: wrote %s: %llu frames recorded, %llu left out", done->path().c_str(),
                static_cast<unsigned long long>(done->framesQueued()),
                static_cast<unsigned long long>(done->framesDropped()));
        pruneRecordings();
    }
    done.reset();
    advance();
}

// The frame observer: the first frame starts the recording at the frame's size.
void observeFrame(int width, int height) {
    State& s = state();
    if (s.startPending) {
        s.startPending = false;
        const std::string path = newRecordingPath();
        s.framesSeen = 0;
        s.current = VideoRecorder::start(path, width, height, VideoRecorder::kGameScaleDown,
                                         VideoRecordingClient::kFrameRate);
        if (!s.current) {
            if (VideoRecorder::isAvailable()) {
                ge::log("gameplay recording: cannot record on this machine");
            } else {
                ge::log("gameplay recording: GStreamer cannot record here (VP8 encoder and WebM muxer needed)");
            }
            stopObserving();
            return;
        }
        if (s.current->isDone()) {
            // Its file could not be made (the recorder said why): there is nothing to record into.
            s.current.reset();
            stopObserving();
            return;
        }
        ge::log("gameplay recording: recording %d x %d (encoded at %d x %d) to %s", width, height,
                s.current->encodedWidth(), s.current->encodedHeight(), path.c_str());
    }
    if (!s.current) return;
    // The first frame, then every second one.
    if (s.framesSeen++ % VideoRecordingClient::kFrameInterval != 0) return;
    s.current->recordBoundFramebuffer(width, height, ge::host::Clock::nowSeconds());
}

void closeViewer(VideoRecordingClient::ViewerEnd how, bool tell) {
    State& s = state();
    if (!s.viewer) return;
    std::unique_ptr<Viewer> viewer = std::move(s.viewer);
    s.viewerEnd = how;
    viewer->player->addEventListener(nullptr);
    if (UIVideoViewWrapperIos* native = viewer->player->getNativeView()) native->stop();
    viewer->overlay->removeFromSuperview();
    viewer->player->release();
    if (tell && s.delegate) s.delegate->videoViewerDidHide();
}

// Closes the viewer on the next refresh: the player is inside its own event now.
void closeViewerSoon(VideoRecordingClient::ViewerEnd how) {
    ge::host::RunLoop::main().performOnNextRefresh([how] { closeViewer(how, true); });
}

void openViewer(const std::string& path) {
    State& s = state();
    GEEAGLView* view = platformView();
    ge::experimental::ui::VideoPlayer* player = view ? ge::experimental::ui::VideoPlayer::create() : nullptr;
    if (!player) {
        ge::log("gameplay recording: cannot show %s: no video view", path.c_str());
        return;
    }
    auto viewer = std::make_unique<Viewer>();
    viewer->player = player;
    player->retain();
    player->addEventListener([](ge::experimental::ui::VideoPlayer*, Event event) {
        if (event == Event::COMPLETED) {
            ge::log("gameplay recording: replay completed");
            closeViewerSoon(VideoRecordingClient::ViewerEnd::Completed);
        } else if (event == Event::STOPPED) {
            closeViewerSoon(VideoRecordingClient::ViewerEnd::Stopped);
        }
    });
    UIVideoViewWrapperIos* native = player->getNativeView();
    native->setKeepRatioEnabled(true);
    native->setURL(0, path);
    const ge::Rect bounds = view->bounds();
    native->setFrame(0, 0, static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
    viewer->overlay = std::make_unique<ViewerOverlay>([] {
        ge::log("gameplay recording: replay closed");
        closeViewerSoon(VideoRecordingClient::ViewerEnd::Closed);
    });
    viewer->overlay->setFrame(bounds);
    view->addSubview(viewer->overlay.get());
    s.viewer = std::move(viewer);
    s.viewerEnd = VideoRecordingClient::ViewerEnd::None;
    ge::log("gameplay recording: playing %s", path.c_str());
    native->play();
    ge::Director* director = ge::Director::getInstance();
    const double interval = director->getAnimationInterval();
    if (s.delegate) s.delegate->videoViewerDidShow();
    // The video view is drawn over each presented frame: the paused game keeps
    // presenting at its usual rate (not the paused few a second) while it shows.
    if (director->isPaused() && director->getAnimationInterval() != interval) director->setAnimationInterval(interval);
}

// Does what waits once nothing is being recorded or written: new metadata for
// the last recording, then the viewer.
void advance() {
    State& s = state();
    if (s.current || !s.writing.empty()) return;
    if (s.pendingMetadata) {
        std::map<std::string, std::string> metadata = std::move(*s.pendingMetadata);
        s.pendingMetadata.reset();
        std::unique_ptr<VideoRecorder> copy =
            s.lastWritten.empty() ? nullptr : VideoRecorder::rewriteMetadata(s.lastWritten, metadata);
        if (copy) {
            VideoRecorder* raw = copy.get();
            copy->setFinished([raw](bool ok) { written(raw, ok); });
            s.copying = raw;
            s.copiedMetadata = VideoRecorder::metadataText(metadata);
            s.writing.push_back(std::move(copy));
            // written() comes back here once the copy is in place.
            return;
        }
    }
    if (s.playWhenWritten) {
        s.playWhenWritten = false;
        const std::string path = VideoRecordingClient::lastRecordingPath();
        if (path.empty()) {
            ge::log("gameplay recording: no recording to play");
            return;
        }
        openViewer(path);
    }
}

// Ends the recording being made (written asynchronously) and any recording
// waiting for its first frame.
void finishRecording() {
    State& s = state();
    stopObserving();
    if (!s.current) return;
    std::unique_ptr<VideoRecorder> recorder = std::move(s.current);
    VideoRecorder* raw = recorder.get();
    recorder->setFinished([raw](bool ok) { written(raw, ok); });
    recorder->finish();
    s.writing.push_back(std::move(recorder));
    if (s.delegate) s.delegate->recordingDidStop();
}

}  // namespace

std::string VideoRecordingClient::recordingsDirectory() {
    return ge::host::Folders::documentsDirectory() + "/recordings";
}

std::string VideoRecordingClient::lastRecordingPath() {
    std::vector<std::string> names = keptRecordings();
    return names.empty() ? std::string() : recordingsDirectory() + "/" + names.back();
}

bool VideoRecordingClient::isSwitchedOff() {
    const char* off = std::getenv("GE_NO_RECORDING");
    return off && std::strcmp(off, "1") == 0;
}

void VideoRecordingClient::start(AppController* delegate) {
    State& s = state();
    s.delegate = delegate;
    s.started = true;
    removeLeftovers();
    if (isSwitchedOff()) {
        ge::log("gameplay recording: switched off (GE_NO_RECORDING=1)");
        return;
    }
    // Every stage records itself. GStreamer starts now, beside the launch, so that
    // neither the launch nor the first stage waits for it (on a new installation it
    // first builds its plugin registry, which takes seconds).
    std::lock_guard<std::mutex> lock(warmUpMutex());
    if (warmUpThread()) return;
    {
        std::lock_guard<std::mutex> going(warmUp().mutex);
        warmUp().going = true;
    }
    warmUpThread() = new std::thread([] {
        VideoRecorder::isAvailable();
        WarmUp& w = warmUp();
        {
            std::lock_guard<std::mutex> ended(w.mutex);
            w.going = false;
        }
        w.ended.notify_all();
    });
}

bool VideoRecordingClient::waitForGStreamerStart(double seconds) {
    WarmUp& w = warmUp();
    std::unique_lock<std::mutex> lock(w.mutex);
    if (!w.going) return false;
    ge::log("gameplay recording: waiting for GStreamer's start to end (on a new installation it builds its plugin "
            "registry)");
    if (w.ended.wait_for(lock, std::chrono::duration<double>(seconds), [&w] { return !w.going; })) return true;
    ge::log("gameplay recording: GStreamer's start goes on after %.0f s", seconds);
    return false;
}

bool VideoRecordingClient::isRecording() {
    State& s = state();
    return s.current != nullptr || s.startPending;
}

bool VideoRecordingClient::isWriting() {
    return !state().writing.empty();
}

bool VideoRecordingClient::isViewerShown() {
    return state().viewer != nullptr;
}

VideoRecordingClient::Summary VideoRecordingClient::lastWritten() {
    return state().summary;
}

VideoRecordingClient::ViewerEnd VideoRecordingClient::lastViewerEnd() {
    return state().viewerEnd;
}

void VideoRecordingClient::stopAndStartRecording() {
    State& s = state();
    if (!s.started) {
        ge::log("gameplay recording: the client has not been started");
        return;
    }
    finishRecording();
    if (isSwitchedOff()) return;
    GEEAGLView* view = platformView();
    if (!view) {
        ge::log("gameplay recording: no view to record");
        return;
    }
    s.startPending = true;
    s.observedView = view;
    view->retain();
    view->setFrameObserver(observeFrame);
}

void VideoRecordingClient::stopRecording() {
    ge::log("gameplay recording: stop recording%s", isRecording() ? "" : " (nothing is being recorded)");
    finishRecording();
}

void VideoRecordingClient::setDeveloperData(const std::map<std::string, std::string>& data) {
    State& s = state();
    // The recording being made takes it as it is written; a stopped one gets a copy with it.
    if (s.current && s.current->setMetadata(data)) return;
    if (!s.current && s.writing.empty() && s.lastWritten.empty()) {
        ge::log("gameplay recording: no recording for %s", VideoRecorder::metadataText(data).c_str());
        return;
    }
    s.pendingMetadata = data;
    advance();
}

void VideoRecordingClient::playLastRecording() {
    State& s = state();
    if (!s.started) {
        ge::log("gameplay recording: the client has not been started");
        return;
    }
    if (s.viewer) return;
    s.playWhenWritten = true;
    // The run being recorded is the one to watch: it is shown once written.
    if (s.current) finishRecording();
    stopObserving();
    advance();
}

void VideoRecordingClient::end() {
    State& s = state();
    closeViewer(ViewerEnd::Closed, false);
    stopObserving();
    if (s.current) {
        // Written and pruned below with the others.
        s.writing.push_back(std::move(s.current));
    }
    bool wroteAny = false;
    for (auto& recorder : s.writing) {
        // A copy taking new metadata replaces a recording that is already counted.
        if (recorder->finishAndWait(10.0) && recorder.get() != s.copying) {
            wroteAny = true;
            ge::log("gameplay recording: wrote %s at exit: %llu frames recorded, %llu left out",
                    recorder->path().c_str(), static_cast<unsigned long long>(recorder->framesQueued()),
                    static_cast<unsigned long long>(recorder->framesDropped()));
        }
    }
    s.writing.clear();
    // A recording finished here is pruned like any other.
    if (wroteAny) pruneRecordings();
    s = State();
    // The start of GStreamer begun at launch has ended before the program goes on to end.
    std::lock_guard<std::mutex> lock(warmUpMutex());
    if (warmUpThread() && warmUpThread()->joinable()) warmUpThread()->join();
}

}  // namespace services
