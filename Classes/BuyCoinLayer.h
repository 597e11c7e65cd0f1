#pragma once

#include "scenegraph/LayerColor.h"

namespace ge {
class Scene;
}

// The coin shop, pushed over the screen that wants coins and popped back by its
// return button. Its one offer is free: a rewarded video whose reward the
// application hands to the wallet. The wallet display follows the wallet twice a
// second.
class BuyCoinLayer : public ge::LayerColor {
  public:
    enum Tag { kTagBackground = 1, kTagCoinCount = 2 };

    // Coins a completed video earns, as the offer shows them.
    static constexpr int kVideoReward = 10;

    static ge::Scene* createScene();
    static BuyCoinLayer* create();
    ~BuyCoinLayer() override;

    void update(float delta) override;
    bool init() override;

    void updateCoinLabel();

  protected:
    BuyCoinLayer() = default;

  private:
    void onWatchMovie();
    void onReturn();
};
