#pragma once

#include "ModalLayer.h"
#include "content/Label.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "game/ScreenFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace game::test {

// A node on the scene, behind what the tests put there later, whose touch
// listener counts the touches that reach it.
inline void addScreenBehind(ge::Scene* scene, int& touches) {
    ge::Node* screen = ge::Node::create();
    scene->addChild(screen);
    auto* listener = ge::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&touches](ge::Touch*, ge::Event*) {
        ++touches;
        return true;
    };
    screen->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, screen);
}

// The game's popups drawn on the device screen (320 x 568 points) over the game's
// sheets, on a black screen; touches in design points.
class PopupDrawingTest : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        addScreenBehind(scene, touchesBehind);
        drawFrame();
    }

    // The popup's frame in design points.
    static ge::Rect frameOf(ModalLayer* popup) {
        ge::Node* frame = popup->getChildren().at(0);
        const ge::Vec2 origin = frame->convertToWorldSpace(ge::Vec2::ZERO);
        return ge::Rect(origin.x, origin.y, frame->getContentSize().width, frame->getContentSize().height);
    }
    // The popup's frame, which stands whole in the 320 x 568 screen, in its middle.
    static ge::Rect frameInTheMiddle(ModalLayer* popup) {
        const ge::Rect frame = frameOf(popup);
        EXPECT_GE(frame.getMinY(), 0);
        EXPECT_LE(frame.getMaxY(), 568);
        EXPECT_NEAR(frame.getMinY() + frame.size.height / 2, 284, 1);
        return frame;
    }
    // The labels on a popup's frame, in order.
    static std::vector<ge::Label*> labelsOf(ModalLayer* popup) {
        std::vector<ge::Label*> labels;
        for (ge::Node* child : popup->getChildren().at(0)->getChildren()) {
            if (auto* label = dynamic_cast<ge::Label*>(child)) labels.push_back(label);
        }
        return labels;
    }
    // White pixels (the popups' text) in a rectangle of design points.
    int inkIn(const ge::Rect& area) const {
        int ink = 0;
        for (int row = static_cast<int>(area.getMinY() * 2); row < static_cast<int>(area.getMaxY() * 2); ++row) {
            for (int column = static_cast<int>(area.getMinX() * 2); column < static_cast<int>(area.getMaxX() * 2);
                 ++column) {
                const ge::test::Rgb c = pixel(column, row);
                ink += c.r > 200 && c.g > 200 && c.b > 200 ? 1 : 0;
            }
        }
        return ink;
    }
    // The text of a popup, from the frame's top down to bottom, keeps its margin
    // from the frame's sides: no text pixel there, and text in between.
    void expectTextKeepsItsMargin(ModalLayer* popup, float bottom) const {
        const ge::Rect frame = frameOf(popup);
        // The frame's own border is a few points wide.
        const float border = 4;
        const float inside = ModalLayer::kTextMargin - border - 1;
        const float height = frame.getMaxY() - border - bottom;
        EXPECT_EQ(inkIn(ge::Rect(frame.getMinX() + border, bottom, inside, height)), 0) << "left margin";
        EXPECT_EQ(inkIn(ge::Rect(frame.getMaxX() - border - inside, bottom, inside, height)), 0) << "right margin";
        EXPECT_GT(inkIn(ge::Rect(frame.getMinX() + ModalLayer::kTextMargin, bottom,
                                 frame.size.width - 2 * ModalLayer::kTextMargin, height)),
                  100)
            << "no text";
    }

    int touchesBehind = 0;
};

}  // namespace game::test
