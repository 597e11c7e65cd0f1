// What gameplay recording costs the game while a stage is played, and what the
// recording looks like, each figure printed beside its target.
//
// Peer: the same stage in the same build without recording (GE_NO_RECORDING=1,
// so GStreamer is never started). Each measurement runs in a child process of
// its own (this program started again with --child), so that memory figures are
// the process's own; recorder-on and recorder-off children alternate, and the
// figures are the medians of the rounds.
//
// Stage 1 is played as engine_benchmarks plays it (benchmarks/engine/StagePlay.h):
// the game launched and GStreamer's start waited for, the stage entered, its
// READY/GO countdown run, then the taps of its kept schedule
// (tools/stagegen/taps/stage01-start.taps) given through the window's touch path
// while the frames are measured, so that the runners jump as a player's would. A
// run whose runners were lost or reached the goal before its measured frames
// ended is flagged. Play is measured: GStreamer's plugin registry is built once,
// by the first recorder-on child, and shared by the others (the launch, with the
// registry built, is measured by engine_benchmarks).
//
//   frame CPU       CPU time per frame of play, unpaced: every thread of the
//                   process (game, GL driver, encoder) and any process it has
//                   started (none runs during play)
//   private memory  Private_Dirty of /proc/PID/smaps_rollup at its peak during
//                   play, of the process and of any process it has started: the
//                   pages a process alone has written (heap, stacks, buffers,
//                   libraries' relocated data); clean private pages are library
//                   code no other process happens to map at the moment, private
//                   on an idle machine and shared on a busy one (resident and
//                   proportional printed beside it)
//   frames kept     recorder on, frames paced at 60 Hz: frames recorded / frames
//                   handed to the recorder (every second drawn frame), so that
//                   frames the encoder could not take in time still show
//   PSNR            the decoded recording, converted to RGB as the video view
//                   converts it, against the game's own frames reduced to the size
//                   the recording is encoded at (mean over the frames); GStreamer's
//                   own 8-bit conversion is printed beside it for reference
//
//   recording_frame_benchmark [--frames N] [--rounds R] [--screen WxH]
// The game runs headless (SDL's offscreen driver, Mesa) in a throwaway home folder.
// The exit status is 1 when a child failed or a target was missed.
#include "AppController.h"
#include "AppDelegate.h"
#include "BenchCommon.h"
#include "PlatformBridge.h"
#include "RootViewController.h"
#include "ServiceClients.h"
#include "StagePlay.h"
#include "Util.h"
#include "foundation/AutoreleasePool.h"
#include "platform/host/RunLoop.h"
#include "platform/host/TapScript.h"
#include "platform/host/VideoRecorder.h"
#include "platform/host/Window.h"
#include "platform/host/YuvPicture.h"
#include "platform/ios/GEEAGLView.h"

#include <GLES2/gl2.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

AppDelegate gApplication;

using Clock = std::chrono::steady_clock;

void refresh(int count = 1) {
    for (int i = 0; i < count; ++i) ge::host::RunLoop::main().runOnce();
}

