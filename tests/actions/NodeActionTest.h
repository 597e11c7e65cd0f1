#pragma once

#include "actions/ActionTestSupport.h"
#include "scenegraph/ActionManager.h"
#include "scenegraph/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge::test {

// A node that notes which rotation setters were called.
class SetterNode : public Node {
  public:
    static SetterNode* create() {
        auto* node = new SetterNode();
        node->init();
        node->autorelease();
        return node;
    }
    void setRotation(float rotation) override {
        calls.push_back("rotation");
        Node::setRotation(rotation);
    }
    void setRotationSkewX(float rotation) override {
        calls.push_back("skewX");
        Node::setRotationSkewX(rotation);
    }
    void setRotationSkewY(float rotation) override {
        calls.push_back("skewY");
        Node::setRotationSkewY(rotation);
    }
    std::vector<std::string> calls;
};

// Runs actions on nodes through a manager of its own, stepped by hand.
class NodeActionTest : public PooledTest {
  protected:
    void SetUp() override { manager = new ActionManager(); }
    void TearDown() override {
        for (Node* node : kept) node->release();
        manager->release();
        PooledTest::TearDown();
    }
    void run(Action* action, Node* target) { manager->addAction(action, target, false); }
    // A node that outlives pool clears within the test.
    Node* makeNode() {
        Node* node = Node::create();
        node->retain();
        kept.push_back(node);
        return node;
    }

    ActionManager* manager = nullptr;
    std::vector<Node*> kept;
};

}  // namespace ge::test
