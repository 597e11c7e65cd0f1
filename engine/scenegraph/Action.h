#pragma once

#include "foundation/Ref.h"

#include <string>

namespace ge {

class Node;

// A timed change of one node. The action manager starts an action on its node, steps
// it once per frame and stops it when it reports done; an action removed earlier is
// released without its stop.
class Action : public Ref, public Clonable {
  public:
    static constexpr int INVALID_TAG = -1;

    ~Action() override = default;

    virtual std::string getDescription() const;
    // A new autoreleased action with the same parameters, not started; null for kinds
    // that cannot be copied.
    Action* clone() const override { return nullptr; }
    // A new autoreleased action doing the opposite, or null where a kind has none.
    virtual Action* reverse() const { return nullptr; }
    virtual bool isDone() const { return true; }
    virtual void startWithTarget(Node* node);
    virtual void stop();
    // dt: the frame's delta time in seconds.
    virtual void step(float dt) {}
    // t: normalised time in [0, 1].
    virtual void update(float t) {}

    Node* getTarget() const { return target; }
    void setTarget(Node* node) { target = node; }
    Node* getOriginalTarget() const { return lastTarget; }
    Node* getLastTarget() const { return lastTarget; }
    int getTag() const { return tag; }
    void setTag(int value) { tag = value; }

  protected:
    Action() = default;

    // Node of the latest start; the manager finds the action's entry through it. Not retained.
    Node* lastTarget = nullptr;
    // Node being changed; null once stopped. Not retained.
    Node* target = nullptr;
    int tag = INVALID_TAG;

  private:
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
};

}  // namespace ge
