// The peer of the engine's benchmarks: SDL2's own renderer (its OpenGL ES 2
// back end, batching on, linear texture sampling as the engine's sprites use)
// on the same headless 640 x 1136 target, through SDL's
// offscreen video driver and Mesa, as the engine's headless host uses them.
//
//   sdl_peer sprites COUNT FRAMES WARMUP   COUNT moving 32 x 32 sprites, CPU and wall time per frame
//   sdl_peer startup COUNT                 process start to the first frame of COUNT sprites, with
//                                          the eleven sheet images loaded first
//   sdl_peer sheets                        decoding the eleven sheet images with libpng and uploading them
//   sdl_peer run COUNT SECONDS             the sheets, then COUNT sprites for that many seconds of
//                                          frames at 60 a second (for peak memory)
//
// Every present is followed by glFinish, so that the frame is really drawn. The
// allocator runs with the settings the engine's host makes at start-up
// (engine/platform/host/AllocatorSettings.h). Start-up CPU and the peak memory of
// "run" (resident, proportional and private) count any process the peer starts,
// as the engine's side counts them (BenchCommon.h).
// The resource folder comes from BENCH_RESOURCES. One "BENCH ..." line reports.
#include "BenchCommon.h"
#include "platform/host/AllocatorSettings.h"

#include <SDL2/SDL.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" unsigned long benchDrawCalls(void);

