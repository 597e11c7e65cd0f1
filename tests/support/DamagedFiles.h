#pragma once

#include <string>

namespace ge::test {

// Contents that the settings store cannot read, as a damaged disk or another
// program might leave them in its file.

// Bytes of no format at all.
inline std::string randomBytes() {
    std::string bytes;
    unsigned state = 2463534242u;
    for (int i = 0; i < 4096; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes.push_back(static_cast<char>(state & 0xFF));
    }
    return bytes;
}

// A binary property list (the other format of the file's kind) holding a UUID and
// a server address.
inline std::string binaryPropertyList() {
    static const char kBytes[] =
        "bplist00\xd2\x01\x02\x03\x04Zserver_urlTuuid_\x10\x15http://192.0.2.7:8080_\x10$0A1B2C3D-4E5F-6A7B-8C9D-"
        "0E1F2A3B4C5D\x08\x0d\x18\x1d"
        "5\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x5c";
    return std::string(kBytes, sizeof kBytes - 1);
}

}  // namespace ge::test
