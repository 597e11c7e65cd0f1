#include "platform/host/GStreamerLibrary.h"

namespace ge::host {

const GStreamerLibrary* GStreamerLibrary::open() {
    static const GStreamerLibrary* loaded = []() -> const GStreamerLibrary* {
        static GStreamerLibrary table;
        static SharedLibrary app("movie playback and video recording");
        static SharedLibrary video("movie playback and video recording");
        // Each is opened only if the one before it opened, so that one missing library
        // gives one log line.
        if (!app.open({GE_GSTREAMER_APP_LIBRARY}) || !video.open({GE_GSTREAMER_VIDEO_LIBRARY})) return nullptr;
        bool found = true;
        {
            SharedLibrary& library = app;
            GE_GSTREAMER_FUNCTIONS(GE_LIBRARY_BIND)
        }
        {
            SharedLibrary& library = video;
            GE_GSTREAMER_VIDEO_FUNCTIONS(GE_LIBRARY_BIND)
        }
        return found ? &table : nullptr;
    }();
    return loaded;
}

}  // namespace ge::host
