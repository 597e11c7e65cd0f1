#pragma once

#include "foundation/Vec2.h"
#include "scenegraph/Layer.h"

namespace ge {
class Scene;
}

// The how-to-play pages: seven pictures paged with two arrows or a sideways swipe.
// At the first visit the bottom button marks the pages as seen (setting "isHowTo")
// and starts the chosen stage; later it goes back to the stage select screen.
class HowToScene : public ge::Layer {
  public:
    enum Tag {
        kTagBackground = 0,
        kTagTitle = 2,
        kTagLeftArrow = 3,
        kTagRightArrow = 4,
        kTagPicture = 5,
    };
    enum SwipeDirection { kSwipeNone = 0, kSwipeRight = 1, kSwipeLeft = 2 };
    static constexpr int kPageCount = 7;

    static ge::Scene* createScene();
    static HowToScene* create();
    ~HowToScene() override;

    bool init() override;

    // Shows the picture of the current page and the arrows that lead somewhere.
    void changePage();
    // A swipe is sideways when it is longer than 100 points and less than 30 degrees
    // from the horizontal.
    static int getSwipeDirection(const ge::Vec2& start, const ge::Vec2& end);

    int getPage() const { return page; }

    virtual const ge::Vec2& getTouchStartPos() const { return touchStartPos; }
    virtual void setTouchStartPos(const ge::Vec2& pos) { touchStartPos = pos; }
    virtual const ge::Vec2& getTouchEndPos() const { return touchEndPos; }
    virtual void setTouchEndPos(const ge::Vec2& pos) { touchEndPos = pos; }

  protected:
    HowToScene() = default;

    float extraHeight = 0;
    int page = 1;
    ge::Vec2 touchStartPos;
    ge::Vec2 touchEndPos;
};
