#pragma once

#include "scenegraph/LayerColor.h"

namespace ge {
class Scene;
}

class StageLayer;

// The layer that hosts one stage: the stage layer, the heads-up display around it
// (coins, progress meter, stop button), the night stage's moon and clouds and the
// rainy stage's rain, and the pause popup. The stage finds the HUD by tag.
class GameScene : public ge::LayerColor {
  public:
    enum Tag {
        kTagShadows = 1,
        kTagHud = 3,
        kTagPauseModal = 11,
        kTagMoon = 12,
        kTagCloud = 13,
        kHudTagCoinLabel = 2,
        kHudTagMeter = 5,
        kMeterTagBar = 7,
        kMeterTagMarker = 8,
    };

    static ge::Scene* createScene();
    static GameScene* create();
    ~GameScene() override;

    bool init() override;
    void update(float delta) override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;

    virtual StageLayer* getStageLayer() const { return stageLayer; }
    virtual void setStageLayer(StageLayer* layer);

    void showCloud_MoonHide(float dt);
    void checkMoonHide(float dt);
    void updateCoinLabel();

    int getStageIndex() const { return stageIndex; }

    // Pauses the stage as its stop button does (the pause popup, whose Resume goes
    // on), so that an alert shown over the stage never sits over running play.
    // Nothing when the pause popup or the result is already up: play is not
    // running then. A stage still coming in behind a scene change is paused once it
    // has entered. Whether it paused or will pause.
    bool pauseForAlert();

  protected:
    GameScene() = default;

    // The pause popup and a paused director, at once when the stage is on the
    // screen, else once it has entered (see pauseWhenEntered).
    void showPausePopup();
    void openPausePopup();

    int stageIndex = 0;
    StageLayer* stageLayer = nullptr;

  private:
    // The pause popup or the result is up.
    bool playStopped() const;

    // Between the end of the scene change that brought this stage in and the start
    // of the one that takes it away: the player sees it and taps reach it.
    bool entered = false;
    // A pause asked for while the stage was not entered. A paused director stops
    // the scheduler that runs a scene change's fade, and no tap is delivered until
    // the change ends, so pausing then would leave nothing able to resume.
    bool pauseWhenEntered = false;
};
