#include "platform/host/AudioFile.h"

#include "foundation/Log.h"

#include <sndfile.h>

namespace ge::host {

AudioFile::~AudioFile() {
    close();
}

bool AudioFile::open(const std::string& path) {
    close();
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        log("audio: cannot open %s: %s", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    file_ = file;
    format_ = AudioDataFormat{};
    format_.channels = info.channels;
    format_.sampleRate = info.samplerate;
    int bytesPerSample = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
            bytesPerSample = 1;
            break;
        case SF_FORMAT_PCM_S8:
            bytesPerSample = 1;
            format_.signedSamples = true;
            break;
        case SF_FORMAT_PCM_16:
            bytesPerSample = 2;
            format_.signedSamples = true;
            break;
        case SF_FORMAT_PCM_24:
            bytesPerSample = 3;
            format_.signedSamples = true;
            break;
        case SF_FORMAT_PCM_32:
            bytesPerSample = 4;
            format_.signedSamples = true;
            break;
        default:
            break;  // float, compressed or encoded: not linear PCM
    }
    // Only containers that keep the samples as plain bytes count; FLAC and the
    // like report a PCM sample size but store something else.
    switch (info.format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_W64:
        case SF_FORMAT_RF64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_AU:
        case SF_FORMAT_CAF:
            break;
        default:
            bytesPerSample = 0;
            break;
    }
    if (bytesPerSample > 0) {
        format_.linearPcm = true;
        format_.bitsPerChannel = bytesPerSample * 8;
        // Raw data needs swapping on this little-endian machine exactly when the file is big-endian.
        format_.bigEndian = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
        if (info.frames > 0 && info.channels > 0) dataBytes_ = info.frames * info.channels * bytesPerSample;
    }
    return true;
}

void AudioFile::close() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    dataBytes_ = 0;
}

int64_t AudioFile::readBytes(void* buffer, int64_t count) {
    if (!file_ || !format_.linearPcm || count <= 0) return 0;
    sf_count_t read = sf_read_raw(static_cast<SNDFILE*>(file_), buffer, count);
    return read < 0 ? 0 : read;
}

}  // namespace ge::host