namespace {

using GLFinishFn = void (*)();
GLFinishFn gFinish = nullptr;

std::string resources() {
    const char* dir = std::getenv("BENCH_RESOURCES");
    return dir ? dir : "Resources";
}

struct Peer {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

bool open(Peer& peer) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // The engine samples its sprites' textures linearly, so that sprites between
    // pixels come out the same; the peer samples the same way (SDL's default is
    // nearest, which llvmpipe shades in less time and gives other pixels).
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_peer: SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    peer.window = SDL_CreateWindow("peer", 0, 0, bench::kScreenWidth, bench::kScreenHeight,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!peer.window) {
        std::fprintf(stderr, "sdl_peer: SDL_CreateWindow: %s\n", SDL_GetError());
        return false;
    }
    peer.renderer = SDL_CreateRenderer(peer.window, -1, SDL_RENDERER_ACCELERATED);
    if (!peer.renderer) {
        std::fprintf(stderr, "sdl_peer: SDL_CreateRenderer: %s\n", SDL_GetError());
        return false;
    }
    gFinish = reinterpret_cast<GLFinishFn>(SDL_GL_GetProcAddress("glFinish"));
    return gFinish != nullptr;
}

void close(Peer& peer) {
    if (peer.renderer) SDL_DestroyRenderer(peer.renderer);
    if (peer.window) SDL_DestroyWindow(peer.window);
    SDL_Quit();
}

// Reads a PNG file into RGBA bytes with libpng (palettes and transparency
// expanded, an opaque alpha added where the image has none).
bool decodePng(const std::string& path, std::vector<unsigned char>& pixels, int& width, int& height) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels.resize(rowBytes * static_cast<size_t>(height));
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = pixels.data() + rowBytes * static_cast<size_t>(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

SDL_Texture* loadTexture(SDL_Renderer* renderer, const std::string& path) {
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    if (!decodePng(path, pixels, width, height)) {
        std::fprintf(stderr, "sdl_peer: cannot decode %s\n", path.c_str());
        return nullptr;
    }
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (!texture || SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4) != 0) {
        std::fprintf(stderr, "sdl_peer: cannot upload %s: %s\n", path.c_str(), SDL_GetError());
        if (texture) SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

// The sheet images as textures; false when one fails.
bool loadSheets(SDL_Renderer* renderer, std::vector<SDL_Texture*>& sheets) {
    for (const char* image : bench::kSheetImages) {
        SDL_Texture* texture = loadTexture(renderer, resources() + "/HD/" + image);
        if (!texture) return false;
        sheets.push_back(texture);
    }
    return true;
}

void drawFrame(SDL_Renderer* renderer, SDL_Texture* sprite, int count, int frame) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const float half = bench::kSpriteSize / 2.0f;
    for (int i = 0; i < count; ++i) {
        float x = 0, y = 0;
        bench::spriteAt(i, frame, &x, &y);
        // SDL's rows run from the top.
        SDL_FRect rect{x - half, static_cast<float>(bench::kScreenHeight) - y - half,
                       static_cast<float>(bench::kSpriteSize), static_cast<float>(bench::kSpriteSize)};
        SDL_RenderCopyF(renderer, sprite, nullptr, &rect);
    }
    SDL_RenderPresent(renderer);
    gFinish();
}

SDL_Texture* spriteTexture(SDL_Renderer* renderer) {
    SDL_Texture* texture = loadTexture(renderer, resources() + "/" + bench::kSpriteImage);
    if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

int sprites(int count, int frames, int warmup) {
    Peer peer;
    if (!open(peer)) return 1;
    SDL_Texture* sprite = spriteTexture(peer.renderer);
    if (!sprite) return 1;
    for (int f = 0; f < warmup; ++f) drawFrame(peer.renderer, sprite, count, f);
    const unsigned long draws = benchDrawCalls();
    const double cpu = bench::processTreeCpu(), wall = bench::wall();
    for (int f = 0; f < frames; ++f) drawFrame(peer.renderer, sprite, count, warmup + f);
    const double cpuPerFrame = (bench::processTreeCpu() - cpu) / frames;
    const double wallPerFrame = (bench::wall() - wall) / frames;
    const double drawsPerFrame = static_cast<double>(benchDrawCalls() - draws) / frames;
    std::printf("BENCH cpu_ms=%.4f wall_ms=%.4f draws=%.2f\n", cpuPerFrame * 1e3, wallPerFrame * 1e3, drawsPerFrame);
    SDL_DestroyTexture(sprite);
    close(peer);
    return 0;
}

int startup(int count) {
    Peer peer;
    if (!open(peer)) return 1;
    std::vector<SDL_Texture*> sheets;
    if (!loadSheets(peer.renderer, sheets)) return 1;
    SDL_Texture* sprite = spriteTexture(peer.renderer);
    if (!sprite) return 1;
    drawFrame(peer.renderer, sprite, count, 0);
    // Read as the engine's side reads it, with the processes started counted: to
    // the first frame, then to the end of the launch's work beside it (the peer
    // has none: it ends with the first frame unless a child process still runs).
    const double cpu = bench::cpuSinceStart(), wall = bench::wallSinceSpawn();
    const bench::ChildrenCpu children = bench::childrenCpu();
    for (int wait = 0; wait < 1500 && bench::childrenCpu().running > 0; ++wait) SDL_Delay(20);
    const double launchCpu = bench::cpuSinceStart();
    const bench::ChildrenCpu launchChildren = bench::childrenCpu();
    std::printf("BENCH cpu_ms=%.3f wall_ms=%.3f children_cpu_ms=%.3f children_running=%d launch_cpu_ms=%.3f "
                "launch_children_cpu_ms=%.3f\n",
                (cpu + children.seconds) * 1e3, wall * 1e3, children.seconds * 1e3, children.running,
                (launchCpu + launchChildren.seconds) * 1e3, launchChildren.seconds * 1e3);
    std::fflush(stdout);
    close(peer);
    return 0;
}

int sheets() {
    Peer peer;
    if (!open(peer)) return 1;
    gFinish();
    std::vector<SDL_Texture*> textures;
    const double cpu = bench::processCpu(), wall = bench::wall();
    if (!loadSheets(peer.renderer, textures)) return 1;
    gFinish();
    std::printf("BENCH cpu_ms=%.3f wall_ms=%.3f\n", (bench::processCpu() - cpu) * 1e3, (bench::wall() - wall) * 1e3);
    for (SDL_Texture* texture : textures) SDL_DestroyTexture(texture);
    close(peer);
    return 0;
}

// The memory sampled as the engine's title run samples it: every 20 ms from before
// the start, the processes started counted.
int run(int count, int seconds) {
    bench::MemorySampler sampler;
    Peer peer;
    if (!open(peer)) return 1;
    std::vector<SDL_Texture*> sheets;
    if (!loadSheets(peer.renderer, sheets)) return 1;
    SDL_Texture* sprite = spriteTexture(peer.renderer);
    if (!sprite) return 1;
    const int frames = seconds * 60;
    for (int f = 0; f < frames; ++f) drawFrame(peer.renderer, sprite, count, f);
    const bench::PeakMemory memory = sampler.stop();
    std::printf("BENCH frames=%d%s\n", frames, memory.figures().c_str());
    close(peer);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ge::host::settleAllocator();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sprites") {
        return sprites(bench::intArg(argc > 2 ? argv[2] : nullptr, 1000),
                       bench::intArg(argc > 3 ? argv[3] : nullptr, 120), bench::intArg(argc > 4 ? argv[4] : nullptr, 20));
    }
    if (mode == "startup") return startup(bench::intArg(argc > 2 ? argv[2] : nullptr, 1000));
    if (mode == "sheets") return sheets();
    if (mode == "run") {
        return run(bench::intArg(argc > 2 ? argv[2] : nullptr, 1000), bench::intArg(argc > 3 ? argv[3] : nullptr, 10));
    }
    std::fprintf(stderr,
                 "usage: sdl_peer sprites COUNT FRAMES WARMUP | startup COUNT | sheets | run COUNT SECONDS\n");
    return 2;
}
