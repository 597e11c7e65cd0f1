/*
 * Streams a decoded audio file through an OpenAL source for MusicPlayer. open sets up the decoder,
 * the device, the context, one source and kBufferCount buffers. It also starts one service thread,
 * which lives until destruction. mutex_ guards all state, and each OpenAL call runs inside a
 * ThreadContext so it targets the player's context. While playing, the thread wakes every
 * kServiceInterval and refills the pieces the source has finished. When the queue runs empty it
 * stops and rewinds to frame 0. It then posts the finished handler through the main-thread
 * dispatcher, or calls it directly when no dispatcher is set.
 */
#include "platform/host/MusicPlayer.h"

#include "foundation/Log.h"
#include "platform/host/OpenAL.h"

#include <algorithm>
#include <chrono>

namespace ge::host {

namespace {

// Four pieces of a tenth of a second each: enough to ride out a late wake-up of
// the streaming thread, short enough that seeking and stopping answer at once.
constexpr int kBufferCount = 4;
constexpr int kPieceMillis = 100;
// Poll period of the service thread while playing; play, seek and destruction wake it sooner
// through wake_.
constexpr auto kServiceInterval = std::chrono::milliseconds(10);

std::mutex gDispatchMutex;
// Process-wide; copied under gDispatchMutex before use, so it can be replaced while the service
// thread dispatches.
std::function<void(std::function<void()>)> gDispatcher;

// Gives the calling thread the player's context for one operation, then hands the
// thread back to the process-wide context that the sound engine uses.
class ThreadContext {
  public:
    // A null context leaves the thread's current context untouched.
    explicit ThreadContext(AudioContextHandle* context) : active_(context != nullptr) {
        if (active_) OpenAL::setThreadContext(context);
    }
    ~ThreadContext() {
        // Resets the thread to no context of its own, not to whatever it had before.
        if (active_) OpenAL::setThreadContext(nullptr);
    }

  private:
    bool active_;
};

}  // namespace

MusicPlayer::MusicPlayer() : shared_(std::make_shared<Shared>()) {}

MusicPlayer::~MusicPlayer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The thread is joined before the OpenAL objects are deleted, so it cannot service a
        // deleted source.
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (context_) {
        ThreadContext scope(context_);
        if (source_) {
            OpenAL::sourceStop(source_);
            // Detaches the queued buffers so deleteBuffer can free them.
            OpenAL::sourcei(source_, OpenAL::kBuffer, 0);
            OpenAL::deleteSource(source_);
        }
        for (uint32_t buffer : buffers_) OpenAL::deleteBuffer(buffer);
    }
    OpenAL::destroyContext(context_);
    OpenAL::closeDevice(device_);
}

void MusicPlayer::setMainThreadDispatcher(std::function<void(std::function<void()>)> dispatcher) {
    std::lock_guard<std::mutex> lock(gDispatchMutex);
    gDispatcher = std::move(dispatcher);
}

bool MusicPlayer::open(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Reopening closes the previous file first; the device, context, source and buffers are
    // reused.
    closeLocked();
    if (!decoder_.open(path)) return false;
    // Only mono and stereo map onto the 16-bit formats used in fillAndQueueLocked.
    if (decoder_.channels() > 2) {
        log("audio: cannot play %s: %d channels, at most 2 are played", path.c_str(), decoder_.channels());
        decoder_.close();
        return false;
    }
    if (!device_) device_ = OpenAL::openDefaultDevice();
    if (device_ && !context_) context_ = OpenAL::createContext(device_);
    if (!context_) {
        log("audio: cannot play %s: no output device", path.c_str());
        decoder_.close();
        return false;
    }
    {
        ThreadContext scope(context_);
        if (!source_) {
            // Clears any stale error, so the check below sees only the source and buffer creation.
            OpenAL::getError();
            OpenAL::genSource(&source_);
            buffers_.assign(kBufferCount, 0);
            for (uint32_t& buffer : buffers_) OpenAL::genBuffer(&buffer);
            if (OpenAL::getError() != OpenAL::kNoError) {
                log("audio: cannot play %s: no OpenAL source", path.c_str());
                decoder_.close();
                return false;
            }
        }
        OpenAL::sourcef(source_, OpenAL::kGain, volume_);
    }
    path_ = path;
    open_ = true;
    positionFrame_ = 0;
    nextDecodeFrame_ = 0;
    loopsLeft_ = loops_;
    // One thread per player, started by the first successful open; later opens reuse it.
    if (!thread_.joinable()) thread_ = std::thread(&MusicPlayer::run, this);
    return true;
}

