#pragma once

#include "foundation/Vec2.h"
#include "scenegraph/LayerColor.h"

namespace ge {
class Scene;
class Sprite;
}  // namespace ge

// The hub between the stages: one page per stage (1 to 10) with the stage's
// background, the chosen characters, the wallet and a play or an unlock button.
// Pages turn with the arrows or a horizontal swipe; from here the player starts a
// stage, opens a locked one for coins and reaches the other screens.
class StageSelectScene : public ge::LayerColor {
  public:
    // Node tags, the background's children and the layer's own.
    enum Tag {
        kTagUpperChara = 0,
        kTagLowerChara = 1,
        kTagBackground = 2,
        kTagTitleBar = 3,
        kTagStageLabel = 4,
        kTagPlayMenu = 5,
        kTagUnlockMenu = 6,
        kTagCoinCount = 7,
        kTagTimesSign = 8,
        kTagBonusPopup = 9,
        kTagUnlockPopup = 10,
        kTagHowToIcon = 11,
        kTagInfoIcon = 12,
    };
    enum SwipeDirection { kSwipeNone = 0, kSwipeRight = 1, kSwipeLeft = 2 };

    static constexpr int kStageCount = 10;
    static constexpr int kStagePrice = 500;

    static ge::Scene* createScene();
    static StageSelectScene* create();
    ~StageSelectScene() override;

    void update(float delta) override;
    bool init() override;

    virtual const ge::Vec2& getTouchStartPos() const { return touchStartPos; }
    virtual void setTouchStartPos(const ge::Vec2& pos) { touchStartPos = pos; }
    virtual const ge::Vec2& getTouchEndPos() const { return touchEndPos; }
    virtual void setTouchEndPos(const ge::Vec2& pos) { touchEndPos = pos; }

    void updateCoinLabel();
    // Refreshes the page for the current stage.
    void changeStage();
    void showBonusPopup(int stage);
    void showUnLockMessage();
    static int getSwipeDirection(const ge::Vec2& start, const ge::Vec2& end);

    int getStage() const { return stage; }

  protected:
    StageSelectScene() = default;

  private:
    ge::Node* background() const { return getChildByTag(kTagBackground); }
    void colorCoinDisplay();
    void showStageButtons();
    bool isBonusPage() const;
    void previousStage();
    void nextStage();

    void onPlay();
    void onCharaSelect();
    void onSetting();
    void onSupport();
    void onReturn();
    void onUnlockConfirm();
    void onUnlockCancel();

    float extraHeight = 0;
    int stage = 1;
    int upperNo = 1;
    int lowerNo = 1;
    ge::Vec2 touchStartPos;
    ge::Vec2 touchEndPos;
};
