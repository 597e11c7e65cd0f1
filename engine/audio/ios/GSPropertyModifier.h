#pragma once

#include "foundation/Ref.h"

namespace ge {

class GSSoundSource;
class GSSoundEngine;
class GSLongAudioSource;

enum GSInterpolationType { kIT_Linear = 0, kIT_SCurve = 1, kIT_Exponential = 2 };

// Maps a time fraction to a value between a start and an end.
class GSFloatInterpolator {
  public:
    GSFloatInterpolator(int type, float start, float end) : start(start), end(end), interpolationType(type) {}
    float interpolate(float t) const;

    float start;
    float end;
    int interpolationType;
};

// Moves one property of a target from a start to an end value as modify is called
// with a time fraction from 0 to 1; at the end it can stop the target.
class GSPropertyModifier : public Ref {
  public:
    ~GSPropertyModifier() override;
    virtual bool init(Ref* target, int interpolationType, float startValue, float endValue);

    void modify(float t);
    float startValue() const { return _interpolator.start; }
    void setStartValue(float value) { _interpolator.start = value; }
    float endValue() const { return _interpolator.end; }
    void setEndValue(float value) { _interpolator.end = value; }
    int interpolationType() const { return _interpolator.interpolationType; }
    void setInterpolationType(int type) { _interpolator.interpolationType = type; }
    bool stopTargetWhenComplete() const { return _stopTargetWhenComplete; }
    void setStopTargetWhenComplete(bool stop) { _stopTargetWhenComplete = stop; }

  protected:
    GSPropertyModifier() : _interpolator(kIT_Linear, 0, 0) {}
    virtual void setTargetProperty(float value) = 0;
    virtual void stopTarget() = 0;

    Ref* _target = nullptr;
    GSFloatInterpolator _interpolator;
    bool _stopTargetWhenComplete = false;
};

// A sound source's gain; stopping stops the source.
class GSSoundSourceFader : public GSPropertyModifier {
  protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

// A sound source's pan.
class GSSoundSourcePanner : public GSPropertyModifier {
  protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

// A sound source's pitch.
class GSSoundSourcePitchBender : public GSPropertyModifier {
  protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

// The sound engine's master gain; stopping stops every sound.
class GSSoundEngineFader : public GSPropertyModifier {
  protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

// A long audio source's volume; stopping pauses it.
class GSLongAudioSourceFader : public GSPropertyModifier {
  protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

}  // namespace ge
