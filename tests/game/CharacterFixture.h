#pragma once

#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "content/SpriteFrameFixture.h"
#include "foundation/Scheduler.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge::test {

// The character numbers the sheets hold.
inline const int kCharacters[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 101, 102, 103, 104, 105};

inline std::string frameName(const char* family, int charaNo, bool upper, int frame) {
    return ge::formatString("%s%02d_%s_%d.png", family, charaNo, upper ? "01" : "02", frame);
}

// Characters in a running scene over the game's sheets; actions and updates are
// advanced by stepping the director's scheduler by hand.
class CharacterFixture : public SpriteFrameFixture {
  protected:
    void SetUp() override {
        SpriteFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        loadGameSheets();
        drawFrame();
    }

    void step(float seconds) { director->getScheduler()->update(seconds); }

    // Which of the named frames the sprite shows ("" for none of them).
    static std::string shown(ge::Sprite* sprite, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (sprite->isFrameDisplayed(ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))) return name;
        }
        return "";
    }

    // The frames shown at the middle of each of the next count quarter seconds.
    std::vector<std::string> playQuarters(ge::Sprite* sprite, const std::vector<std::string>& names, int count) {
        std::vector<std::string> seen;
        step(0);  // the loop's first tick
        step(0.125f);
        for (int i = 0; i < count; ++i) {
            seen.push_back(shown(sprite, names));
            step(0.25f);
        }
        return seen;
    }
};

}  // namespace ge::test
