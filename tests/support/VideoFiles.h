#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ge::test {

// What GStreamer makes of a video file: its discoverer's report (whether it can
// be played, the picture size, length, codec and comment) and the number of
// pictures its demuxer finds.
struct VideoFileInfo {
    bool playable = false;
    std::string error;
    int width = 0;
    int height = 0;
    double seconds = 0.0;
    // The video stream's media type, e.g. "video/x-vp8".
    std::string codec;
    std::string comment;
    int pictures = 0;
};

VideoFileInfo inspectVideoFile(const std::string& path);

// The first picture decoded from the file: RGBA, rows from the top.
bool firstVideoPicture(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height);

}  // namespace ge::test
