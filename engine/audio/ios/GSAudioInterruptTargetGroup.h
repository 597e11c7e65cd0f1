#pragma once

#include "foundation/Ref.h"

#include <vector>

namespace ge {

// Anything that can be muted and disabled as a whole: the sound engine, sound
// sources, long audio sources, and groups of them.
class GSAudioInterruptTarget {
  public:
    virtual ~GSAudioInterruptTarget() = default;
    virtual bool mute() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// Passes mute and enabled on to every target it holds; a target added takes the
// group's values first. Targets that are engine objects are retained.
class GSAudioInterruptTargetGroup : public Ref, public GSAudioInterruptTarget {
  public:
    GSAudioInterruptTargetGroup() = default;
    ~GSAudioInterruptTargetGroup() override;
    virtual bool init();

    void addAudioInterruptTarget(GSAudioInterruptTarget* target);
    void removeAudioInterruptTarget(GSAudioInterruptTarget* target);

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

  private:
    std::vector<GSAudioInterruptTarget*> _children;
    bool _mute = false;
    bool enabled_ = true;
};

}  // namespace ge
