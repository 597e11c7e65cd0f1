/*
 * Lays the game's design resolution onto the platform frame and turns platform touches into engine
 * touches. updateDesignResolutionSize works out _scaleX, _scaleY and the centred pixel
 * _viewPortRect from the two sizes and the policy, then tells the director. Viewport, scissor,
 * visible area and touch positions all convert through those three values, so they are only right
 * after that update has run. Touches are tracked in file-wide slots shared by every view: a begin
 * creates a Touch in a free slot, a move updates it, and an end or cancel frees the slot and
 * releases the Touch after dispatch.
 */
#include "platform/GLView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "events/EventDispatcher.h"
#include "events/EventTouch.h"
#include "events/Touch.h"
#include "foundation/DirectorServices.h"
#include "platform/GL.h"

namespace ge {

// Red 5, green 6, blue 5, no alpha, a 16-bit depth buffer and no stencil; shared by every view.
GLContextAttrs GLView::_glContextAttrs = {5, 6, 5, 0, 16, 0};

GLView::GLView() = default;

GLView::~GLView() = default;

void GLView::pollInputEvents() {
    pollEvents();
}

void GLView::pollEvents() {}

const Size& GLView::getFrameSize() const {
    return _screenSize;
}

// The design size is reset to the frame, but the scales and viewport keep their old values until
// updateDesignResolutionSize runs again.
void GLView::setFrameSize(float width, float height) {
    _screenSize = Size(width, height);
    _designResolutionSize = _screenSize;
}

// Under NO_BORDER the frame seen in design units is smaller than the design area on one axis: with
// a 1136 x 640 frame and a 960 x 640 design the scale is 1136 / 960 = 1.183, so the visible size
// is 960 x 541. Every other policy shows the whole design area, as the FIXED_* policies adjusted
// it.
Size GLView::getVisibleSize() const {
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
    }
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const {
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        // The cut is split evenly between both sides: in the example above y = (640 - 541) / 2 =
        // 49.6.
        return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2,
                    (_designResolutionSize.height - _screenSize.height / _scaleY) / 2);
    }
    return Vec2(0, 0);
}

Rect GLView::getVisibleRect() const {
    Vec2 origin = getVisibleOrigin();
    Size size = getVisibleSize();
    return Rect(origin.x, origin.y, size.width, size.height);
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    // A zero side is ignored and keeps the old size and policy, because the update divides by it.
    if (width == 0.0f || height == 0.0f) return;
    _designResolutionSize = Size(width, height);
    _resolutionPolicy = policy;
    updateDesignResolutionSize();
}

const Size& GLView::getDesignResolutionSize() const {
    return _designResolutionSize;
}

void GLView::updateDesignResolutionSize() {
    // The update waits until both the frame and the design size are positive, so it can run before
    // the platform has reported a frame.
    if (!(_screenSize.width > 0 && _screenSize.height > 0 && _designResolutionSize.width > 0 &&
          _designResolutionSize.height > 0)) {
        return;
    }
    _scaleX = _screenSize.width / _designResolutionSize.width;
    _scaleY = _screenSize.height / _designResolutionSize.height;
    switch (_resolutionPolicy) {
        case ResolutionPolicy::NO_BORDER:
            _scaleX = _scaleY = std::max(_scaleX, _scaleY);
            break;
        case ResolutionPolicy::SHOW_ALL:
            _scaleX = _scaleY = std::min(_scaleX, _scaleY);
            break;
        // Example: frame 1136 x 640 with design 960 x 640 gives a height ratio of 1, so the design
        // width becomes ceil(1136 / 1) = 1136.
        case ResolutionPolicy::FIXED_HEIGHT:
            _scaleX = _scaleY;
            _designResolutionSize.width = std::ceil(_screenSize.width / _scaleX);
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            _scaleY = _scaleX;
            _designResolutionSize.height = std::ceil(_screenSize.height / _scaleY);
            break;
        default:
            break;
    }
    // The viewport is the scaled design area, centred in the frame. Under SHOW_ALL, 960 x 640 on
    // 1136 x 640 gives origin x 88. Under NO_BORDER the origin goes negative on the cut axis.
    float viewPortW = _designResolutionSize.width * _scaleX;
    float viewPortH = _designResolutionSize.height * _scaleY;
    _viewPortRect.setRect((_screenSize.width - viewPortW) / 2, (_screenSize.height - viewPortH) / 2, viewPortW,
                          viewPortH);
    designResolutionChanged();
}

void GLView::setViewPortInPoints(float x, float y, float w, float h) {
    // Design points become pixels by scaling and then offsetting by the viewport origin. The casts
    // truncate toward zero.
    glViewport(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
               static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
               static_cast<GLsizei>(h * _scaleY));
}

void GLView::setScissorInPoints(float x, float y, float w, float h) {
    glScissor(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
              static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
              static_cast<GLsizei>(h * _scaleY));
}

bool GLView::isScissorEnabled() {
    return glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
}

