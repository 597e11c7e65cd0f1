/*
 * Keeps pictures with unique generation numbers, and links views to the lists that hold them. A
 * SubviewList holds raw view pointers and each view points back to its list; whichever is
 * destroyed first clears the other side. hitTest searches from the top down.
 */
#include "platform/host/HostView.h"

#include "platform/host/Window.h"

#include <algorithm>
#include <atomic>

namespace ge::host {

namespace {

// One count for every image of the process, so that no two pictures ever share a generation.
uint64_t nextGeneration() {
    // Atomic so that generations stay unique across threads. The first is 1, so a never-assigned
    // image's 0 never matches.
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

}  // namespace

void ViewImage::assign(std::vector<uint8_t>&& pixels, int w, int h, bool isPremultiplied) {
    rgba = std::move(pixels);
    width = w;
    height = h;
    premultiplied = isPremultiplied;
    generation = nextGeneration();
}

void ViewImage::clear() {
    rgba.clear();
    width = height = 0;
    generation = nextGeneration();
}

HostView::~HostView() {
    removeFromSuperview();
    if (Window* window = Window::instance()) {
        // Leaves the window without a keyboard responder rather than one pointing at a destroyed
        // view.
        if (window->keyboardResponder() == this) window->setKeyboardResponder(nullptr);
    }
}

void HostView::removeFromSuperview() {
    if (superview_) superview_->remove(this);
}

SubviewList::~SubviewList() {
    for (HostView* view : views_) view->superview_ = nullptr;
}

void SubviewList::add(HostView* view) {
    if (!view) return;
    if (view->superview_ && view->superview_ != this) view->superview_->remove(view);
    // Removing any earlier entry before appending moves an existing view to the top instead of
    // listing it twice.
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    views_.push_back(view);
    view->superview_ = this;
}

void SubviewList::remove(HostView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    view->superview_ = nullptr;
}

bool SubviewList::contains(const HostView* view) const {
    return std::find(views_.begin(), views_.end(), view) != views_.end();
}

HostView* SubviewList::hitTest(float x, float y) const {
    // Walks from the top; frames include their left and top edges but not their right and bottom
    // ones.
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
        HostView* view = *it;
        if (view->isHidden() || !view->isUserInteractionEnabled()) continue;
        const Rect& f = view->frame();
        if (x >= f.origin.x && y >= f.origin.y && x < f.origin.x + f.size.width && y < f.origin.y + f.size.height)
            return view;
    }
    return nullptr;
}

}  // namespace ge::host
