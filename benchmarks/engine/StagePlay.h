#pragma once

// A stage of the game played as the benchmarks play it, shared by engine_bench and
// the recording benchmark (benchmarks/recording): the game launched headless,
// GStreamer's start (which the launch begins beside itself) waited for, the stage
// entered as stage select enters it, its READY/GO countdown run, then the taps of
// the stage's kept schedule (tools/stagegen/taps/stageNN-start.taps) given through
// the window's touch path, as a player's finger and the game's "--taps" give them,
// so that the runners jump over the spikes as a player's would.

#include "GameScene.h"
#include "ServiceClients.h"
#include "StageLayer.h"
#include "app/Director.h"
#include "platform/UserDefault.h"
#include "platform/host/TapScript.h"
#include "platform/host/VideoRecorder.h"
#include "platform/host/Window.h"
#include "scenegraph/Scene.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

namespace bench {

// Waits until GStreamer's start, which the game's launch runs beside itself for
// the gameplay recorder, has ended (with GE_NO_RECORDING=1 there is none), calling
// whileWaiting now and then. On a first launch GStreamer builds its plugin
// registry then, in a child process. The waiting happens on a thread of its own,
// as the start runs once per process and the first caller's thread runs it.
template <class Callback>
void waitForGStreamerStart(Callback whileWaiting) {
    if (services::VideoRecordingClient::isSwitchedOff()) return;
    std::future<bool> started = std::async(std::launch::async, [] { return ge::host::VideoRecorder::isAvailable(); });
    while (started.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) whileWaiting();
    started.get();
}

inline void waitForGStreamerStart() {
    waitForGStreamerStart([] {});
}

class StagePlay {
  public:
    // Reads stage index's schedule (stageNN-start.taps in folder) and makes the stages
    // built from now on blow the gusts of wind it was fitted under. False, with
    // error, when the file cannot be read.
    bool load(const std::string& folder, int index, std::string& error) {
        char name[64];
        std::snprintf(name, sizeof name, "/stage%02d-start.taps", index);
        if (!ge::host::readTapScript(folder + name, schedule_, error)) return false;
        index_ = index;
        if (schedule_.hasWindSeed) StageLayer::useWindSeedForNewStages(schedule_.windSeed);
        return true;
    }

    // Enters the stage from its start, as stage select starts it (the user data set
    // up already); false when its scene was not made.
    bool enter() {
        ge::UserDefault::getInstance()->setIntegerForKey("stage", index_);
        ge::UserDefault::getInstance()->setIntegerForKey("checkpoint_no", 0);
        ge::UserDefault::getInstance()->flush();
        ge::Scene* scene = GameScene::createScene();
        layer_ = scene ? stageLayerOf(scene) : nullptr;
        if (!layer_) return false;
        ge::Director::getInstance()->replaceScene(scene);
        return true;
    }

    // Draws frames (step draws one) through the READY/GO countdown until play
    // begins, at most 10 s of them, then hands the schedule's taps to the window;
    // false when play did not begin. Frames of the schedule count from the stage's
    // first frame of play, which has run by then: the schedule's frame F is F - 1
    // frames from now.
    template <class Step>
    bool runCountdown(Step step) {
        for (int frame = 0; layer_->getPlayFrames() == 0 && frame < 60 * 10; ++frame) step();
        if (layer_->getPlayFrames() == 0) return false;
        taps_ = schedule_.taps;
        for (ge::host::ScriptedTap& tap : taps_) tap.frame = tap.frame > 0 ? tap.frame - 1 : 0;
        ge::host::Window::instance()->setScriptedTaps(taps_);
        return true;
    }

    // Whether the runners are still on their way: a lost runner or the goal ends
    // play, and the frames after it show the result popup instead.
    bool playing() const { return layer_->getLosses().empty() && !layer_->isGoalReached(); }
    int playFrames() const { return layer_->getPlayFrames(); }
    size_t tapsDone() const { return taps_.size() - ge::host::Window::instance()->scriptedTapsLeft(); }
    size_t tapCount() const { return schedule_.taps.size(); }

  private:
    static StageLayer* stageLayerOf(ge::Scene* scene) {
        for (ge::Node* child : scene->getChildren()) {
            if (auto* game = dynamic_cast<GameScene*>(child)) return game->getStageLayer();
        }
        return nullptr;
    }

    ge::host::TapScript schedule_;
    std::vector<ge::host::ScriptedTap> taps_;
    int index_ = 1;
    StageLayer* layer_ = nullptr;
};

}  // namespace bench
