#pragma once

#include "TapSchedule.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class StageLayer;

namespace stagedriver {

// How a runner was lost.
struct Loss {
    bool upper = true;
    // "spike", "enemy", "deadly block", "bee" or "water line".
    std::string cause;
    // Where its body was, in metres from the stage's left edge.
    float x = 0;
    float y = 0;
    int frame = 0;
};

// Where the runners were after a frame, in metres.
struct TracePoint {
    float x = 0;
    float upperY = 0;
    float lowerY = 0;
};

// The end of one play of a stage.
struct Outcome {
    bool cleared = false;
    // Frames of play run (the countdown before them is not counted).
    int frames = 0;
    std::vector<Loss> losses;
    // Why the play stopped when it neither cleared nor lost a runner.
    std::string stopped;
    // The upper runner's position and the goal's, in metres.
    float reached = 0;
    float goal = 0;
    uint32_t windSeed = 0;
    // Gusts of wind that began during the play, and the frames they began in.
    int gusts = 0;
    std::vector<int> gustFrames;
    // The taps delivered, as a schedule with the wind seed (a recorded play).
    TapSchedule played;
    // The upper runner's x at each delivered tap, in metres.
    std::vector<float> tapX;
    // The runners after every frame, when asked for.
    std::vector<TracePoint> trace;

    bool lost() const { return !losses.empty(); }
    // One line for people: "cleared in 2231 frames" or where and how it failed.
    std::string describe() const;
};

// What a policy sees before a frame: the frame about to be played and the stage
// as it is on the screen. It answers with how long to hold a touch pressed now
// (0: no touch). A policy is asked only while no touch is held.
class Policy {
  public:
    virtual ~Policy() = default;
    virtual void start(StageLayer* stage) {}
    // Called before every frame, also while a touch is held.
    virtual void watch(int frame, StageLayer* stage) {}
    virtual int touch(int frame, StageLayer* stage) = 0;
};

struct Play {
    int stage = 1;
    int checkpoint = 0;
    TapSchedule schedule;
    // The gusts' seed when the schedule names none.
    uint32_t windSeed = 1;
    // Gives the taps instead of the schedule when set.
    Policy* policy = nullptr;
    int maxFrames = 60 * 150;
    // Whether frames are drawn. The stage's rules never read what is drawn, so
    // leaving the scene out of the picture changes nothing but the time a frame takes.
    bool draw = false;
    bool trace = false;
};

class StageDriver;

// One play of a stage in progress, a frame at a time.
class Run {
  public:
    // Builds the stage's game scene, makes it the running scene and counts down
    // to the first frame of play.
    Run(StageDriver& driver, const Play& play);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool done() const { return done_; }
    // The frame to be played next.
    int frame() const;
    StageLayer* stage() const { return stage_; }
    // The first frame at which a new touch may begin.
    int freeFrom() const;

    // Plays one frame: releases a touch that is due, presses the taps due, lets the
    // director draw the frame and looks at the result. False once the play ended.
    bool step();
    // Plays until the frame is the next one or the play ends.
    void runTo(int frame);
    // Plays to the end.
    void finish();
    // Ends the play here.
    void stop(const std::string& why);
    // Adds a tap to the schedule; false when it begins before freeFrom().
    bool addTap(const Tap& tap);

    const Outcome& outcome() const { return outcome_; }

  private:
    void touch(bool down, const Tap& tap);

    Play play_;
    StageLayer* stage_ = nullptr;
    Outcome outcome_;
    bool done_ = false;
    size_t next_ = 0;
    int releaseAt_ = -1;
    Tap held_;
    bool windBefore_ = false;
    float bestX_ = -1;
    int bestFrame_ = 0;
};

struct DriverOptions {
    // The game's resource folder.
    std::string resources;
    // Folders searched before it, e.g. for maps that are not committed yet.
    std::vector<std::string> mapFolders;
    // Processes a branch may run at once.
    int jobs = 1;
};

// Whether a touch landed the runners again safely: the answer of one trial.
struct Landing {
    bool safe = false;
    std::string why;
};

// A schedule fitted to the engine: every tap moved to the middle of the frames at
// which it works.
struct Fitting {
    bool ok = false;
    std::string failure;
    TapSchedule schedule;
    std::vector<int> windows;
    Outcome outcome;
};

struct FitOptions {
    // Frames each side of a proposed tap that are tried.
    int reach = 8;
    // Fewest frames a tap must have.
    int minWindow = 3;
    // Holds tried when the proposed one has too little room, longest first.
    std::vector<int> holds{60, 24, 10, 4};
    // Where (upper runner's x, metres) each proposed tap was made, when the
    // proposal comes from a model whose runners may drift from the engine's (as
    // under gusts): each tap is then looked for around the frame at which the
    // engine's runner gets there instead of around its proposed frame.
    std::vector<float> anchors;
};

// The game's real stage, run headless: the game scene with its stage layer is
// built as the game builds it, the director draws one frame per refresh of the
// virtual clock, and taps reach the stage through the platform view's touch
// entry, the path of a player's finger. One driver per process.
class StageDriver {
  public:
    // Opens the headless window and GL context, sets the director up as the game
    // does at start-up (design size 320 x 568, content scale 2, "HD" resources,
    // the game's sprite sheets) over empty settings with sound off.
    static std::unique_ptr<StageDriver> open(const DriverOptions& options, std::string& error);
    ~StageDriver();

    Outcome play(const Play& play);

    // The checkpoints of a stage (the markers its map makes).
    int checkpointCount(int stage);

    // Looks the maps up in these folders first, then among the resources.
    void useMapFolders(const std::vector<std::string>& folders);

    // For every tap of the schedule, the number of neighbouring frames (its own
    // included, at most 2 * reach + 1) at which the same touch, with the taps
    // before it as scheduled, still lands the runners unhurt and unhindered and
    // keeps them so until the next tap is due: the room a player has for that tap.
    std::vector<int> tapWindows(const Play& play, int reach);

    // Moves every tap of the play's schedule (a proposal, e.g. from a model of the
    // stage) to the middle of the frames at which it works in the engine, one tap
    // after the other, and plays the result to the end. Fails when a tap has fewer
    // than minWindow frames or the fitted schedule does not clear.
    Fitting fit(const Play& play, const FitOptions& options);

    // Whether processes can be forked from this one to try several continuations
    // of a play (only while it runs a single thread).
    static bool canBranch();
    // Runs each job in a child process forked from this one as it is now, at most
    // `jobs` at once, and returns their answers in order. A child that fails
    // answers "!".
    std::vector<std::string> branch(size_t count, const std::function<std::string(size_t)>& job);

    int countdownFrames() const { return countdownFrames_; }

  private:
    friend class Run;
    StageDriver() = default;
    bool setUp(const DriverOptions& options, std::string& error);
    // The touch `trial`, pressed on the run as it is now (whose last tap came
    // before it), lands the runners unhurt and unhindered and they stay so until
    // the frame `until`.
    static Landing trial(Run& run, const Tap& touch, int until);
    std::vector<Landing> trials(const Play& play, size_t tapsBefore, const std::vector<Tap>& touches,
                                const std::vector<int>& until, Run* at);

    // The director frames from entering a stage's scene to its first frame of play.
    int countdownFrames_ = -1;
    int jobs_ = 1;
    std::string resources_;
    std::vector<std::string> mapFolders_;
};

// The name of a stage's start point: "the start" or "checkpoint N".
std::string startName(int checkpoint);

}  // namespace stagedriver
