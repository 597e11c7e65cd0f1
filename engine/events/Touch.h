#pragma once

#include "foundation/Ref.h"
#include "foundation/Vec2.h"

namespace ge {

// One finger on the screen, kept by the GL view in one of its slots. Points are in
// view coordinates (design units from the top-left corner, y down).
class Touch : public Ref {
  public:
    Touch();
    ~Touch() override;

    // The GL view's update for a move; the first call also sets the start point.
    void setTouchInfo(int id, float x, float y);

    int getId() const { return _id; }
    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }
    // The current point in GL coordinates (origin bottom left, y up).
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getDelta() const;

  private:
    int _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
};

}  // namespace ge
