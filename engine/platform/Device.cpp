/*
 * Connects the engine's device calls to platform services: accelerometer settings go to the shared
 * accelerometer dispatcher, and text goes through host::TextDrawer. getTextureDataForText converts
 * the definition's 0..255 colours to 0..1 floats and resolves the font name. It then measures the
 * text and sizes a canvas from the measurement, the constraint dimensions and the stroke padding.
 * Finally it draws into a zeroed buffer that the returned Data holds. Every failure returns an
 * empty Data before the out arguments are written.
 */
#include "platform/Device.h"

#include "foundation/Log.h"
#include "platform/host/TextDrawer.h"
#include "platform/ios/GEAccelerometerDispatcher.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ge {

namespace {

// Bitmap sides are handed on as 16-bit numbers.
constexpr int kMaxBitmapSide = 32767;

// "fonts/Marker Felt.ttf" names the font "Marker Felt".
std::string bareFontName(const std::string& name) {
    // Keeps what follows the last slash, then drops the last extension. A leading dot is not
    // treated as an extension, so ".hidden" stays whole.
    std::string bare = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    size_t dot = bare.rfind('.');
    if (dot != std::string::npos && dot > 0) bare.erase(dot);
    return bare;
}

// Negative, zero and NaN dimensions all become 0, which the code below treats as no constraint on
// that side.
unsigned toUnsigned(float value) {
    return value > 0 ? static_cast<unsigned>(value) : 0u;
}

}  // namespace

void Device::setAccelerometerEnabled(bool enabled) {
    GEAccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerEnabled(enabled);
}

void Device::setAccelerometerInterval(float interval) {
    GEAccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerInterval(interval);
}

Data Device::getTextureDataForText(const char* text, const FontDefinition& textDefinition, int align, int& width,
                                   int& height, bool& hasPremultipliedAlpha) {
    Data result;
    if (!text) return result;

    const float fillRed = textDefinition._fontFillColor.r / 255.0f;
    const float fillGreen = textDefinition._fontFillColor.g / 255.0f;
    const float fillBlue = textDefinition._fontFillColor.b / 255.0f;
    const float fillAlpha = textDefinition._fontAlpha / 255.0f;
    const float strokeRed = textDefinition._strokeColor.r / 255.0f;
    const float strokeGreen = textDefinition._strokeColor.g / 255.0f;
    const float strokeBlue = textDefinition._strokeColor.b / 255.0f;
    const float strokeAlpha = textDefinition._strokeAlpha / 255.0f;
    const unsigned constraintWidth = toUnsigned(textDefinition._dimensions.width);
    const unsigned constraintHeight = toUnsigned(textDefinition._dimensions.height);

    host::TextDrawer::Font font;
    font.name = bareFontName(textDefinition._fontName);
    font.size = static_cast<float>(textDefinition._fontSize);
    if (font.size <= 0) {
        log("Device: text: font size %d draws nothing", textDefinition._fontSize);
        return result;
    }
    // A name no installed font has falls back to the system font of the same size.
    if (!host::TextDrawer::hasFont(font.name)) font.name.clear();

    float measuredWidth = 0, measuredHeight = 0;
    if (!host::TextDrawer::measure(text, font, constraintWidth ? static_cast<float>(constraintWidth) : 0.0f,
                                   constraintHeight ? static_cast<float>(constraintHeight) : 0.0f, measuredWidth,
                                   measuredHeight)) {
        return result;
    }
    // Rounded up so that a fractional size such as 120.3 still gets a whole 121-pixel extent.
    const float textWidth = std::ceil(measuredWidth);
    const float textHeight = std::ceil(measuredHeight);

    const int horizontal = align & 0x0f;
    const int vertical = (align >> 4) & 0x0f;
    int start = 0;
    // This is the vertical offset of the text inside a taller constraint box: 0 for top (1), half
    // the spare room for centre (3), and all of it otherwise (bottom). A constraint of 100 with
    // text 40 high and centre alignment gives start 30.
    if (constraintHeight > textHeight && vertical != 1) {
        float room = constraintHeight - textHeight;
        if (vertical == 3) room /= 2;
        start = static_cast<int>(room);
    }

    // On each side the canvas is the larger of the constraint and the text; a zero constraint
    // takes the text size.
    float canvasWidth = (constraintWidth != 0 && constraintWidth > textWidth) ? constraintWidth : textWidth;
    float canvasHeight = (constraintHeight != 0 && constraintHeight > textHeight) ? constraintHeight : textHeight;
    // The padding is the stroke size rounded up and clamped at zero, added on both sides; a stroke
    // of 2.5 pads 3 pixels each way.
    float pad = textDefinition._strokeEnabled ? std::ceil(textDefinition._strokeSize) : 0.0f;
    if (pad < 0) pad = 0;
    canvasWidth += 2 * pad;
    canvasHeight += 2 * pad;
    const int pixelsWide = static_cast<int>(canvasWidth);
    const int pixelsHigh = static_cast<int>(canvasHeight);
    // Both sides are narrowed to 16-bit values below, so this limit keeps that narrowing lossless
    // and rejects empty canvases.
    if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > kMaxBitmapSide || pixelsHigh > kMaxBitmapSide) {
        log("Device: text: no bitmap of %d x %d pixels", pixelsWide, pixelsHigh);
        return result;
    }

    size_t bytes = static_cast<size_t>(pixelsWide) * pixelsHigh * 4;
    // calloc gives a fully transparent background for the drawer to paint on.
    auto* buffer = static_cast<unsigned char*>(calloc(bytes, 1));
    if (!buffer) {
        log("Device: text: out of memory for %d x %d pixels", pixelsWide, pixelsHigh);
        return result;
    }
    host::TextDrawer::Align alignment = horizontal == 2   ? host::TextDrawer::Align::Right
                                        : horizontal == 3 ? host::TextDrawer::Align::Center
                                                          : host::TextDrawer::Align::Left;
    // The text box sits inside the stroke's padding on every side, so that an
    // outline at the box's edge stays on the bitmap.
    const float boxX = pad;
    const float boxY = pad + start;
    const float boxWidth = canvasWidth - 2 * pad;
    // The height runs from boxY to the bottom padding, so a vertical offset shrinks the box
    // instead of pushing it past the canvas.
    const float boxHeight = canvasHeight - pad - boxY;
    float strokeWidth = textDefinition._strokeEnabled ? textDefinition._strokeSize : 0.0f;
    if (!host::TextDrawer::draw(buffer, pixelsWide, pixelsHigh, text, font, boxX, boxY, boxWidth, boxHeight, alignment,
                                {fillRed, fillGreen, fillBlue, fillAlpha}, strokeWidth,
                                {strokeRed, strokeGreen, strokeBlue, strokeAlpha})) {
        free(buffer);
        log("Device: text: drawing failed");
        return result;
    }
    // The buffer is not freed on this path; from here the returned Data holds it.
    result.fastSet(buffer, static_cast<int64_t>(bytes));
    width = static_cast<int16_t>(pixelsWide);
    height = static_cast<int16_t>(pixelsHigh);
    hasPremultipliedAlpha = true;
    return result;
}

}  // namespace ge
