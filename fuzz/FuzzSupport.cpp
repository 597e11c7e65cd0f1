#include "FuzzSupport.h"

#include "platform/host/GLContext.h"
#include "platform/host/HostOptions.h"
#include "platform/host/Window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzz {

const std::string& scratchFolder() {
    // Never destroyed: the exit handler that removes the folder runs after static
    // destructors would have run.
    static const std::string* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ge-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        for (const char* sub : {"data", "config", "cache"}) std::filesystem::create_directories(pattern + "/" + sub);
        setenv("HOME", pattern.c_str(), 1);
        setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        auto* made = new std::string(pattern);
        // The folder goes when the fuzzer ends, whichever way it ends normally.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = scratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

bool startGL() {
    static ge::host::GLContext* context = [] {
        scratchFolder();
        ge::host::HostOptions options;
        options.mode = ge::host::HostOptions::Mode::Headless;
        if (!ge::host::Window::open(options)) return static_cast<ge::host::GLContext*>(nullptr);
        // Kept for the whole run: closing it would unload the driver.
        return ge::host::GLContext::create().release();
    }();
    if (context) ge::host::GLContext::setCurrent(context);
    return context != nullptr;
}

}  // namespace fuzz
