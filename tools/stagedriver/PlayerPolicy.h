#pragma once

#include "StageDriver.h"

#include <vector>

namespace stagedriver {

// Taps as a player times them: from what is on the screen, never from the frame
// number. Before each frame in which the runners stand, it looks at the stage
// ahead (the ground, the pits, the spikes and enemies of both halves, the bees
// and where they are heading), at how fast the upper runner has been moving and
// whether snow is blowing, and imagines the jumps it could make: now or a little
// later, held long or short. When running on would end in harm, it waits until
// half the frames in which a jump clears the danger have gone by, and taps then,
// holding the touch as long as the jump with the most room asks.
class PlayerPolicy : public Policy {
  public:
    void start(StageLayer* stage) override;
    void watch(int frame, StageLayer* stage) override;
    int touch(int frame, StageLayer* stage) override;

    // Jumps it imagines at most this many frames ahead.
    static constexpr int kLookAhead = 48;

  private:
    struct Hazard {
        float x, y;  // centre in metres; lower-half hazards mirrored into the upper half
    };
    struct Bee {
        float x, y, vy;
        bool falling;
    };
    struct Runner {
        float x, y, vx, vy;
        bool onGround;
    };
    enum class Fate { Safe, Harmed, Blocked };

    // The runner's next frame as the stage would move it; false when it is harmed
    // or a wall stops it.
    Fate advance(Runner& r, bool touching, bool wind, int frame) const;
    // Runs on without a touch for up to `frames` frames, keeping the runner before
    // each; returns the frame in which harm would come (`frames` when none).
    int runOn(bool windy, int frames, std::vector<Runner>& path) const;
    // A jump pressed before frame `delay` of that run and held `hold` frames, until
    // the runners stand again.
    Fate jump(const std::vector<Runner>& path, int delay, int hold, bool windy) const;
    bool hit(const Runner& r, int frame) const;
    float groundTop(int column) const;  // metres, or a very low value over a pit
    bool windAt(int frame, bool windy) const;

    std::vector<float> tops_;                   // upper ground top per column
    std::vector<std::vector<Hazard>> hazards_;  // per column
    std::vector<Bee> bees_;                     // as seen this frame
    std::vector<std::vector<Bee>> beeTrack_;    // predicted, frame by frame
    float radius_ = 0.42f;
    float sensorHalf_ = 0.55f;
    float sensorBelow_ = 0.8f;
    Runner now_{};
    float lastX_ = -1;
    float speed_ = 7.5f;
    bool windNow_ = false;
    int gustFrames_ = 0;  // frames the snow has been blowing
    int openedAt_ = -1;
    int calm_ = 0;
    int lastFrame_ = -1;
};

}  // namespace stagedriver