// Refreshes (untimed) until the recording being made is written.
void waitForWrittenRecording(const std::string& previous) {
    for (int i = 0; i < 20000; ++i) {
        if (services::VideoRecordingClient::lastWritten().path != previous) return;
        refresh();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The decoded pictures of a recording, RGBA rows from the top: converted to RGBA
// by the engine's own conversion, as the game's video view shows them (with
// viewConversion), or by GStreamer's videoconvert.
std::vector<std::vector<uint8_t>> decodePictures(const std::string& path, int& width, int& height, bool viewConversion) {
    std::vector<std::vector<uint8_t>> pictures;
    gst_init(nullptr, nullptr);
    gchar* quoted = g_strescape(path.c_str(), nullptr);
    std::string description = std::string("filesrc location=\"") + quoted +
                              "\" ! matroskademux ! vp8dec ! " +
                              (viewConversion ? "video/x-raw,format=I420" : "videoconvert ! video/x-raw,format=RGBA") +
                              " ! appsink name=out sync=false";
    g_free(quoted);
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return pictures;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 30 * GST_SECOND)) {
        GstVideoInfo info;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            width = GST_VIDEO_INFO_WIDTH(&info);
            height = GST_VIDEO_INFO_HEIGHT(&info);
            const size_t row = static_cast<size_t>(width) * 4;
            const size_t stride = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
            std::vector<uint8_t> rgba(row * static_cast<size_t>(height));
            if (!viewConversion) {
                for (int y = 0; y < height; ++y) std::memcpy(&rgba[row * y], map.data + stride * y, row);
            } else {
                // The matrix the recorder declares for its size.
                const ge::host::YuvColours& colours =
                    ge::host::isBt709ByDefault(height) ? ge::host::kBt709Colours : ge::host::kBt601Colours;
                ge::host::convertI420ToRgba(map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, 0), stride,
                                            map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, 1),
                                            map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, 2),
                                            GST_VIDEO_INFO_PLANE_STRIDE(&info, 1), width, height, colours, rgba.data());
            }
            pictures.push_back(std::move(rgba));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return pictures;
}

// The frame bound now (rows from the bottom) reduced by scale in each direction
// (each pixel the mean of its block; sides rounded down to even), rows from the top, RGB.
std::vector<uint8_t> reducedFrame(int width, int height, int scale, int& outWidth, int& outHeight) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    outWidth = (width / scale) & ~1;
    outHeight = (height / scale) & ~1;
    std::vector<uint8_t> out(static_cast<size_t>(outWidth) * outHeight * 3);
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < scale; ++j) {
                    for (int i = 0; i < scale; ++i) {
                        const int gy = height - 1 - (y * scale + j);
                        sum += frame[(static_cast<size_t>(gy) * width + x * scale + i) * 4 + c];
                    }
                }
                out[(static_cast<size_t>(y) * outWidth + x) * 3 + c] =
                    static_cast<uint8_t>((sum + scale * scale / 2) / (scale * scale));
            }
        }
    }
    return out;
}

