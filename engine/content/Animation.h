#pragma once

#include "foundation/Ref.h"
#include "foundation/Vector.h"

namespace ge {

class AnimationFrame;
class SpriteFrame;

// A list of frames, each shown for a number of delay units, with one time length per
// unit, played a number of times by the animate action.
class Animation : public Ref, public Clonable {
  public:
    // Every sprite frame becomes a frame of one delay unit without user info.
    static Animation* createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit = 0,
                                             unsigned int loops = 1);
    // Shares (retains) the given frames.
    static Animation* create(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops = 1);

    bool initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit, unsigned int loops);
    bool initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops);

    // The same frame objects, delay per unit, loops and restore flag.
    Animation* clone() const override;

    // One pass, in seconds: total delay units times delay per unit.
    float getDuration() const { return _totalDelayUnits * _delayPerUnit; }

    const Vector<AnimationFrame*>& getFrames() const { return _frames; }
    float getTotalDelayUnits() const { return _totalDelayUnits; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    void setDelayPerUnit(float delayPerUnit) { _delayPerUnit = delayPerUnit; }
    unsigned int getLoops() const { return _loops; }
    void setLoops(unsigned int loops) { _loops = loops; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }
    void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }

  protected:
    Animation() = default;

    float _totalDelayUnits = 0;
    float _delayPerUnit = 0;
    Vector<AnimationFrame*> _frames;
    bool _restoreOriginalFrame = false;
    unsigned int _loops = 0;
};

}  // namespace ge
