#pragma once

#include <cstdint>
#include <string>

namespace ge::host {

// How a file stores its samples.
struct AudioDataFormat {
    bool linearPcm = false;  // integer PCM samples (not float, not compressed)
    bool bigEndian = false;
    bool signedSamples = false;
    int channels = 0;
    int bitsPerChannel = 0;
    double sampleRate = 0;
};

// Reads an audio file's samples as stored, without conversion. The file type is
// found from the contents, not from the name. Closed by the destructor.
class AudioFile {
  public:
    AudioFile() = default;
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Opens the file read-only; false (and one log line) when it cannot be read.
    bool open(const std::string& path);
    void close();

    const AudioDataFormat& dataFormat() const { return format_; }
    // Size of the sample data in bytes, as the file states it.
    int64_t dataByteCount() const { return dataBytes_; }
    // Reads up to count bytes of sample data from the current position; the number read.
    int64_t readBytes(void* buffer, int64_t count);

  private:
    void* file_ = nullptr;
    AudioDataFormat format_;
    int64_t dataBytes_ = 0;
};

}  // namespace ge::host
