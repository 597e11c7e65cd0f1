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

// Every picture decoded from the file, in order: RGBA, rows from the top. False
// when the file cannot be decoded.
struct VideoPicture {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
};
bool allVideoPictures(const std::string& path, std::vector<VideoPicture>& pictures);

// Whether an RGBA picture is one flat colour: no pixel further than tolerance
// (per channel) from the picture's mean colour, which is returned.
bool isOneColour(const uint8_t* rgba, int width, int height, int tolerance, uint8_t mean[3]);

}  // namespace ge::test
