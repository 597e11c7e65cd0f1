#include "platform/ZipUtils.h"

#include "foundation/Log.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ge {
namespace {

constexpr std::size_t kGEZHeaderSize = 16;
// Deflate's longest match (258 bytes) costs at least two bits, one for its length
// code and one for its distance code, so no stream inflates to more than 1032
// times its own size (headers and checksums only lower that).
constexpr std::size_t kMaxDeflateRatio = 1032;
constexpr int kKeyStreamWords = 1024;

struct GEZKeyState {
    std::mutex mutex;
    bool keySet = false;
    std::array<std::uint32_t, 4> key{};
    bool streamMade = false;
    std::array<std::uint32_t, kKeyStreamWords> stream{};
};

GEZKeyState& keyState() {
    static GEZKeyState state;
    return state;
}

std::uint16_t readBigEndian16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t readBigEndian32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// XXTEA block encipherment of `words` in place.
void encipherBlock(std::uint32_t* v, int n, const std::array<std::uint32_t, 4>& key) {
    const std::uint32_t delta = 0x9e3779b9;
    int rounds = 6 + 52 / n;
    std::uint32_t sum = 0;
    std::uint32_t z = v[n - 1];
    std::uint32_t y;
    auto mx = [&](int p, std::uint32_t e) {
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    };
    do {
        sum += delta;
        std::uint32_t e = (sum >> 2) & 3;
        int p;
        for (p = 0; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += mx(p, e);
        }
        y = v[0];
        z = v[n - 1] += mx(p, e);
    } while (--rounds);
}

// XORs the words from the length field on with the key stream: all of the first
// 512, then every 64th, which keeps large files cheap to read.
void decipherGEZ(unsigned char* buffer, std::size_t length, GEZKeyState& state) {
    if (!state.streamMade) {
        state.stream.fill(0);
        encipherBlock(state.stream.data(), kKeyStreamWords, state.key);
        state.streamMade = true;
    }
    std::size_t words = (length - 12) / 4;
    int streamIndex = 0;
    for (std::size_t i = 0; i < words; ++i) {
        if (i >= 512 && i % 64 != 0) continue;
        unsigned char* at = buffer + 12 + i * 4;
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        word ^= state.stream[streamIndex];
        std::memcpy(at, &word, 4);
        streamIndex = (streamIndex + 1) % kKeyStreamWords;
    }
}

// The most that `compressedLength` bytes of a zlib or gzip stream can inflate to,
// so that a size that a file or a caller declares is never allocated beyond what
// the data could fill.
std::size_t inflatedSizeBound(std::size_t compressedLength) {
    const auto limit = static_cast<std::size_t>(kMaxInflatedSize);
    return compressedLength > limit / kMaxDeflateRatio ? limit : compressedLength * kMaxDeflateRatio;
}

}  // namespace

int inflateMemoryWithHintCore(const unsigned char* in, ssize_t inLength, unsigned char** out, ssize_t* outLength,
                              ssize_t outLengthHint) {
    if (!out || !outLength) return Z_STREAM_ERROR;
    *out = nullptr;
    *outLength = 0;
    if (!in || inLength <= 0 || inLength > static_cast<ssize_t>(UINT_MAX)) return Z_STREAM_ERROR;
    if (outLengthHint <= 0 || outLengthHint > kMaxInflatedSize) return Z_STREAM_ERROR;

    // A hint beyond what the input can inflate to would only be memory taken and never filled.
    std::size_t capacity =
        std::min(static_cast<std::size_t>(outLengthHint), inflatedSizeBound(static_cast<std::size_t>(inLength)));
    auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    if (!buffer) return Z_MEM_ERROR;
    *out = buffer;

    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inLength);
    // 15 window bits + 32: accept a zlib or a gzip header.
    int status = inflateInit2(&stream, 15 + 32);
    if (status != Z_OK) return status;

    for (;;) {
        stream.next_out = buffer + stream.total_out;
        stream.avail_out = static_cast<uInt>(capacity - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            *outLength = static_cast<ssize_t>(stream.total_out);
            inflateEnd(&stream);
            return Z_OK;
        }
        if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
        if (status != Z_OK && status != Z_BUF_ERROR) break;
        // inflate only stops short of the end with room left when the input ran
        // out: the stream is truncated, and more room would never help.
        if (stream.avail_out > 0) {
            status = Z_DATA_ERROR;
            break;
        }
        if (capacity >= static_cast<std::size_t>(kMaxInflatedSize)) {
            status = Z_MEM_ERROR;
            break;
        }
        std::size_t grown = capacity * 2;
        if (grown > static_cast<std::size_t>(kMaxInflatedSize)) grown = static_cast<std::size_t>(kMaxInflatedSize);
        auto* larger = static_cast<unsigned char*>(std::realloc(buffer, grown));
        if (!larger) {
            status = Z_MEM_ERROR;
            break;
        }
        buffer = larger;
        *out = buffer;
        capacity = grown;
    }
    inflateEnd(&stream);
    return status;
}

ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out, ssize_t outLengthHint) {
    if (!out) return 0;
    ssize_t outLength = 0;
    int status = inflateMemoryWithHintCore(in, inLength, out, &outLength, outLengthHint);
    if (status != Z_OK) {
        const char* reason = status == Z_MEM_ERROR    ? "out of memory or larger than the limit"
                             : status == Z_DATA_ERROR ? "corrupt or truncated stream"
                                                      : "bad arguments";
        ge::log("ZipUtils: inflate failed: %s (%d)", reason, status);
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    return outLength;
}

ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out) {
    return inflateMemoryWithHint(in, inLength, out, kInflateDefaultHint);
}