Rect GLView::getScissorRect() const {
    GLfloat box[4];
    // This reads the box that is set in GL now and undoes setScissorInPoints' conversion, so the
    // result is in design units.
    glGetFloatv(GL_SCISSOR_BOX, box);
    return Rect((box[0] - _viewPortRect.origin.x) / _scaleX, (box[1] - _viewPortRect.origin.y) / _scaleY,
                box[2] / _scaleX, box[3] / _scaleY);
}

void GLView::setViewName(const std::string& name) {
    _viewName = name;
}

void GLView::designResolutionChanged() {
    // The update is skipped when no director exists yet, such as at startup.
    if (DirectorServices* director = DirectorServices::getIfExists()) director->designResolutionChanged(_designResolutionSize);
}

// Touch bookkeeping is shared by every GL view: the slots, which of them are in
// use, and which platform touch sits in which slot.
namespace {

// The slots are indexed as in gIndexBitsUsed, where bit i set means slot i is taken; 15 slots fit
// in its 32 bits. gTouchIdReorderMap maps a platform touch id to its slot.
Touch* gTouches[GLView::kMaxTouches] = {};
uint32_t gIndexBitsUsed = 0;
std::map<intptr_t, int> gTouchIdReorderMap;

// Takes the lowest free slot and marks it used; -1 when all are taken.
int getUnUsedIndex() {
    for (int i = 0; i < GLView::kMaxTouches; ++i) {
        if (!(gIndexBitsUsed & (1u << i))) {
            gIndexBitsUsed |= 1u << i;
            return i;
        }
    }
    return -1;
}

void removeUsedIndexBit(int index) {
    if (index >= 0 && index < GLView::kMaxTouches) gIndexBitsUsed &= ~(1u << index);
}

}  // namespace

void GLView::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]) {
    EventTouch event;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        // A platform id that already has a slot is skipped, so a repeated begin creates no second
        // Touch.
        if (gTouchIdReorderMap.count(ids[i])) continue;
        int slot = getUnUsedIndex();
        // All slots taken: this finger is not followed at all.
        if (slot == -1) continue;
        // The slot owns this Touch until handleTouchesOfEndOrCancel releases it.
        Touch* touch = new Touch();
        gTouches[slot] = touch;
        touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX, (ys[i] - _viewPortRect.origin.y) / _scaleY);
        gTouchIdReorderMap[ids[i]] = slot;
        touches.push_back(touch);
    }
    if (touches.empty()) return;
    event.setTouches(touches);
    event.setEventCode(EventTouch::EventCode::BEGAN);
    dispatchTouchEvent(&event);
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]) {
    EventTouch event;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        auto it = gTouchIdReorderMap.find(ids[i]);
        // Ids with no slot, never begun or dropped when the slots were full, are skipped; no event
        // is sent unless some touch matched.
        if (it == gTouchIdReorderMap.end()) continue;
        Touch* touch = gTouches[it->second];
        if (!touch) continue;
        touch->setTouchInfo(it->second, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        touches.push_back(touch);
    }
    if (touches.empty()) return;
    event.setTouches(touches);
    event.setEventCode(EventTouch::EventCode::MOVED);
    dispatchTouchEvent(&event);
}

void GLView::handleTouchesOfEndOrCancel(int eventCode, int num, intptr_t ids[], float xs[], float ys[]) {
    EventTouch event;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        auto it = gTouchIdReorderMap.find(ids[i]);
        if (it == gTouchIdReorderMap.end()) continue;
        // The slot, its bit and the id's map entry are all freed before dispatch. A listener
        // therefore sees the touch's final position, but its slot can already be reused.
        int slot = it->second;
        Touch* touch = gTouches[slot];
        if (touch) {
            touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                                (ys[i] - _viewPortRect.origin.y) / _scaleY);
            touches.push_back(touch);
        }
        gTouches[slot] = nullptr;
        removeUsedIndexBit(slot);
        gTouchIdReorderMap.erase(it);
    }
    if (touches.empty()) return;
    event.setTouches(touches);
    // The caller passes ENDED or CANCELLED as an int, and it is cast straight back here.
    event.setEventCode(static_cast<EventTouch::EventCode>(eventCode));
    dispatchTouchEvent(&event);
    // The slots' ownership ends; a listener that retained a touch keeps it alive.
    for (Touch* touch : touches) touch->release();
}

void GLView::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]) {
    handleTouchesOfEndOrCancel(static_cast<int>(EventTouch::EventCode::ENDED), num, ids, xs, ys);
}

void GLView::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]) {
    handleTouchesOfEndOrCancel(static_cast<int>(EventTouch::EventCode::CANCELLED), num, ids, xs, ys);
}

void GLView::dispatchTouchEvent(EventTouch* event) {
    DirectorServices* director = DirectorServices::getIfExists();
    // With no director or no dispatcher, the event is dropped.
    if (director && director->getEventDispatcher()) director->getEventDispatcher()->dispatchEvent(event);
}

void GLView::setGLContextAttrs(const GLContextAttrs& attrs) {
    _glContextAttrs = attrs;
}

GLContextAttrs GLView::getGLContextAttrs() {
    return _glContextAttrs;
}

}  // namespace ge
