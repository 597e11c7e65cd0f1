#pragma once

#include "events/EventListenerTouchOneByOne.h"
#include "events/Touch.h"
#include "scenegraph/Node.h"

#include <new>
#include <string>
#include <vector>

namespace ge::test {

// A node that writes what happens to it ("enter:a", "exit:a", "draw:a", "began:a" ...)
// into a shared journal, so a test can compare whole sequences.
class RecordingNode : public Node {
  public:
    static RecordingNode* create(const std::string& name, std::vector<std::string>* journal) {
        auto* node = new (std::nothrow) RecordingNode(journal);
        node->init();
        node->setName(name);
        node->autorelease();
        return node;
    }

    void onEnter() override {
        _journal->push_back("enter:" + getName() + (getParent() && getParent()->isRunning() ? "(parent running)" : ""));
        Node::onEnter();
    }
    void onExit() override {
        _journal->push_back("exit:" + getName());
        Node::onExit();
    }
    void onEnterTransitionDidFinish() override {
        _journal->push_back("finish:" + getName());
        Node::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        _journal->push_back("start-exit:" + getName());
        Node::onExitTransitionDidStart();
    }
    void cleanup() override {
        _journal->push_back("cleanup:" + getName());
        Node::cleanup();
    }
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {
        _journal->push_back("draw:" + getName());
        lastDrawTransform = transform;
        lastDrawFlags = flags;
    }
    void update(float delta) override {
        _journal->push_back("update:" + getName());
        Node::update(delta);
    }

    // A single-touch listener bound to this node that claims touches inside its
    // content rectangle and logs every phase it receives.
    EventListenerTouchOneByOne* listenForTouches(bool swallow) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this](Touch* touch, Event*) {
            _journal->push_back("began:" + getName());
            return hitTest(touch);
        };
        listener->onTouchMoved = [this](Touch*, Event*) { _journal->push_back("moved:" + getName()); };
        listener->onTouchEnded = [this](Touch*, Event*) { _journal->push_back("ended:" + getName()); };
        listener->onTouchCancelled = [this](Touch*, Event*) { _journal->push_back("cancelled:" + getName()); };
        return listener;
    }

    // The view point is taken as a world point as it stands, to keep the director's
    // view set-up out of these tests.
    bool hitTest(Touch* touch) const {
        Vec2 p = convertToNodeSpace(touch->getLocationInView());
        return p.x >= 0 && p.y >= 0 && p.x < getContentSize().width && p.y < getContentSize().height;
    }

    Mat4 lastDrawTransform;
    uint32_t lastDrawFlags = 0;

  private:
    explicit RecordingNode(std::vector<std::string>* journal) : _journal(journal) {}
    std::vector<std::string>* _journal;
};

}  // namespace ge::test
