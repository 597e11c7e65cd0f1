#pragma once

#include "foundation/Rect.h"
#include "platform/host/Responder.h"

#include <cstdint>
#include <vector>

namespace ge::host {

class SubviewList;

// A picture a view shows: RGBA pixels, rows from the top. The generation changes
// whenever the pixels do (to a number no other picture had), so that whoever
// uploads them knows when to again.
struct ViewImage {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    // Colour already multiplied by alpha.
    bool premultiplied = true;
    uint64_t generation = 0;

    bool empty() const { return width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4; }
    void assign(std::vector<uint8_t>&& pixels, int w, int h, bool isPremultiplied);
    void clear();
};

// Where a view draws itself: rectangles are in the view's own points (origin top
// left of the view). What falls outside the view's frame is cut off.
class ViewCanvas {
  public:
    virtual ~ViewCanvas() = default;
    virtual void drawImage(const ViewImage& image, const Rect& rect) = 0;
    // Straight (not premultiplied) colour, 0 to 1.
    virtual void fillRect(const Rect& rect, float red, float green, float blue, float alpha) = 0;
};

// A view laid over the platform GL view, as a subview of it: a frame in the GL
// view's points (origin top left), shown unless hidden, drawn above the GL
// surface at every presented frame, and given the touches that begin inside it.
// Keyboard input reaches it while it is the host window's keyboard responder.
// The view does not own its superview; whichever goes first unlinks the two.
class HostView : public Responder {
  public:
    HostView() = default;
    ~HostView() override;
    HostView(const HostView&) = delete;
    HostView& operator=(const HostView&) = delete;

    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame) { frame_ = frame; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool on) { userInteraction_ = on; }

    SubviewList* superview() const { return superview_; }
    void removeFromSuperview();

    // Draws the view's content; the canvas is already placed at the frame.
    virtual void draw(ViewCanvas& canvas) {}
    // Raw key presses while the view is the keyboard responder.
    void keyPressed(const HostKey& key, bool down) override {}

  private:
    friend class SubviewList;
    Rect frame_;
    bool hidden_ = false;
    bool userInteraction_ = true;
    SubviewList* superview_ = nullptr;
};

// The subviews of a platform view, bottom to top. It does not own them.
class SubviewList {
  public:
    SubviewList() = default;
    ~SubviewList();
    SubviewList(const SubviewList&) = delete;
    SubviewList& operator=(const SubviewList&) = delete;

    // Adds the view on top (taking it from another superview first); a view that
    // is already here moves to the top.
    void add(HostView* view);
    void remove(HostView* view);
    bool contains(const HostView* view) const;
    const std::vector<HostView*>& views() const { return views_; }

    // The topmost shown view that takes touches and whose frame holds the point.
    HostView* hitTest(float x, float y) const;

  private:
    std::vector<HostView*> views_;
};

}  // namespace ge::host
