#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ge::host {

class DisplayLink;
class FileLock;

// Records the frames of a GL framebuffer into a WebM file (VP8 through
// GStreamer). The frame loop hands over each frame on the main thread: its
// pixels are read back, reduced to the recording's size and converted to the
// encoder's YUV layout into a block of memory of that frame's own, which is
// queued for the encoder on GStreamer's streaming thread and freed only when
// GStreamer lets go of it. No block is ever filled again while any part of the
// pipeline still holds it, so a recorded picture is always one whole frame. The
// frame never waits for the encoder: when kPictureBuffers frames are still
// queued or being encoded, the frame is dropped and counted. The file is written
// under a temporary name (".part" added) and takes its own name only once it is
// complete, so that an interrupted recording never looks like a finished one.
// The file under its temporary name is made anew and locked (FileLock) for as
// long as it is written: a process clearing the unfinished files that ended
// processes left can tell it from those and leave it, and a file of that name
// that another process is writing is never taken over.
class VideoRecorder {
  public:
    // Frames queued or being encoded at most, before frames are dropped (each a
    // block of the encoded size: 270 KB for the game's 320 x 568).
    static constexpr int kPictureBuffers = 6;
    // The game records its frames at half their width and height: a quarter of
    // the encoder's work and memory, and the replay still shows the game cleanly.
    static constexpr int kGameScaleDown = 2;
    // The frame rate the encoder is told unless another is given; frames keep the
    // times they were taken at.
    static constexpr int kFrameRate = 60;

    // A recording of frames of width x height pixels into path, encoded with each
    // side divided by scaleDown (1 or 2; each picture pixel the mean of the frame
    // pixels it covers) and rounded down to even; null (logged) when GStreamer or
    // its VP8 encoder or WebM muxer is missing or the size is not usable. A file
    // that cannot be written (or whose temporary name another process is writing)
    // is reported through finished(). The encoder is told
    // frameRate frames a second (the rate the caller hands frames over at).
    static std::unique_ptr<VideoRecorder> start(const std::string& path, int width, int height, int scaleDown = 1,
                                                int frameRate = kFrameRate);
    // Copies the finished recording at path with new metadata and puts the copy
    // in its place once complete (the recording stays as it was if that fails);
    // finished() tells the outcome. Null (logged) without GStreamer.
    static std::unique_ptr<VideoRecorder> rewriteMetadata(const std::string& path,
                                                          const std::map<std::string, std::string>& metadata);
    // Whether this machine can record (GStreamer with its VP8 encoder and WebM muxer).
    static bool isAvailable();
    // The metadata as written into the file's comment: "key=value", one per line.
    static std::string metadataText(const std::map<std::string, std::string>& metadata);

    // A recording not yet finished is finished first, waiting for the encoder.
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Reads the frame of the framebuffer bound now (the GL context current on
    // this thread; rows from the bottom, as GL keeps them) and queues it, taken at
    // the given time in seconds (any clock that does not go back). False when the
    // frame was dropped: every picture buffer busy, a size other than the
    // recording's, or a recording that is finishing or has failed.
    bool recordBoundFramebuffer(int width, int height, double seconds);

    // Metadata written into the file; taken until finish() is called (false after).
    bool setMetadata(const std::map<std::string, std::string>& metadata);

    // Ends the recording: what is queued is still encoded and the file is
    // written on GStreamer's thread; finished() follows on the main thread.
    // Returns at once.
    void finish();
    // Finishes and waits (at most timeoutSeconds) until the file is written or
    // the recording has failed; finished() is not called then. Whether the file
    // was written.
    bool finishAndWait(double timeoutSeconds);

    // Called once on the main thread when the recording has ended: true with the
    // file written at path(), false (logged) when it failed and nothing was kept;
    // also when it had ended before this was set. It may destroy the recorder.
    void setFinished(std::function<void(bool written)> callback) { finished_ = std::move(callback); }

    bool isFinishing() const { return finishing_; }
    bool isDone() const { return done_; }
    bool wasWritten() const { return written_; }
    const std::string& path() const { return path_; }
    // The frames' size.
    int width() const { return width_; }
    int height() const { return height_; }
    // The size the pictures are encoded at.
    int encodedWidth() const { return encodedWidth_; }
    int encodedHeight() const { return encodedHeight_; }

    // Frames handed over, frames queued for the encoder, frames dropped.
    uint64_t framesOffered() const { return offered_; }
    uint64_t framesQueued() const { return queued_; }
    uint64_t framesDropped() const { return offered_ - queued_; }

    // Test option: holds the encoder before it takes its next frame, as an
    // encoder that falls far behind would; false lets it go on.
    void holdEncoder(bool hold);

    // Reads GStreamer's messages and reports the end; the main run loop calls it.
    void poll();

  private:
    struct Shared;
    struct FrameBlock;
    VideoRecorder() = default;
    bool buildRecording();
    bool buildRewrite(const std::string& metadata);
    void attachToRunLoop();
    bool queue(void* buffer, double seconds);
    static void releaseFrame(void* block);
    // Handles one bus message; true once the recording has ended.
    bool handle(void* message);
    void end(bool written);

    std::string path_;
    std::string partPath_;
    int width_ = 0;
    int height_ = 0;
    int scaleDown_ = 1;
    int frameRate_ = kFrameRate;
    int encodedWidth_ = 0;
    int encodedHeight_ = 0;
    // The I420 layout GStreamer expects for the encoded size.
    size_t frameBytes_ = 0;
    size_t lumaStride_ = 0;
    size_t chromaStride_ = 0;
    size_t uOffset_ = 0;
    size_t vOffset_ = 0;
    bool hd_ = false;
    // A band of the frame as read back from GL; used on the main thread only, within one call.
    std::vector<uint8_t> readBack_;
    // The layout GL reads pixels in (RGBA, or BGRA where that is the driver's own); 0 until the first frame.
    unsigned readFormat_ = 0;
    void* pipeline_ = nullptr;
    void* source_ = nullptr;
    void* muxer_ = nullptr;
    void* bus_ = nullptr;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<DisplayLink> link_;
    // Held on the file under its temporary name from its making until it has been
    // renamed or removed; null when it could not be made.
    std::unique_ptr<FileLock> partLock_;
    std::string partLockFailure_;
    std::function<void(bool)> finished_;
    double firstSeconds_ = 0.0;
    uint64_t lastTimestamp_ = 0;
    uint64_t offered_ = 0;
    uint64_t queued_ = 0;
    bool sizeWarned_ = false;
    bool failed_ = false;
    bool finishing_ = false;
    bool done_ = false;
    bool written_ = false;
    bool reportPending_ = false;
};

}  // namespace ge::host