// Launches the game headless, waits for GStreamer's start, starts stage 1 and
// runs its countdown; then the mode's work, while the stage's kept schedule taps.
// Prints "key=value" figures for the parent on lines that start with "RESULT ".
int runChild(const std::string& mode, int frames, int width, int height) {
    const bool recording = mode != "off";
    if (!recording || mode == "psnr") setenv("GE_NO_RECORDING", "1", 1);
    int status = 0;
    ge::AutoreleasePool pool("benchmark");
    bench::StagePlay play;
    std::string error;
    if (!play.load(VELLORIA_TAPS, 1, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    ge::host::HostOptions options;
    options.mode = ge::host::HostOptions::Mode::Headless;
    options.screenWidth = width;
    options.screenHeight = height;
    options.contentScale = 2.0f;
    AppController controller;
    if (!ge::host::Window::open(options) || !controller.didFinishLaunching(options)) {
        std::fprintf(stderr, "the game did not start headless\n");
        return 1;
    }
    Util::initUserData();
    Util::registUser(1, "00000000-0000-0000-0000-000000000001", "bench");
    // The launch's GStreamer start (with the recorder on; on a first launch it builds
    // the plugin registry in a child process) ends before the stage: play is measured alone.
    bench::waitForGStreamerStart();
    if (!play.enter() || !play.runCountdown([] { refresh(); })) {
        std::fprintf(stderr, "stage 1 did not begin\n");
        return 1;
    }

    if (mode == "on" || mode == "off") {
        // The sample with the most private memory is kept: that is the figure compared.
        // CPU and memory count any process the game has started beside its own.
        bench::Memory peak;
        const double cpu0 = bench::processCpu();
        const double childCpu0 = bench::childrenCpu().seconds;
        const auto wall0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            refresh();
            if (i % 20 == 19) {
                const bench::Memory now = bench::memoryNow();
                if (now.privateMb > peak.privateMb) peak = now;
            }
        }
        const double childCpu = bench::childrenCpu().seconds - childCpu0;
        const double cpu = bench::processCpu() - cpu0 + childCpu;
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        std::printf("RESULT cpu_ms=%.4f children_cpu_ms=%.4f wall_ms=%.4f private_mb=%.4f children_private_mb=%.4f "
                    "rss_mb=%.4f pss_mb=%.4f\n",
                    cpu / frames * 1000.0, childCpu / frames * 1000.0, wall / frames * 1000.0, peak.privateMb,
                    peak.childrenPrivateMb, peak.residentMb, peak.proportionalMb);
        std::printf("RESULT playing=%d taps_done=%zu\n", play.playing() ? 1 : 0, play.tapsDone());
    } else if (mode == "paced") {
        const std::string previous = services::VideoRecordingClient::lastWritten().path;
        const auto period = std::chrono::microseconds(16667);
        auto next = Clock::now();
        for (int i = 0; i < frames; ++i) {
            refresh();
            next += period;
            std::this_thread::sleep_until(next);
        }
        std::printf("RESULT playing=%d taps_done=%zu\n", play.playing() ? 1 : 0, play.tapsDone());
        stopVideoRecording();
        waitForWrittenRecording(previous);
        const services::VideoRecordingClient::Summary summary = services::VideoRecordingClient::lastWritten();
        std::printf("RESULT offered=%llu recorded=%llu\n", static_cast<unsigned long long>(summary.framesOffered),
                    static_cast<unsigned long long>(summary.framesRecorded));
    } else if (mode == "psnr") {
        // The game's frames and the recording of the same frames, every one kept; as
        // the game records, the first drawn frame and then every second one, at 30 a second.
        GEEAGLView* view = controller.viewController()->view();
        const std::string path = std::filesystem::temp_directory_path() / ("velloria-psnr-" + std::to_string(getpid()) + ".webm");
        const int scale = ge::host::VideoRecorder::kGameScaleDown;
        auto recorder = ge::host::VideoRecorder::start(path, view->getWidth(), view->getHeight(), scale,
                                                       services::VideoRecordingClient::kFrameRate);
        if (!recorder) return 1;
        std::vector<std::vector<uint8_t>> references;
        int refWidth = 0, refHeight = 0;
        int drawn = 0;
        view->setFrameObserver([&](int w, int h) {
            const int frame = drawn++;
            if (frame % services::VideoRecordingClient::kFrameInterval != 0) return;
            for (int tries = 0; tries < 2000; ++tries) {
                if (recorder->recordBoundFramebuffer(w, h, frame / 60.0)) {
                    references.push_back(
                        reducedFrame(w, h, scale, refWidth, refHeight));
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        refresh(frames);
        std::printf("RESULT playing=%d taps_done=%zu\n", play.playing() ? 1 : 0, play.tapsDone());
        view->setFrameObserver(nullptr);
        recorder->finishAndWait(120);
        recorder.reset();
        int decodedWidth = 0, decodedHeight = 0;
        std::vector<std::vector<uint8_t>> convertedPictures = decodePictures(path, decodedWidth, decodedHeight, false);
        double convertedSquared = 0.0, convertedSamples = 0.0;
        for (size_t k = 0; k < convertedPictures.size() && k < references.size(); ++k) {
            for (size_t p = 0; p < references[k].size() / 3; ++p) {
                for (int c = 0; c < 3; ++c) {
                    const double d = static_cast<double>(convertedPictures[k][p * 4 + c]) - references[k][p * 3 + c];
                    convertedSquared += d * d;
                    convertedSamples += 1.0;
                }
            }
        }
        const double convertedMse = convertedSamples > 0 ? convertedSquared / convertedSamples : 0.0;
        std::printf("RESULT videoconvert_db=%.2f\n", convertedMse > 0 ? 10.0 * std::log10(255.0 * 255.0 / convertedMse) : 99.0);
        std::vector<std::vector<uint8_t>> pictures = decodePictures(path, decodedWidth, decodedHeight, true);
        std::filesystem::remove(path);
        if (pictures.size() != references.size() || decodedWidth != refWidth || decodedHeight != refHeight) {
            std::fprintf(stderr, "decoded %zu pictures of %d x %d for %zu frames of %d x %d\n", pictures.size(),
                         decodedWidth, decodedHeight, references.size(), refWidth, refHeight);
            status = 1;
        } else {
            double squared = 0.0, worst = 1e9, lumaSquared = 0.0;
            size_t samples = 0, lumaSamples = 0;
            for (size_t k = 0; k < pictures.size(); ++k) {
                double frameSquared = 0.0;
                const size_t pixels = static_cast<size_t>(refWidth) * refHeight;
                for (size_t p = 0; p < pixels; ++p) {
                    double lumaDecoded = 0.0, lumaGame = 0.0;
                    static const double weights[3] = {0.299, 0.587, 0.114};
                    for (int c = 0; c < 3; ++c) {
                        const double d = static_cast<double>(pictures[k][p * 4 + c]) - references[k][p * 3 + c];
                        frameSquared += d * d;
                        lumaDecoded += weights[c] * pictures[k][p * 4 + c];
                        lumaGame += weights[c] * references[k][p * 3 + c];
                    }
                    lumaSquared += (lumaDecoded - lumaGame) * (lumaDecoded - lumaGame);
                }
                lumaSamples += pixels;
                squared += frameSquared;
                samples += pixels * 3;
                const double mse = frameSquared / static_cast<double>(pixels * 3);
                worst = std::min(worst, mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0);
            }
            const double mse = squared / static_cast<double>(samples);
            const double lumaMse = lumaSquared / static_cast<double>(lumaSamples);
            std::printf("RESULT psnr_db=%.2f worst_db=%.2f luma_db=%.2f frames=%zu width=%d height=%d\n",
                        mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0, worst,
                        lumaMse > 0 ? 10.0 * std::log10(255.0 * 255.0 / lumaMse) : 99.0, pictures.size(), refWidth,
                        refHeight);
        }
    }
    controller.willTerminate();
    services::reset();
    ge::host::Window::close();
    return status;
}

// Runs this program as a child in the mode; its figures, or empty when it failed.
std::map<std::string, double> child(const char* self, const std::string& mode, int frames, int width, int height) {
    std::string home = (std::filesystem::temp_directory_path() / "velloria-bench-XXXXXX").string();
    std::map<std::string, double> figures;
    if (!mkdtemp(home.data())) return figures;
    std::ostringstream command;
    command << "HOME='" << home << "' XDG_DATA_HOME='" << home << "/data' XDG_CONFIG_HOME='" << home
            << "/config' XDG_CACHE_HOME='" << home << "/cache' '" << self << "' --child " << mode << " --frames "
            << frames << " --screen " << width << "x" << height << " 2>/dev/null";
    if (FILE* out = popen(command.str().c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, out)) {
            if (std::strncmp(line, "RESULT ", 7) != 0) continue;
            std::istringstream fields(line + 7);
            std::string field;
            while (fields >> field) {
                const size_t eq = field.find('=');
                if (eq != std::string::npos) figures[field.substr(0, eq)] = std::atof(field.c_str() + eq + 1);
            }
        }
        if (pclose(out) != 0) figures.clear();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return figures;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    int rounds = 3;
    int width = 640, height = 1136;
    std::string childMode;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--child") && i + 1 < argc) {
            childMode = argv[++i];
        } else if (!std::strcmp(argv[i], "--screen") && i + 1 < argc &&
                   std::sscanf(argv[++i], "%dx%d", &width, &height) == 2) {
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--rounds R] [--screen WxH]\n", argv[0]);
            return 2;
        }
    }
    if (frames < 1 || rounds < 1 || width < 1 || height <= 480) {
        std::fprintf(stderr, "frames and rounds must be positive and the screen taller than 480 pixels\n");
        return 2;
    }
    if (!childMode.empty()) {
        setenv("GE_RESOURCE_DIR", VELLORIA_RESOURCES, 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        return runChild(childMode, frames, width, height);
    }

    // The children share one GStreamer registry (built by the first), as a player's launches do.
    std::string registry = (std::filesystem::temp_directory_path() / "velloria-bench-gst-XXXXXX").string();
    if (!mkdtemp(registry.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("GST_REGISTRY_1_0", (registry + "/registry.bin").c_str(), 1);
    struct RemoveRegistry {
        std::string dir;
        ~RemoveRegistry() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } removeRegistry{registry};

    std::vector<double> cpuOn, cpuOff, wallOn, wallOff, privOn, privOff, rssOn, rssOff, pssOn, pssOff, kept, psnr,
        worst, luma, videoconvert, childCpuOn, childCpuOff, childPrivOn, childPrivOff;
    // Per child mode: its runs, those whose runners were lost or reached the goal
    // before the measured frames ended, and the schedule's taps done (pressed and released).
    struct Play {
        int runs = 0, ended = 0;
        std::vector<double> taps;
    };
    std::map<std::string, Play> plays;
    auto played = [&plays](const std::string& mode, std::map<std::string, double>& f) {
        Play& p = plays[mode];
        ++p.runs;
        if (f["playing"] == 0) ++p.ended;
        p.taps.push_back(f["taps_done"]);
    };
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first, so neither always meets a warmer machine.
        const char* order[2] = {round % 2 ? "on" : "off", round % 2 ? "off" : "on"};
        for (const char* mode : order) {
            std::map<std::string, double> f = child(argv[0], mode, frames, width, height);
            if (f.empty()) {
                std::fprintf(stderr, "the %s child failed\n", mode);
                return 1;
            }
            const bool on = !std::strcmp(mode, "on");
            (on ? cpuOn : cpuOff).push_back(f["cpu_ms"]);
            (on ? wallOn : wallOff).push_back(f["wall_ms"]);
            (on ? privOn : privOff).push_back(f["private_mb"]);
            (on ? rssOn : rssOff).push_back(f["rss_mb"]);
            (on ? pssOn : pssOff).push_back(f["pss_mb"]);
            (on ? childCpuOn : childCpuOff).push_back(f["children_cpu_ms"]);
            (on ? childPrivOn : childPrivOff).push_back(f["children_private_mb"]);
            played(mode, f);
        }
        std::map<std::string, double> paced = child(argv[0], "paced", frames, width, height);
        if (paced.empty() || paced["offered"] <= 0) {
            std::fprintf(stderr, "the paced child failed\n");
            return 1;
        }
        kept.push_back(100.0 * paced["recorded"] / paced["offered"]);
        played("paced", paced);
        std::map<std::string, double> quality = child(argv[0], "psnr", std::min(frames, 120), width, height);
        if (quality.empty()) {
            std::fprintf(stderr, "the PSNR child failed\n");
            return 1;
        }
        psnr.push_back(quality["psnr_db"]);
        videoconvert.push_back(quality["videoconvert_db"]);
        luma.push_back(quality["luma_db"]);
        worst.push_back(quality["worst_db"]);
        played("psnr", quality);
    }

    const double cpuRatio = median(cpuOn) / std::max(1e-9, median(cpuOff));
    const double privateAdded = median(privOn) - median(privOff);
    const bool cpuMet = cpuRatio <= 1.10, memoryMet = privateAdded <= 15.0, keptMet = median(kept) >= 99.0,
               psnrMet = median(psnr) >= 35.0;
    ge::host::TapScript schedule;
    std::string error;
    ge::host::readTapScript(std::string(VELLORIA_TAPS) + "/stage01-start.taps", schedule, error);
    std::printf("stage 1 played at %d x %d after the countdown: %d rounds of %d frames, medians\n", width, height,
                rounds, frames);
    std::printf("  with its kept schedule (tools/stagegen/taps/stage01-start.taps, %zu taps), so that the runners jump\n",
                schedule.taps.size());
    std::printf("  recording encoded at 1/%d size (VP8, real-time)\n", ge::host::VideoRecorder::kGameScaleDown);
    std::printf("  measured during play, after GStreamer's start has ended (its plugin registry built once, by the\n"
                "  first recorder-on child, and shared by the others; engine_benchmarks measures the launch)\n");
    std::printf("%-52s %10s %10s %10s  %s\n", "figure", "on", "off(peer)", "result", "target");
    std::printf("%-52s %10.3f %10.3f %9.2fx  <= 1.10x %s\n", "frame CPU (ms, all threads), recorder on vs off",
                median(cpuOn), median(cpuOff), cpuRatio, cpuMet ? "met" : "MISSED");
    std::printf("%-52s %10.3f %10.3f %9.2fx  (wall time, for reference)\n", "frame time (ms, unpaced)",
                median(wallOn), median(wallOff), median(wallOn) / std::max(1e-9, median(wallOff)));
    std::printf("%-52s %10.1f %10.1f %8.1fMB  <= 15 MB %s\n", "private memory at peak (MB), recorder adds",
                median(privOn), median(privOff), privateAdded, memoryMet ? "met" : "MISSED");
    std::printf("%-52s %10.1f %10.1f\n", "resident memory at peak (MB)", median(rssOn), median(rssOff));
    std::printf("%-52s %10.1f %10.1f\n", "proportional memory at peak (MB)", median(pssOn), median(pssOff));
    std::printf("%-52s %10.3f %10.3f  (counted in the frame CPU above)\n", "  of it child processes, CPU (ms per frame)",
                median(childCpuOn), median(childCpuOff));
    std::printf("%-52s %10.1f %10.1f  (counted in the private memory above)\n", "  of it child processes, private (MB)",
                median(childPrivOn), median(childPrivOff));
    std::printf("%-52s %10s %10s %8.1f%%  >= 99%% %s (of the frames handed to the recorder (every second drawn "
                "frame))\n",
                "frames kept, paced at 60 Hz", "", "", median(kept), keptMet ? "met" : "MISSED");
    std::printf("%-52s %10s %10s %7.1fdB  >= 35 dB %s (worst frame %.1f dB; luma alone %.1f dB)\n",
                "recording as the video view shows it vs the game (PSNR)", "", "", median(psnr),
                psnrMet ? "met" : "MISSED", median(worst), median(luma));
    std::printf("%-52s %10s %10s %7.1fdB  (for reference)\n", "  the same through GStreamer's 8-bit videoconvert", "",
                "", median(videoconvert));
    // A run whose runners were lost or reached the goal before its measured frames
    // ended measured the result popup too.
    for (const char* mode : {"on", "off", "paced", "psnr"}) {
        const Play& p = plays[mode];
        std::printf("  %-6s child: %.0f taps of the schedule done%s\n", mode, median(p.taps),
                    p.ended == 0 ? "; play lasted through the measured frames"
                                 : ("; PLAY ENDED EARLY in " + std::to_string(p.ended) + " of " +
                                    std::to_string(p.runs) + " run(s)")
                                       .c_str());
    }
    if (!(cpuMet && memoryMet && keptMet && psnrMet)) {
        std::fprintf(stderr, "recording_frame_benchmark: a target was missed\n");
        return 1;
    }
    return 0;
}
