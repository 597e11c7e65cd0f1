#pragma once

#include <cstdint>
#include <string>

namespace ge::host {

// Decodes an audio file of any kind the machine can read (WAV, AIFF, FLAC, Ogg,
// MP3 ...) into interleaved signed 16-bit samples at the file's own rate and
// channel count. MPEG audio goes through libmpg123 (gapless, exact length),
// everything else through libsndfile. Closed by the destructor.
class AudioDecoder {
  public:
    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // False (and one log line) when the file cannot be opened or decoded.
    bool open(const std::string& path);
    void close();

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // Length in frames (one sample per channel); -1 when unknown.
    int64_t lengthFrames() const { return lengthFrames_; }

    // Decodes up to frameCount frames into buffer; the number of frames decoded,
    // 0 at the end or on a decoding error.
    int64_t readFrames(int16_t* buffer, int64_t frameCount);
    bool seekFrame(int64_t frame);

  private:
    bool openMpeg(const std::string& path);
    bool openOther(const std::string& path);

    void* sndfile_ = nullptr;
    void* mpg123_ = nullptr;
    int channels_ = 0;
    int sampleRate_ = 0;
    int64_t lengthFrames_ = -1;
};

}  // namespace ge::host
