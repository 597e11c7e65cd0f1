/*
 * Tests ZipUtils' inflate functions and the GEZ container against streams built here with zlib
 * itself. inflateAll and inflateGEZ wrap the library calls and take ownership of the malloc'd
 * result. They also assert that a failed call leaves the output pointer null. The cases cover zlib
 * and gzip headers, growth from small hints, corrupt and truncated streams, out-of-range sizes,
 * the GEZ header checks and enciphered GEZ data. Under the address sanitizer, allocation hooks
 * record the largest block each call takes, to show that a declared size is not allocated before
 * the data backs it.
 */
#include "platform/ZipUtils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocation hooks (not every compiler ships their header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace {

using Bytes = std::vector<unsigned char>;

// Results from the library are released with std::free, so Owned uses this deleter.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Owned = std::unique_ptr<unsigned char, FreeDeleter>;

// Deterministic bytes in 'a' to 'p' from a fixed-seed linear congruential generator, so every run
// compresses the same way.
Bytes sample(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>((state >> 16) % 16 + 'a');  // compressible but not trivially
    }
    return bytes;
}

// windowBits 15 writes a zlib header, 31 a gzip one.
Bytes deflateWith(const Bytes& input, int windowBits) {
    z_stream s{};
    // Best compression with memory level 8; windowBits picks the header as noted above.
    EXPECT_EQ(deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus some slack lets a single Z_FINISH call write the whole stream.
    Bytes out(deflateBound(&s, input.size()) + 32);
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // Trimmed to the bytes actually produced.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes inflateAll(const Bytes& input, ssize_t hint = ge::kInflateDefaultHint) {
    // A non-null start value, so the check below proves that a failed call really writes nullptr.
    unsigned char* raw = reinterpret_cast<unsigned char*>(1);
    ssize_t length = ge::inflateMemoryWithHint(input.data(), static_cast<ssize_t>(input.size()), &raw, hint);
    // Owned from here, so the buffer is freed on every return path.
    Owned owned(raw);
    // A length of 0 is how the call reports failure.
    if (length == 0) {
        EXPECT_EQ(raw, nullptr);
        return {};
    }
    return Bytes(raw, raw + length);
}

TEST(ZipUtilsTest, ZlibAndGzipInflateThroughOneCall) {
    struct Case {
        const char* name;
        std::size_t size;
        int windowBits;
        ssize_t hint;
    };
    const Case cases[] = {
        {"zlib small", 1000, 15, ge::kInflateDefaultHint},
        {"gzip small", 1000, 31, ge::kInflateDefaultHint},
        {"zlib 600 KB grows past the default hint", 600 * 1024, 15, ge::kInflateDefaultHint},
        {"gzip exactly the hint", 4096, 31, 4096},
        {"tiny hint doubles many times", 100000, 15, 1},
    };
    // With a hint of 1 and 100000 output bytes, a buffer that doubles from 1 needs 17 doublings,
    // since 2^17 = 131072.
    for (const Case& c : cases) {
        Bytes original = sample(c.size);
        EXPECT_EQ(inflateAll(deflateWith(original, c.windowBits), c.hint), original) << c.name;
    }
    // Only the first two bytes are passed; a gzip stream starts with the magic bytes 0x1f 0x8b and
    // a zlib stream does not.
    EXPECT_TRUE(ge::isGZipBuffer(deflateWith(sample(10), 31).data(), 2));
    EXPECT_FALSE(ge::isGZipBuffer(deflateWith(sample(10), 15).data(), 2));
}

TEST(ZipUtilsTest, CorruptOrTruncatedStreamsEndWithAnErrorAndNoBuffer) {
    Bytes good = deflateWith(sample(50000), 15);
    Bytes gzip = deflateWith(sample(50000), 31);
    Bytes flipped = good;
    // Inverts one byte in the middle of the deflate data.
    flipped[flipped.size() / 2] ^= 0xFF;
    Bytes badChecksum = good;
    // A zlib stream ends with its 4-byte Adler-32, so this changes only the checksum.
    badChecksum.back() ^= 0x01;
    Bytes gzipBadCrc = gzip;
    // A gzip stream ends with its CRC-32 and then a 4-byte length, so size - 6 falls inside the
    // CRC.
    gzipBadCrc[gzipBadCrc.size() - 6] ^= 0x01;
    const std::pair<const char*, Bytes> cases[] = {
        {"truncated to the header", Bytes(good.begin(), good.begin() + 2)},
        {"truncated midway", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"missing its last byte", Bytes(good.begin(), good.end() - 1)},
        {"gzip truncated", Bytes(gzip.begin(), gzip.begin() + gzip.size() - 3)},
        {"corrupt middle", flipped},
        {"bad adler32", badChecksum},
        {"bad gzip crc", gzipBadCrc},
        {"not compressed", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
    };
    for (const auto& [name, bytes] : cases) {
        // Tiny hints would make a loop that grows on every pass spin until memory runs out.
        EXPECT_TRUE(inflateAll(bytes, 1).empty()) << name;
        EXPECT_TRUE(inflateAll(bytes).empty()) << name;
    }
}

TEST(ZipUtilsTest, OutOfRangeSizesAreRefusedBeforeAllocating) {
    Bytes good = deflateWith(sample(100), 15);
    // Zero, negative values and one above kMaxInflatedSize must all be refused.
    const ssize_t badHints[] = {0, -1, -262144, ge::kMaxInflatedSize + 1};
    for (ssize_t hint : badHints) EXPECT_TRUE(inflateAll(good, hint).empty()) << hint;
    unsigned char* out = nullptr;
    EXPECT_EQ(ge::inflateMemory(good.data(), -5, &out), 0);
    EXPECT_EQ(ge::inflateMemory(good.data(), 0, &out), 0);
    EXPECT_EQ(ge::inflateMemory(nullptr, 10, &out), 0);
    // None of the three refused calls wrote to out.
    EXPECT_EQ(out, nullptr);
}

TEST(ZipUtilsTest, OutputBeyondTheLimitIsRefused) {
    // About 300 KB of input that would expand past the limit.
    Bytes zeros(ge::kMaxInflatedSize + 1024, 0);
    Bytes bomb = deflateWith(zeros, 15);
    // Releases the large input before inflating, so only the small compressed copy remains.
    zeros = Bytes();
    // Even starting from half the limit, the output must grow past the limit, and that ends in
    // refusal.
    EXPECT_TRUE(inflateAll(bomb, ge::kMaxInflatedSize / 2).empty());
}

// GEZ container: "GEZ" + kind, compression, version, reserved, length, zlib data.
Bytes makeGEZ(const Bytes& payload, char kind = '!', std::uint16_t compression = 0, std::uint16_t version = 0,
              std::uint32_t declared = 0xFFFFFFFF) {
    // 0xFFFFFFFF is the default meaning "declare the real payload length".
    if (declared == 0xFFFFFFFF) declared = static_cast<std::uint32_t>(payload.size());
    // The 16-byte header holds three magic letters, the kind, big-endian compression and version,
    // four reserved zero bytes and the big-endian declared length.
    Bytes out = {'G',
                 'E',
                 'Z',
                 static_cast<unsigned char>(kind),
                 static_cast<unsigned char>(compression >> 8),
                 static_cast<unsigned char>(compression),
                 static_cast<unsigned char>(version >> 8),
                 static_cast<unsigned char>(version),
                 0,
                 0,
                 0,
                 0,
                 static_cast<unsigned char>(declared >> 24),
                 static_cast<unsigned char>(declared >> 16),
                 static_cast<unsigned char>(declared >> 8),
                 static_cast<unsigned char>(declared)};
    // The payload follows the header directly as a zlib stream (windowBits 15).
    Bytes body = deflateWith(payload, 15);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

int inflateGEZ(const Bytes& bytes, Bytes* result = nullptr) {
    unsigned char* raw = nullptr;
    int length = ge::inflateGEZBuffer(bytes.data(), static_cast<ssize_t>(bytes.size()), &raw);
    Owned owned(raw);
    // Every refused container must leave the output pointer null.
    if (length < 0) {
        EXPECT_EQ(raw, nullptr);
    }
    if (result && length >= 0) *result = Bytes(raw, raw + length);
    return length;
}

TEST(ZipUtilsTest, GEZContainersUnpackOrAreRefused) {
    Bytes payload = sample(70000);
    // Versions 0, 1 and 2 all unpack the same plain payload.
    for (std::uint16_t version : {0, 1, 2}) {
        Bytes out;
        EXPECT_EQ(inflateGEZ(makeGEZ(payload, '!', 0, version), &out), 70000) << version;
        EXPECT_EQ(out, payload);
    }
    Bytes whole = makeGEZ(payload);
    // The declared length must equal the inflated size exactly, so one byte more or less is
    // refused. An unknown version, compression or kind is refused too, as is data that is cut
    // short.
    const std::pair<const char*, Bytes> refused[] = {
        {"version 3", makeGEZ(payload, '!', 0, 3)},
        {"compression 1", makeGEZ(payload, '!', 1, 0)},
        {"unknown kind", makeGEZ(payload, '?')},
        {"declared longer", makeGEZ(payload, '!', 0, 0, 70001)},
        {"declared shorter", makeGEZ(payload, '!', 0, 0, 69999)},
        {"declared beyond the limit", makeGEZ(payload, '!', 0, 0, 0xFFFFFFF0)},
        {"truncated data", Bytes(whole.begin(), whole.end() - 10)},
        {"header only", Bytes(whole.begin(), whole.begin() + 16)},
        {"shorter than a header", Bytes(whole.begin(), whole.begin() + 12)},
    };
    for (const auto& [name, bytes] : refused) EXPECT_EQ(inflateGEZ(bytes), -1) << name;
    // A header needs 16 bytes, so 15 is too short.
    EXPECT_TRUE(ge::isGEZBuffer(whole.data(), 16));
    EXPECT_FALSE(ge::isGEZBuffer(whole.data(), 15));

    // Zeros deflate about as far as deflate goes (some 1026:1), and still unpack.
    const Bytes zeros(4 * 1024 * 1024, 0);
    Bytes out;
    EXPECT_EQ(inflateGEZ(makeGEZ(zeros), &out), static_cast<int>(zeros.size()));
    EXPECT_EQ(out, zeros);
}

#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> gWatching{false};
std::atomic<std::size_t> gLargest{0};

void onMalloc(const volatile void*, std::size_t size) {
    // Only allocations made while a case runs are counted.
    if (!gWatching.load()) return;
    std::size_t seen = gLargest.load();
    // A lock-free maximum: on failure compare_exchange_weak reloads seen, and the loop stops once
    // size is no larger than the stored value.
    while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
    }
}

void onFree(const volatile void*) {}

// The largest single block that `run` allocates (reallocations included).
std::size_t largestAllocation(const std::function<void()>& run) {
    // A function-local static, so the hooks are installed once per process however often this is
    // called.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    EXPECT_NE(installed, 0);
    // Reset before watching, so each case's maximum is its own.
    gLargest = 0;
    gWatching = true;
    run();
    gWatching = false;
    return gLargest;
}
#endif

// A size that a container or a caller declares is not allocated beyond what the
// data can inflate to: a tiny input that declares a huge size is refused, or
// decoded, without taking that memory first. (Fuzzing found a 38-byte GEZ
// container declaring 137,055,181 bytes that took seconds per input.)
TEST(ZipUtilsTest, ADeclaredSizeIsNotAllocatedBeyondWhatTheDataCanFill) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocation sizes are seen only through the address sanitizer's hooks";
#else
    // 14 bytes that deflate to 22, behind a 16-byte header.
    const Bytes fuzzed =
        makeGEZ(Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'}, '!', 0, 2, 137055181);
    ASSERT_EQ(fuzzed.size(), 38u);
    const Bytes original = sample(500);
    const Bytes zlib = deflateWith(original, 15);
    const Bytes gzip = deflateWith(original, 31);
    struct Case {
        const char* name;
        std::function<bool()> run;  // true when the outcome is the right one
    };
    const Case cases[] = {
        {"the fuzzer's 38-byte GEZ", [&] { return inflateGEZ(fuzzed) == -1; }},
        {"a GEZ declaring the limit",
         [&] { return inflateGEZ(makeGEZ(original, '!', 0, 0, ge::kMaxInflatedSize)) == -1; }},
        {"zlib with the limit as its hint", [&] { return inflateAll(zlib, ge::kMaxInflatedSize) == original; }},
        {"gzip with a 64 MB hint", [&] { return inflateAll(gzip, 64 * 1024 * 1024) == original; }},
    };
    for (const Case& c : cases) {
        bool right = false;
        const std::size_t largest = largestAllocation([&] { right = c.run(); });
        EXPECT_TRUE(right) << c.name;
        // Whether decoded or refused, each case must peak below 1 MB, far under what its declared
        // size or hint asks for.
        EXPECT_LT(largest, 1024u * 1024u) << c.name;
    }
#endif
}

// The same keyed stream the container's writer XORs in, computed here from the
// published block cipher so the test does not share code with the reader.
std::array<std::uint32_t, 1024> referenceKeyStream(const std::uint32_t key[4]) {
    // A 1024-word block of zeros is enciphered in place, and the resulting words are the stream.
    std::array<std::uint32_t, 1024> v{};
    const std::uint32_t n = 1024;
    // rounds is 6 + 52 / 1024 = 6 in integer arithmetic; z starts as the last word because each
    // step mixes in both neighbours of the current word.
    std::uint32_t rounds = 6 + 52 / n, sum = 0, z = v[n - 1], y;
    while (rounds-- > 0) {
        sum += 0x9e3779b9;
        // e and p & 3 together select which of the four key words mixes into each step.
        std::uint32_t e = (sum >> 2) & 3;
        for (std::uint32_t p = 0; p < n; ++p) {
            y = v[(p + 1) % n];
            std::uint32_t mx = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
            z = v[p] += mx;
        }
    }
    return v;
}

TEST(ZipUtilsTest, EncipheredGEZNeedsTheKeyAndDeciphersWithIt) {
    Bytes payload = sample(200000);
    Bytes plain = makeGEZ(payload, 'p');
    // Kind 'p' marks an enciphered container, which cannot be read while no key is set.
    EXPECT_EQ(inflateGEZ(plain), -1);  // no key set yet

    const std::uint32_t key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    auto stream = referenceKeyStream(key);
    Bytes enciphered = plain;
    std::size_t streamIndex = 0;
    // Words start at byte 12, the declared-length field, and continue while a whole 4-byte word
    // still fits.
    for (std::size_t i = 0; 12 + i * 4 + 4 <= enciphered.size(); ++i) {
        // The first 512 words are all enciphered; after that only every 64th is, for example words
        // 512, 576 and 640.
        if (i >= 512 && i % 64 != 0) continue;
        std::uint32_t word;
        std::memcpy(&word, &enciphered[12 + i * 4], 4);
        word ^= stream[streamIndex];
        std::memcpy(&enciphered[12 + i * 4], &word, 4);
        // The stream index moves only for enciphered words and wraps after 1024.
        streamIndex = (streamIndex + 1) % 1024;
    }
    // The reader must undo the same XOR using this key.
    ge::setGEZKey(key[0], key[1], key[2], key[3]);
    Bytes before = enciphered;
    Bytes out;
    EXPECT_EQ(inflateGEZ(enciphered, &out), 200000);
    EXPECT_EQ(out, payload);
    EXPECT_EQ(enciphered, before);  // the caller's bytes are not touched

    // With any other key the words XOR back wrong, and unpacking fails.
    ge::setGEZKey(1, 2, 3, 4);
    EXPECT_EQ(inflateGEZ(enciphered), -1);
}

}  // namespace
