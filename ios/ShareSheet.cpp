/*
 * Builds each network's share address, opens it in the browser, and takes, scales and saves the
 * score's screenshot. choose() sends the action text through addressFor() to openUrl.
 * takeScreenshot() reads the view's shown pixels and, when their size differs from the view's size
 * in points, resizes them with scalePicture(). saveScreenshot() then writes the result as a PNG
 * under a name not yet used.
 */
#include "ShareSheet.h"

#include "PlatformBridge.h"
#include "app/Director.h"
#include "foundation/Log.h"
#include "network/HttpRequest.h"
#include "platform/GLView.h"
#include "platform/host/Folders.h"
#include "platform/host/PngFile.h"
#include "platform/ios/GEEAGLView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace share {

namespace {

// The post is written and sent in the browser; "Done!!" once the browser has it
// (the answer comes later, and a foreground browser gives it when it is closed).
void compose(const std::string& address) {
    ge::log("OK button tapped.");
    // The callback logs "Done!!" only when the browser took the address; a refusal is left to
    // openUrl.
    openUrl(address, [](bool opened) {
        if (opened) ge::log("Done!!");
    });
}

}  // namespace

// Matching is exact and case-sensitive, so "Twitter" or "facebook" get an empty address. Each
// query value is percent-encoded before it is joined into the URL.
std::string addressFor(const std::string& action) {
    if (action == "twitter") {
        return std::string("https://twitter.com/intent/tweet?text=") + ge::network::percentEncode(kPostText) +
               "&url=" + ge::network::percentEncode(kGamePageUrl);
    }
    if (action == "Facebook") {
        return std::string("https://www.facebook.com/sharer/sharer.php?u=") + ge::network::percentEncode(kGamePageUrl) +
               "&quote=" + ge::network::percentEncode(kPostText);
    }
    if (action == "LINE") return kLineStoreUrl;
    return "";
}

void choose(const std::string& action) {
    if (action == "Cancel") {
        ge::log("Cancel button tapped.");
    } else if (action == "twitter" || action == "Facebook") {
        // Any action other than these four strings does nothing and logs nothing.
        compose(addressFor(action));
    } else if (action == "LINE") {
        // LINE's app scheme cannot be opened here: its store page instead.
        ge::log("OK button tapped.");
        openUrl(addressFor(action));
    }
}

std::vector<uint8_t> scalePicture(const std::vector<uint8_t>& rgba, int width, int height, int newWidth,
                                  int newHeight) {
    // The output is allocated before the checks, so a source shorter than width*height*4 bytes
    // gives back zeroed bytes of the new size.
    std::vector<uint8_t> out(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight) * 4);
    if (width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        return out;
    }
    for (int y = 0; y < newHeight; ++y) {
        // Rows y0 up to y1 are the source rows under new row y. For example, height 10 scaled to 4
        // gives y=1 rows 2 to 4. Going from height 2 to 4, y=1 gets y0=0 and y1=max(1,1)=1, so the
        // max keeps at least one row when enlarging.
        const int y0 = static_cast<int>(static_cast<int64_t>(y) * height / newHeight);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * height / newHeight));
        for (int x = 0; x < newWidth; ++x) {
            const int x0 = static_cast<int>(static_cast<int64_t>(x) * width / newWidth);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * width / newWidth));
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* p = &rgba[(static_cast<size_t>(sy) * width + x0) * 4];
                for (int sx = x0; sx < x1; ++sx, p += 4) {
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            }
            // The max above makes count at least 1, so the division below never divides by zero.
            const uint32_t count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            uint8_t* q = &out[(static_cast<size_t>(y) * newWidth + x) * 4];
            // Adding count/2 rounds to the nearest value: a sum of 5 over 2 pixels gives 3, not 2.
            for (int c = 0; c < 4; ++c) q[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

bool takeScreenshot(std::vector<uint8_t>& rgba, int& width, int& height) {
    ge::Director* director = ge::Director::getInstanceIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    GEEAGLView* view = glview ? glview->getEAGLView() : nullptr;
    std::vector<uint8_t> shown;
    int shownWidth = 0, shownHeight = 0;
    if (!view || !view->readShownPixels(shown, shownWidth, shownHeight)) return false;
    // The view's size in points, at one pixel per point.
    width = std::max(1, static_cast<int>(view->bounds().size.width));
    height = std::max(1, static_cast<int>(view->bounds().size.height));
    // When the sizes already match, the pixels are moved, not copied.
    rgba = width == shownWidth && height == shownHeight
               ? std::move(shown)
               : scalePicture(shown, shownWidth, shownHeight, width, height);
    return true;
}

std::string saveScreenshot(const std::vector<uint8_t>& rgba, int width, int height) {
    const std::string folder = ge::host::Folders::userPicturesDirectory() + "/velloria";
    std::error_code error;
    // The error_code overload reports failures instead of throwing, and an existing folder is not
    // an error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        ge::log("share: cannot make %s: %s", folder.c_str(), error.message().c_str());
        return "";
    }
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = folder + "/velloria-score-" + stamp;
    std::string path = base + ".png";
    // Suffixes -2, -3 and so on are tried until a name is free. An error from exists() counts as
    // not existing and ends the loop.
    for (int n = 2; std::filesystem::exists(path, error); ++n) path = base + "-" + std::to_string(n) + ".png";
    // A failed write returns empty without logging here.
    if (!ge::host::writePngFile(path, rgba.data(), width, height)) return "";
    return path;
}

}  // namespace share
