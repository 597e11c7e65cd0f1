#pragma once

#include "foundation/Ref.h"

namespace ge {

// A decoded image. So far only the process-wide PVR flag exists.
class Image : public Ref {
public:
    // Whether PVR version 2 files hold premultiplied alpha.
    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    static bool getPVRImagesHavePremultipliedAlpha();
};

}  // namespace ge