void MusicPlayer::closeLocked() {
    if (!open_) return;
    ThreadContext scope(context_);
    flushLocked();
    decoder_.close();
    open_ = false;
    playing_ = false;
    paused_ = false;
}

bool MusicPlayer::prepareToPlay() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void MusicPlayer::flushLocked() {
    OpenAL::sourceStop(source_);
    // Detaching the buffer of a stopped source empties its queue.
    OpenAL::sourcei(source_, OpenAL::kBuffer, 0);
    OpenAL::getError();
    queued_.clear();
}

bool MusicPlayer::fillAndQueueLocked(uint32_t buffer) {
    if (decodedToEnd_) return false;
    const int channels = decoder_.channels();
    // Piece length in frames: at 44100 Hz, 44100*100/1000 = 4410; at least 1 for a tiny rate.
    const int64_t frames = std::max<int64_t>(1, int64_t{decoder_.sampleRate()} * kPieceMillis / 1000);
    scratch_.resize(static_cast<size_t>(frames * channels));
    int64_t read = decoder_.readFrames(scratch_.data(), frames);
    // At the end of the file a remaining loop count rewinds and fills the same piece; a negative
    // count is never decremented, so it loops without end.
    if (read == 0 && loopsLeft_ != 0) {
        if (loopsLeft_ > 0) --loopsLeft_;
        decoder_.seekFrame(0);
        nextDecodeFrame_ = 0;
        read = decoder_.readFrames(scratch_.data(), frames);
    }
    if (read == 0) {
        decodedToEnd_ = true;
        return false;
    }
    int format = channels == 1 ? OpenAL::kFormatMono16 : OpenAL::kFormatStereo16;
    OpenAL::bufferData(buffer, format, scratch_.data(), static_cast<int>(read * channels * sizeof(int16_t)),
                       decoder_.sampleRate());
    OpenAL::sourceQueueBuffers(source_, 1, &buffer);
    // Each piece records its start frame, so currentFrameLocked can map the source's sample offset
    // back to a file position.
    queued_.push_back({buffer, nextDecodeFrame_, read});
    nextDecodeFrame_ += read;
    return true;
}

bool MusicPlayer::startStreamLocked(bool resetLoops) {
    flushLocked();
    if (resetLoops) loopsLeft_ = loops_;
    // Cleared so a fresh start decodes again after an earlier end.
    decodedToEnd_ = false;
    // A failed seek falls back to the start of the file.
    if (!decoder_.seekFrame(positionFrame_)) {
        positionFrame_ = 0;
        decoder_.seekFrame(0);
    }
    nextDecodeFrame_ = positionFrame_;
    for (uint32_t buffer : buffers_)
        if (!fillAndQueueLocked(buffer)) break;
    // Nothing decoded (an empty file, or a position at the end) leaves the player idle, and play
    // returns false.
    if (queued_.empty()) {
        playing_ = false;
        paused_ = false;
        return false;
    }
    OpenAL::sourcePlay(source_);
    playing_ = true;
    paused_ = false;
    return true;
}

int64_t MusicPlayer::currentFrameLocked() const {
    // Idle, or with nothing queued, the saved positionFrame_ is the answer.
    if ((!playing_ && !paused_) || queued_.empty()) return positionFrame_;
    // The offset counts from the start of the first piece still queued.
    int64_t offset = OpenAL::getSourcei(source_, OpenAL::kSampleOffset);
    for (const Queued& piece : queued_) {
        // With pieces of 4410 frames starting at 8820 and 13230, an offset of 5000 lands in the
        // second: 13230 + 590 = 13820.
        if (offset < piece.frames) return piece.startFrame + offset;
        offset -= piece.frames;
    }
    // An offset past every queued piece reads as the end of the last one.
    return queued_.back().startFrame + queued_.back().frames;
}

bool MusicPlayer::play() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return false;
    if (playing_) return true;
    ThreadContext scope(context_);
    bool ok;
    // Resuming a pause continues the same queue; any other start decodes anew from positionFrame_
    // with the loop count reset.
    if (paused_) {
        OpenAL::sourcePlay(source_);
        paused_ = false;
        playing_ = true;
        ok = true;
    } else {
        ok = startStreamLocked(true);
    }
    wake_.notify_all();
    return ok;
}

void MusicPlayer::pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_) return;
    ThreadContext scope(context_);
    OpenAL::sourcePause(source_);
    // Read after pausing, so the saved position matches where the sound halted.
    positionFrame_ = currentFrameLocked();
    playing_ = false;
    paused_ = true;
}

