#pragma once

#include "platform/host/SharedLibrary.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

// Every GStreamer, GObject and GLib function the movie player and the video recorder
// call. The libraries are opened with the first movie, recording or replay, not when
// the program starts: programs that never play or record one never load them.
//
// Only functions belong here. GStreamer's headers also hold macros and inline
// functions that call into the libraries (type checks in casts such as GST_BIN(),
// the *_get_type() behind GST_TYPE_*, g_signal_connect, gst_message_unref and the
// other *_unref of mini objects, GST_TYPE_FRACTION's exported variable): the two
// users write plain casts and call the functions below instead, so that nothing
// links against GStreamer.

// Found through the app library, which depends on GStreamer's core, GObject and GLib.
#define GE_GSTREAMER_FUNCTIONS(X)        \
    X(g_error_free)                      \
    X(g_free)                            \
    X(g_get_monotonic_time)              \
    X(g_object_set)                      \
    X(g_signal_connect_data)             \
    X(gst_app_sink_pull_preroll)         \
    X(gst_app_sink_pull_sample)          \
    X(gst_app_sink_set_callbacks)        \
    X(gst_app_src_end_of_stream)         \
    X(gst_app_src_push_buffer)           \
    X(gst_bin_add_many)                  \
    X(gst_buffer_map)                    \
    X(gst_buffer_new_wrapped_full)       \
    X(gst_buffer_unmap)                  \
    X(gst_bus_pop)                       \
    X(gst_bus_pop_filtered)              \
    X(gst_bus_set_flushing)              \
    X(gst_bus_timed_pop_filtered)        \
    X(gst_caps_append)                   \
    X(gst_caps_new_simple)               \
    X(gst_element_factory_find)          \
    X(gst_element_factory_make)          \
    X(gst_element_get_bus)               \
    X(gst_element_get_static_pad)        \
    X(gst_element_link)                  \
    X(gst_element_link_many)             \
    X(gst_element_query_duration)        \
    X(gst_element_query_position)        \
    X(gst_element_request_pad_simple)    \
    X(gst_element_seek_simple)           \
    X(gst_element_set_state)             \
    X(gst_filename_to_uri)               \
    X(gst_fraction_get_type)             \
    X(gst_init_check)                    \
    X(gst_message_parse_error)           \
    X(gst_mini_object_unref)             \
    X(gst_object_ref_sink)               \
    X(gst_object_unref)                  \
    X(gst_pad_add_probe)                 \
    X(gst_pad_link)                      \
    X(gst_pipeline_new)                  \
    X(gst_sample_get_buffer)             \
    X(gst_sample_get_caps)               \
    X(gst_tag_setter_add_tags)           \
    X(gst_tag_setter_set_tag_merge_mode) \
    X(gst_util_set_object_arg)

// Found through the video library.
#define GE_GSTREAMER_VIDEO_FUNCTIONS(X) X(gst_video_info_from_caps)

namespace ge::host {

struct GStreamerLibrary {
    GE_GSTREAMER_FUNCTIONS(GE_LIBRARY_POINTER)
    GE_GSTREAMER_VIDEO_FUNCTIONS(GE_LIBRARY_POINTER)

    // Opens the libraries the first time it is called. Null when one of them or one of
    // the functions is missing; the reason is logged once, and movies and recordings
    // are then unavailable. GStreamer itself is not started here (gst_init_check).
    static const GStreamerLibrary* open();

    // Releases a message, caps, buffer or sample (what the headers' gst_*_unref do).
    template <typename MiniObject>
    void unref(MiniObject* object) const {
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(object));
    }
};

// The functions, for the movie player and the recorder once open() has returned them
// (they reach GStreamer only after starting it, which opens the libraries first).
inline const GStreamerLibrary& gst() {
    return *GStreamerLibrary::open();
}

}  // namespace ge::host
