/*
 * Decodes audio files into interleaved signed 16-bit frames, choosing a library for each file:
 * names with an MPEG audio extension go to libmpg123, all others to libsndfile. Only one handle is
 * held at a time. open always closes first, and close resets the fields so that channels and rate
 * read 0 and the length reads -1 while nothing is open. readFrames and seekFrame dispatch on
 * whichever handle is set.
 */
#include "platform/host/AudioDecoder.h"

#include "foundation/Log.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ge::host {

namespace {

// Returns the text after the last dot, lower-cased, or empty when there is no dot or the last dot
// lies in a directory name: "Music/Theme.MP3" gives "mp3", "a.b/track" gives "".
std::string lowerExtension(const std::string& path) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

mpg123_handle* mh(void* handle) {
    return static_cast<mpg123_handle*>(handle);
}
SNDFILE* sf(void* handle) {
    return static_cast<SNDFILE*>(handle);
}

}  // namespace

AudioDecoder::~AudioDecoder() {
    close();
}

bool AudioDecoder::open(const std::string& path) {
    close();
    std::string ext = lowerExtension(path);
    bool ok = (ext == "mp3" || ext == "mp2" || ext == "mp1" || ext == "mpga") ? openMpeg(path) : openOther(path);
    // Either library may report a stream with no channels or no rate; such a file is refused and
    // closed as if it could not be opened.
    if (ok && (channels_ <= 0 || sampleRate_ <= 0)) {
        log("audio: cannot decode %s: no channels or sample rate", path.c_str());
        ok = false;
    }
    if (!ok) close();
    return ok;
}

bool AudioDecoder::openMpeg(const std::string& path) {
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) {
        log("audio: cannot decode %s: %s", path.c_str(), mpg123_plain_strerror(error));
        return false;
    }
    // The handle is stored before any step that can fail, so the close in open releases it on
    // every failure path.
    mpg123_ = handle;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Any rate and channel count, but always signed 16-bit samples.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    // Open through our own stream so that a file that is not there fails here and not later.
    FILE* probe = fopen(path.c_str(), "rb");
    if (!probe) {
        log("audio: cannot open %s: no such readable file", path.c_str());
        return false;
    }
    fclose(probe);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(handle, path.c_str()) != MPG123_OK ||
        mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
        log("audio: cannot decode %s: %s", path.c_str(), mpg123_strerror(handle));
        return false;
    }
    // Guards the two-byte sample layout that readFrames relies on for its frame size.
    if (encoding != MPG123_ENC_SIGNED_16) {
        log("audio: cannot decode %s: no 16-bit output", path.c_str());
        return false;
    }
    channels_ = channels;
    sampleRate_ = static_cast<int>(rate);
    // Reading every frame header gives the exact length, not a guess from the bit rate.
    mpg123_scan(handle);
    off_t length = mpg123_length(handle);
    // A negative length from mpg123 becomes -1, which this class uses for an unknown length.
    lengthFrames_ = length >= 0 ? static_cast<int64_t>(length) : -1;
    return true;
}

bool AudioDecoder::openOther(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        log("audio: cannot open %s: %s", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    sndfile_ = file;
    channels_ = info.channels;
    sampleRate_ = info.samplerate;
    // A negative frame count, or SF_COUNT_MAX, is stored as -1 (unknown).
    lengthFrames_ = (info.frames >= 0 && info.frames != SF_COUNT_MAX) ? info.frames : -1;
    return true;
}

void AudioDecoder::close() {
    if (mpg123_) {
        // mpg123_close releases the opened stream before mpg123_delete frees the handle itself.
        mpg123_close(mh(mpg123_));
        mpg123_delete(mh(mpg123_));
    }
    if (sndfile_) sf_close(sf(sndfile_));
    mpg123_ = nullptr;
    sndfile_ = nullptr;
    channels_ = 0;
    sampleRate_ = 0;
    lengthFrames_ = -1;
}

int64_t AudioDecoder::readFrames(int16_t* buffer, int64_t frameCount) {
    // libsndfile counts in frames directly; mpg123 counts in bytes, so the MPEG branch converts
    // both ways.
    if (frameCount <= 0 || channels_ <= 0) return 0;
    if (sndfile_) {
        sf_count_t read = sf_readf_short(sf(sndfile_), buffer, frameCount);
        return read < 0 ? 0 : read;
    }
    if (!mpg123_) return 0;
    // Stereo has a 4-byte frame, so 1024 frames ask for 4096 bytes. A short read of 4094 bytes
    // returns 1023 frames, and the trailing partial frame is left out of the count.
    const size_t frameBytes = sizeof(int16_t) * channels_;
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
    size_t wanted = static_cast<size_t>(frameCount) * frameBytes;
    size_t total = 0;
    while (total < wanted) {
        size_t done = 0;
        int result = mpg123_read(mh(mpg123_), out + total, wanted - total, &done);
        total += done;
        // A format notice with an unchanged layout only means decoding goes on, so the loop reads
        // again.
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh(mpg123_), &rate, &channels, &encoding);
            // A stream that changes its layout midway cannot go on into the same buffer.
            if (channels != channels_ || rate != sampleRate_) break;
            continue;
        }
        // Any other status, including the end of the stream, or a read that produced no bytes,
        // stops the loop and keeps what was decoded so far.
        if (result != MPG123_OK || done == 0) break;
    }
    return static_cast<int64_t>(total / frameBytes);
}

bool AudioDecoder::seekFrame(int64_t frame) {
    if (frame < 0) return false;
    if (sndfile_) return sf_seek(sf(sndfile_), frame, SEEK_SET) >= 0;
    // A negative result from either seek is reported as false; with no handle open there is
    // nothing to seek.
    if (mpg123_) return mpg123_seek(mh(mpg123_), static_cast<off_t>(frame), SEEK_SET) >= 0;
    return false;
}

}  // namespace ge::host