void MusicPlayer::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_ && !paused_) return;
    ThreadContext scope(context_);
    // The position is kept before flushing, so the next play resumes there rather than at the
    // start.
    positionFrame_ = currentFrameLocked();
    flushLocked();
    playing_ = false;
    paused_ = false;
}

bool MusicPlayer::isPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
}

double MusicPlayer::currentTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_ || decoder_.sampleRate() <= 0) return 0;
    ThreadContext scope(context_);
    return static_cast<double>(currentFrameLocked()) / decoder_.sampleRate();
}

void MusicPlayer::setCurrentTime(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return;
    // 2.5 s at 48000 Hz gives frame 120000, clamped to the length when the decoder knows it; a
    // value of 0 or less gives 0.
    int64_t frame = seconds > 0 ? static_cast<int64_t>(seconds * decoder_.sampleRate()) : 0;
    if (decoder_.lengthFrames() >= 0) frame = std::min(frame, decoder_.lengthFrames());
    positionFrame_ = frame;
    ThreadContext scope(context_);
    if (playing_) {
        // While playing, the stream restarts at once from the new frame and keeps the loops left.
        startStreamLocked(false);
    } else if (paused_) {
        // The pieces queued for the old position are dropped; play decodes anew from here.
        flushLocked();
        paused_ = false;
    }
    wake_.notify_all();
}

double MusicPlayer::duration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_ || decoder_.sampleRate() <= 0 || decoder_.lengthFrames() < 0) return 0;
    return static_cast<double>(decoder_.lengthFrames()) / decoder_.sampleRate();
}

float MusicPlayer::volume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}

void MusicPlayer::setVolume(float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clamped to 0..1; a value set before the source exists is applied when open creates it.
    volume_ = volume > 1 ? 1 : (volume > 0 ? volume : 0);
    if (!source_) return;
    ThreadContext scope(context_);
    OpenAL::sourcef(source_, OpenAL::kGain, volume_);
}

long MusicPlayer::numberOfLoops() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loops_;
}

void MusicPlayer::setNumberOfLoops(long loops) {
    std::lock_guard<std::mutex> lock(mutex_);
    loops_ = loops;
    // Also resets the loops left for the play under way.
    loopsLeft_ = loops;
}

void MusicPlayer::setFinishedHandler(std::function<void(bool successfully)> handler) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->finished = std::move(handler);
}

bool MusicPlayer::serviceLocked() {
    int processed = OpenAL::getSourcei(source_, OpenAL::kBuffersProcessed);
    // Each finished buffer is unqueued and refilled in order; once decoding has ended it is not
    // queued again, so the queue shrinks to empty.
    while (processed-- > 0 && !queued_.empty()) {
        uint32_t buffer = 0;
        OpenAL::sourceUnqueueBuffers(source_, 1, &buffer);
        queued_.pop_front();
        fillAndQueueLocked(buffer);
    }
    OpenAL::getError();
    if (queued_.empty()) {
        // Played to the end: like a system player, the next play starts from the beginning.
        OpenAL::sourceStop(source_);
        playing_ = false;
        positionFrame_ = 0;
        return true;
    }
    // The source ran dry before the thread came round: start it again on the refilled queue.
    if (OpenAL::getSourcei(source_, OpenAL::kSourceState) != OpenAL::kPlaying) OpenAL::sourcePlay(source_);
    return false;
}

void MusicPlayer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (!playing_) {
            wake_.wait(lock, [this] { return quit_ || playing_; });
            continue;
        }
        bool finished;
        {
            ThreadContext scope(context_);
            finished = serviceLocked();
        }
        if (finished) {
            // The notice holds only a weak reference, so it does nothing once the player has been
            // destroyed.
            std::weak_ptr<Shared> weak = shared_;
            std::function<void()> notice = [weak] {
                auto shared = weak.lock();
                if (!shared) return;
                std::function<void(bool)> handler;
                {
                    std::lock_guard<std::mutex> guard(shared->mutex);
                    handler = shared->finished;
                }
                if (handler) handler(true);
            };
            std::function<void(std::function<void()>)> dispatcher;
            {
                std::lock_guard<std::mutex> guard(gDispatchMutex);
                dispatcher = gDispatcher;
            }
            // mutex_ is released around the dispatch, so the handler can call back into the
            // player.
            lock.unlock();
            if (dispatcher)
                dispatcher(std::move(notice));
            else
                notice();
            lock.lock();
            continue;
        }
        // Notifying wake_ cuts this wait short.
        wake_.wait_for(lock, kServiceInterval);
    }
}

}  // namespace ge::host