bool isGEZBuffer(const unsigned char* buffer, ssize_t length) {
    return buffer && length >= static_cast<ssize_t>(kGEZHeaderSize) && buffer[0] == 'G' && buffer[1] == 'E' &&
           buffer[2] == 'Z' && (buffer[3] == '!' || buffer[3] == 'p');
}

bool isGZipBuffer(const unsigned char* buffer, ssize_t length) {
    return buffer && length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

int inflateGEZBuffer(const unsigned char* buffer, ssize_t length, unsigned char** out) {
    if (!out) return -1;
    if (!isGEZBuffer(buffer, length)) {
        ge::log("ZipUtils: GEZ: not a GEZ container");
        return -1;
    }
    std::uint16_t compression = readBigEndian16(buffer + 4);
    std::uint16_t version = readBigEndian16(buffer + 6);
    if (compression != 0 || (buffer[3] == '!' && version > 2) || (buffer[3] == 'p' && version != 0)) {
        ge::log("ZipUtils: GEZ: unsupported compression %u or version %u", compression, version);
        return -1;
    }

    const unsigned char* bytes = buffer;
    unsigned char* deciphered = nullptr;
    if (buffer[3] == 'p') {
        GEZKeyState& state = keyState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.keySet) {
            ge::log("ZipUtils: GEZ: enciphered container but no key was set");
            return -1;
        }
        deciphered = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(length)));
        if (!deciphered) return -1;
        std::memcpy(deciphered, buffer, static_cast<std::size_t>(length));
        decipherGEZ(deciphered, static_cast<std::size_t>(length), state);
        bytes = deciphered;
    }

    std::uint32_t expected = readBigEndian32(bytes + 12);
    // The declared length is allocated whole before inflating, so a length that
    // the data cannot fill is refused first (a tiny file could declare 256 MB).
    const std::size_t compressed = static_cast<std::size_t>(length) - kGEZHeaderSize;
    if (expected > inflatedSizeBound(compressed)) {
        ge::log("ZipUtils: GEZ: declared length %u is more than %zu bytes of data can inflate to (at most %zu)",
                expected, compressed, inflatedSizeBound(compressed));
        std::free(deciphered);
        *out = nullptr;
        return -1;
    }
    *out = static_cast<unsigned char*>(std::malloc(expected > 0 ? expected : 1));
    if (!*out) {
        std::free(deciphered);
        return -1;
    }
    uLongf produced = expected;
    int status = uncompress(*out, &produced, bytes + kGEZHeaderSize, static_cast<uLong>(length - kGEZHeaderSize));
    std::free(deciphered);
    if (status != Z_OK || produced != expected) {
        ge::log("ZipUtils: GEZ: corrupt or truncated data (%d)", status);
        std::free(*out);
        *out = nullptr;
        return -1;
    }
    return static_cast<int>(expected);
}

void setGEZKey(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3) {
    GEZKeyState& state = keyState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.key = {k0, k1, k2, k3};
    state.keySet = true;
    state.streamMade = false;
}

}  // namespace ge
