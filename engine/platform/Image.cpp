/*
 * Holds the process-wide PVR premultiplied-alpha flag, false until set, for the static getter to
 * read.
 */
#include "platform/Image.h"

namespace ge {

namespace {
bool pvrHaveAlphaPremultiplied = false;
}

void Image::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
    pvrHaveAlphaPremultiplied = haveAlphaPremultiplied;
}

bool Image::getPVRImagesHavePremultipliedAlpha() { return pvrHaveAlphaPremultiplied; }

}  // namespace ge
