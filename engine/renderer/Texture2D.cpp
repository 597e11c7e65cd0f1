#include "renderer/Texture2D.h"

namespace ge {

namespace {
Texture2D::PixelFormat defaultAlphaPixelFormat = Texture2D::PixelFormat::DEFAULT;
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) { defaultAlphaPixelFormat = format; }

Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return defaultAlphaPixelFormat; }

}  // namespace ge
