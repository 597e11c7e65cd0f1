/*
 * Reads recorded video files through GStreamer for the tests. inspectVideoFile first asks the
 * discoverer for the file's length, size, codec and comment, and only when a video stream is found
 * runs a demux-only pipeline to count the pictures. firstVideoPicture and allVideoPictures share
 * decodePictures, which demuxes Matroska, decodes VP8 and converts to RGBA into an app sink, with
 * copyPicture copying each sample out row by row. isOneColour checks such RGBA pictures. Each
 * entry point initialises GStreamer itself, so no setup call is needed first.
 */
#include "support/VideoFiles.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <cstring>

namespace ge::test {

namespace {

// A pipeline that reads the file through the given elements into an app sink.
GstElement* readingPipeline(const std::string& path, const char* middle, GstElement** sink) {
    // Escaping the path keeps a quote or backslash in it from ending the quoted location value of
    // the description.
    gchar* quoted = g_strescape(path.c_str(), nullptr);
    std::string description = std::string("filesrc location=\"") + quoted + "\" ! " + middle +
                              " ! appsink name=out sync=false";
    g_free(quoted);
    GError* error = nullptr;
    // Only a null pipeline counts as failure; an error set alongside a pipeline is freed and
    // otherwise ignored.
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) g_error_free(error);
    if (!pipeline) return nullptr;
    *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // The pipeline keeps the sink.
    if (*sink) gst_object_unref(*sink);
    return pipeline;
}

}  // namespace

// On any failure the fields keep their defaults, and error holds the first reason found.
VideoFileInfo inspectVideoFile(const std::string& path) {
    VideoFileInfo info;
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        info.error = "GStreamer does not start";
        return info;
    }
    GError* error = nullptr;
    // Discovery of one file may take up to 30 seconds before it gives up.
    GstDiscoverer* discoverer = gst_discoverer_new(30 * GST_SECOND, &error);
    if (!discoverer) {
        info.error = error ? error->message : "no discoverer";
        if (error) g_error_free(error);
        return info;
    }
    // The discoverer takes URIs, so the path is turned into a file URI first.
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* found = gst_discoverer_discover_uri(discoverer, uri, &error);
    g_free(uri);
    // An error is kept even when info came back; the fallback message below only fills error while
    // it is still empty.
    if (error) {
        info.error = error->message;
        g_error_free(error);
    }
    if (found && gst_discoverer_info_get_result(found) == GST_DISCOVERER_OK) {
        // The duration is in nanoseconds; for example, 2500000000 / GST_SECOND gives 2.5 seconds.
        info.seconds = static_cast<double>(gst_discoverer_info_get_duration(found)) / GST_SECOND;
        GList* streams = gst_discoverer_info_get_video_streams(found);
        if (streams) {
            // Only the first video stream in the list is read.
            auto* video = GST_DISCOVERER_VIDEO_INFO(streams->data);
            info.width = static_cast<int>(gst_discoverer_video_info_get_width(video));
            info.height = static_cast<int>(gst_discoverer_video_info_get_height(video));
            GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(video));
            // The codec is the name of the first caps structure, so extra caps fields do not
            // appear in it.
            if (caps && gst_caps_get_size(caps) > 0) info.codec = gst_structure_get_name(gst_caps_get_structure(caps, 0));
            if (caps) gst_caps_unref(caps);
            info.playable = true;
        } else {
            info.error = "no video stream";
        }
        // The list is freed whether or not a stream was found.
        gst_discoverer_stream_info_list_free(streams);
        const GstTagList* tags = gst_discoverer_info_get_tags(found);
        gchar* comment = nullptr;
        if (tags && gst_tag_list_get_string(tags, GST_TAG_COMMENT, &comment)) {
            info.comment = comment;
            g_free(comment);
        }
    } else if (info.error.empty()) {
        info.error = "not a file GStreamer can play";
    }
    if (found) g_object_unref(found);
    g_object_unref(discoverer);
    // Pictures are counted only for playable files; any other file returns with a count of 0.
    if (!info.playable) return info;

    // The pictures, as the demuxer hands them out.
    GstElement* sink = nullptr;
    // Demuxing alone does not decode, so each sample is one encoded picture; counting stops once
    // no sample arrives within 30 seconds, which also covers the end of the stream.
    GstElement* pipeline = readingPipeline(path, "matroskademux", &sink);
    if (!pipeline) return info;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 30 * GST_SECOND)) {
        ++info.pictures;
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return info;
}

namespace {

// False, leaving the picture untouched, when the sample has no buffer, its caps are not video
// caps, or the buffer cannot be mapped.
bool copyPicture(GstSample* sample, VideoPicture& picture) {
    GstVideoInfo video;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_video_info_from_caps(&video, gst_sample_get_caps(sample)) ||
        !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return false;
    }
    picture.width = GST_VIDEO_INFO_WIDTH(&video);
    picture.height = GST_VIDEO_INFO_HEIGHT(&video);
    // Rows are copied tightly packed while source rows lie stride bytes apart: width 3 gives rows
    // of 12 bytes, and with a stride of 16 the 4 padding bytes of each row are dropped.
    const size_t row = static_cast<size_t>(picture.width) * 4;
    const size_t stride = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&video, 0));
    picture.rgba.resize(row * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) std::memcpy(&picture.rgba[row * y], map.data + stride * y, row);
    gst_buffer_unmap(buffer, &map);
    return true;
}

// Decodes the recording's pictures to RGBA, at most `most` of them (0: all);
// false when GStreamer or the file fails or a picture cannot be read.
bool decodePictures(const std::string& path, size_t most, std::vector<VideoPicture>& pictures) {
    // Cleared first, so the output never holds pictures from an earlier call.
    pictures.clear();
    if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
    GstElement* sink = nullptr;
    GstElement* pipeline =
        readingPipeline(path, "matroskademux ! vp8dec ! videoconvert ! video/x-raw,format=RGBA", &sink);
    if (!pipeline) return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    bool ok = true;
    // With most at 1 the loop stops after the first picture; with 0 it runs until no sample comes.
    while (most == 0 || pictures.size() < most) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 30 * GST_SECOND);
        if (!sample) break;
        VideoPicture picture;
        // A failed copy is remembered, but its picture is still added so that positions stay in
        // decoding order.
        ok = copyPicture(sample, picture) && ok;
        pictures.push_back(std::move(picture));
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // An empty result counts as failure, which lets firstVideoPicture take front() without a
    // check.
    return ok && !pictures.empty();
}

}  // namespace

bool firstVideoPicture(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height) {
    std::vector<VideoPicture> pictures;
    if (!decodePictures(path, 1, pictures)) return false;
    rgba = std::move(pictures.front().rgba);
    width = pictures.front().width;
    height = pictures.front().height;
    return true;
}

bool allVideoPictures(const std::string& path, std::vector<VideoPicture>& pictures) {
    return decodePictures(path, 0, pictures);
}

// Alpha is ignored. The mean is rounded to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 =
// 3.
bool isOneColour(const uint8_t* rgba, int width, int height, int tolerance, uint8_t mean[3]) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // An empty picture is not one colour, and mean is left unset.
    if (count == 0) return false;
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) sum[c] += rgba[i * 4 + c];
    }
    for (int c = 0; c < 3; ++c) mean[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            // The int conversion lets the difference go negative before abs.
            if (std::abs(static_cast<int>(rgba[i * 4 + c]) - mean[c]) > tolerance) return false;
        }
    }
    return true;
}

}  // namespace ge::test
