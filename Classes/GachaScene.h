#pragma once

#include "scenegraph/LayerColor.h"

#include <cstdint>
#include <functional>

namespace ge {
class Node;
class Scene;
}  // namespace ge

// The gacha: a capsule machine that sells a random character, on a random side,
// for coins. The machine shakes, a capsule drops and opens, and the character is
// shown with its name for a few seconds; touches wait until the draw is over.
class GachaScene : public ge::LayerColor {
  public:
    static constexpr int kDrawPrice = 100;

    enum {
        kTagBg = 1,
        kTagMachineBase = 2,
        kTagMachineTop = 3,
        kTagCoin = 4,
        kTagDrawMenu = 5,
        kTagBottomMenu = 6,
        kTagDrawModal = 7,
    };

    // Uniform 32-bit numbers for the draws.
    using RandomSource = std::function<uint32_t()>;
    // Replaces the random source (an empty one restores the system's).
    static void setRandomSource(RandomSource source);

    static ge::Scene* createScene();
    static GachaScene* create();
    ~GachaScene() override;

    void update(float delta) override;
    bool init() override;

    void updateCoinLabel();
    // The draw button: takes the coins and plays a draw, or opens the coin shop.
    void draw();

    // One draw: a character (1-10, 101-105) and its side. A first result the player
    // does not own yet is drawn again, the extra characters being rarer the second time.
    static void drawChara(int* charaNo, bool* isUpper);

  protected:
    GachaScene() = default;

  private:
    void dropBall(int charaNo, bool isUpper);
    void openCapsule(ge::Node* ball, int charaNo, bool isUpper);
    void showAward(ge::Node* capsule, int charaNo, bool isUpper);
    void endDraw();
};
