/*
 * Decodes standard base64 text into bytes, four characters into three at a time. Characters
 * outside the alphabet are skipped, and decoding stops at the first '='. base64Decode sizes a
 * malloc'd buffer for the caller and wraps the buffer-filling decoder.
 */
#include "platform/Base64.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace ge {
namespace {

int alphabetValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Returns 0 on success or on empty input. It returns 1 when the output fills up or the padded tail
// holds one lone character. *outLength counts the bytes written, including after a failure at the
// tail.
int base64DecodeToBuffer(const unsigned char* in, ssize_t inLength, unsigned char* out, ssize_t outCapacity,
                         ssize_t* outLength) {
    ssize_t written = 0;
    auto put = [&](unsigned long byte) {
        if (written >= outCapacity) return false;
        out[written++] = static_cast<unsigned char>(byte & 0xFF);
        return true;
    };
    if (outLength) *outLength = 0;
    if (!in || inLength <= 0) return 0;
    if (!out || outCapacity < 0) return 1;

    unsigned long accumulator = 0;
    int pending = 0;
    ssize_t i = 0;
    for (; i < inLength && in[i] != '='; ++i) {
        int value = alphabetValue(in[i]);
        if (value < 0) continue;
        // Each character adds 6 bits, and after four the 24 bits split into three bytes: "TWFu" is
        // 19, 22, 5, 46 and gives "Man".
        accumulator = accumulator << 6 | static_cast<unsigned long>(value);
        if (++pending == 4) {
            if (!put(accumulator >> 16) || !put(accumulator >> 8) || !put(accumulator)) return 1;
            accumulator = 0;
            pending = 0;
        }
    }
    if (i < inLength) {  // stopped at "=": flush the partial group
        bool ok = true;
        // Three pending characters hold 18 bits, whose top 16 make two bytes; two hold 12 bits,
        // whose top 8 make one byte. "TWE=" gives "Ma".
        if (pending == 3) {
            ok = put(accumulator >> 10) && put(accumulator >> 2);
        } else if (pending == 2) {
            ok = put(accumulator >> 4);
        } else if (pending == 1) {
            std::fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing\n");
            ok = false;
        }
        if (outLength) *outLength = written;
        return ok ? 0 : 1;
    }
    // Input with no '=' ends here, and a partial group left over is dropped without error.
    if (outLength) *outLength = written;
    return 0;
}

int base64Decode(const unsigned char* in, ssize_t inLength, unsigned char** out) {
    if (!out) return 0;
    *out = nullptr;
    // The decoded length must fit the int result.
    if (!in || inLength <= 0 || inLength / 4 > INT_MAX / 3) return 0;
    // Four characters make at most three bytes, plus one spare: 8 input bytes give a capacity of
    // 7.
    ssize_t capacity = inLength * 3 / 4 + 1;
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity)));
    if (!buffer) return 0;
    ssize_t length = 0;
    if (base64DecodeToBuffer(in, inLength, buffer, capacity, &length) != 0) {
        std::printf("Base64Utils: error decoding");
        std::fflush(stdout);
        std::free(buffer);
        return 0;
    }
    // Input made only of padding or non-alphabet bytes decodes to nothing and returns 0 with *out
    // null.
    if (length == 0) {  // nothing decoded: no buffer for the caller to free
        std::free(buffer);
        return 0;
    }
    *out = buffer;
    return static_cast<int>(length);
}

}  // namespace ge
