#pragma once

#include <cstdint>
#include <string>

namespace ge::host {

// Writes 8-bit RGBA pixels (rows from the top) as a PNG file. False, with one
// log line naming the reason, when the file cannot be written.
bool writePngFile(const std::string& path, const uint8_t* rgba, int width, int height);

}  // namespace ge::host
