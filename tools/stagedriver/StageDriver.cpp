/*
 * Plays the game's stages without a screen and searches for tap timings that get both runners
 * through. StageDriver sets up a headless window, GL context, director and resources once; each
 * Run then builds a stage scene, draws past the countdown and steps one drawn frame at a time. On
 * each step it presses a tap as a synthetic touch, taken either from a schedule or from a policy,
 * and records losses, gusts, progress and the end of play into an Outcome. fit and tapWindows
 * slide each tap over nearby frames and judge each shifted tap with trial. These trials run in
 * forked children that share a live Run's state, or else in fresh replays from the start.
 */
#include "StageDriver.h"

#include "GameScene.h"
#include "Player.h"
#include "StageLayer.h"
#include "Util.h"
#include "content/SpriteFrameCache.h"
#include "foundation/AutoreleasePool.h"
#include "app/Director.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/UserDefault.h"
#include "platform/host/Clock.h"
#include "platform/host/GLContext.h"
#include "platform/host/HostOptions.h"
#include "platform/host/Responder.h"
#include "platform/host/Window.h"
#include "platform/ios/GEEAGLView.h"
#include "platform/ios/GLViewImpl.h"
#include "scenegraph/Scene.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace stagedriver {

namespace {

// Converts the stage's point positions to metres; used for the goal and for loss positions.
constexpr float kMetresPerPoint = 1.0f / StageLayer::kPointsPerMetre;

// The game's sheets, in the order start-up loads them.
const char* const kSpriteSheets[] = {
    "player.plist", "player_x2.plist", "parts.plist",     "big_parts.plist", "tile_chips.plist", "obj_chips.plist",
    "killer.plist", "enemy.plist",     "collision.plist", "tiles.plist",     "water.plist",
};

// A single finger: a Run holds at most one touch at a time, so one id serves for every press and
// release.
constexpr std::intptr_t kTouchId = 1;
// The design resolution set in setUp; touch() converts from it by the view's width and flips y by
// this height.
constexpr float kDesignWidth = 320;
constexpr float kDesignHeight = 568;
// Slower than this (metres a frame) the upper runner is held up by a wall.
constexpr float kHinderedStep = 0.05f;
// Frames the runners must stay unhurt after the last tap of a schedule lands them.
constexpr int kAfterLastTap = 90;

// Process-wide globals; setUp refuses a second driver while gView is set.
ge::host::GLContext* gContext = nullptr;
GEEAGLView* gView = nullptr;

// Each call moves the virtual clock on one refresh and runs one director loop; Run::step treats a
// play-frame count that did not grow across this call as play having stopped.
void drawFrame() {
    ge::host::Clock::advanceRefresh();
    ge::Director::getInstance()->mainLoop();
}

// What a tag-11 or tag-12 hazard near the point is: an enemy is a sprite of the
// stage layer itself, a spike a tile of the map.
std::string hazardKind(StageLayer* stage, int tag, const ge::Vec2& at) {
    // A child of the stage layer with the loss's tag within 48 points of the loss position counts
    // as an enemy; anything else with that tag is taken for a map tile.
    for (ge::Node* child : stage->getChildren()) {
        if (child && child->getTag() == tag && (child->getPosition() - at).length() < 48) return "enemy";
    }
    return "spike";
}

// Loss causes outside the named ones come out as "tag N", so an unknown cause still shows in a
// report.
std::string causeName(StageLayer* stage, const StageLayer::Loss& loss) {
    switch (loss.cause) {
        case StageLayer::kLossWater:
            return "water line";
        case StageLayer::kTagBee:
            return "bee";
        case StageLayer::kTagDeadlyBlock:
            return "deadly block";
        case StageLayer::kTagUpperHazard:
        case StageLayer::kTagLowerHazard:
            return hazardKind(stage, loss.cause, loss.position);
        default:
            return "tag " + std::to_string(loss.cause);
    }
}

// trial needs this true before it adds a tap, and uses its return to false and back to true to
// tell that a jump has landed.
bool anyOnGround(StageLayer* stage) {
    auto* upper = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagUpperPlayer));
    auto* lower = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagLowerPlayer));
    return (upper && upper->isOnGround()) || (lower && lower->isOnGround());
}

// Read straight from the physics body, so it is already in metres, unlike the point positions that
// need kMetresPerPoint.
float upperX(StageLayer* stage) {
    return stage->getUpperBody()->GetPosition().x;
}

// Loops over short writes and retries when interrupted; a zero-byte write or any other error
// returns false.
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// One flag character and then the reason, e.g. an unsafe landing "runners held up at 3.20 m"
// travels as "0runners held up at 3.20 m".
std::string encode(const Landing& landing) {
    return (landing.safe ? "1" : "0") + landing.why;
}

Landing decode(const std::string& answer) {
    // Covers the "!" that branch leaves for a child that failed, as well as an empty or garbled
    // answer.
    if (answer.empty() || (answer[0] != '0' && answer[0] != '1')) return {false, "the trial failed"};
    return {answer[0] == '1', answer.substr(1)};
}

}  // namespace

std::string startName(int checkpoint) {
    return checkpoint == 0 ? "the start" : "checkpoint " + std::to_string(checkpoint);
}

// Clearing, then losses, then a stop reason, in that order of precedence; the share of the way is
// guarded against a zero goal, e.g. a loss at 30 m with the goal at 120 m reads 25%.
std::string Outcome::describe() const {
    char line[256];
    if (cleared) {
        std::snprintf(line, sizeof line, "cleared in %d frames", frames);
        return line;
    }
    std::string out;
    if (!losses.empty()) {
        for (const Loss& loss : losses) {
            if (!out.empty()) out += "; ";
            std::snprintf(line, sizeof line, "%s runner lost to the %s at frame %d, %.2f m (%.0f%% of the way)",
                          loss.upper ? "upper" : "lower", loss.cause.c_str(), loss.frame, loss.x,
                          goal > 0 ? 100 * loss.x / goal : 0.0f);
            out += line;
        }
        return out;
    }
    std::snprintf(line, sizeof line, "%s at frame %d, %.2f m (%.0f%% of the way)",
                  stopped.empty() ? "stopped" : stopped.c_str(), frames, reached,
                  goal > 0 ? 100 * reached / goal : 0.0f);
    return line;
}

// ---------------------------------------------------------------- one play

Run::Run(StageDriver& driver, const Play& play) : play_(play) {
    // The stage and checkpoint reach the game only through these settings, stored and flushed
    // before the scene is created.
    ge::UserDefault* settings = ge::UserDefault::getInstance();
    settings->setIntegerForKey("stage", play.stage);
    settings->setIntegerForKey("checkpoint_no", play.checkpoint);
    settings->flush();
    ge::Scene* scene = GameScene::createScene();
    GameScene* game = nullptr;
    if (scene) {
        // The last GameScene child found wins.
        for (ge::Node* child : scene->getChildren()) {
            if (auto* layer = dynamic_cast<GameScene*>(child)) game = layer;
        }
    }
    stage_ = game ? game->getStageLayer() : nullptr;
    // With no stage the run is done at once and stage_ stays null, so frame() reads 0 and the
    // destructor releases nothing.
    if (!stage_) {
        done_ = true;
        outcome_.stopped = "the stage could not be built";
        return;
    }
    // Kept alive past scene replacement by the next Run; released in the destructor.
    stage_->retain();
    // A schedule that carries its own seed overrides the play's seed, so a recorded schedule
    // replays the same wind.
    stage_->setWindSeed(play.schedule.hasWindSeed ? play.schedule.windSeed : play.windSeed);
    scene->setVisible(play.draw);
    ge::Director* director = ge::Director::getInstance();
    if (director->getRunningScene()) {
        director->replaceScene(scene);
    } else {
        director->runWithScene(scene);
    }
    // The seed is read back from the stage and stored in the played schedule, so replaying
    // outcome_.played reproduces the wind.
    outcome_.windSeed = stage_->getWindSeed();
    outcome_.played.hasWindSeed = true;
    outcome_.played.windSeed = outcome_.windSeed;
    if (ge::Node* goal = stage_->getChildByTag(StageLayer::kTagGoal)) {
        outcome_.goal = goal->getPositionX() * kMetresPerPoint;
    }

    // The countdown: nothing moves yet. It is the same on every stage, so after the
    // first play the driver knows the frame before which play begins.
    int draws = 0;
    // The first Run draws until play frames leave 0, at most 600 draws; later Runs draw one fewer
    // than that count. E.g. 150 draws to reach play frame 1 stores 149, and later Runs stop after
    // 149 draws with play frames still 0.
    if (driver.countdownFrames_ < 0) {
        while (stage_->getPlayFrames() == 0 && draws < 60 * 10) {
            drawFrame();
            ++draws;
        }
        driver.countdownFrames_ = draws - 1;
    } else {
        while (draws < driver.countdownFrames_) {
            drawFrame();
            ++draws;
        }
    }
    // The first Run expects play frame 1, later ones 0. If the 600-draw cap was hit with play
    // still at 0, this check fails the run.
    if (stage_->getPlayFrames() != (draws > driver.countdownFrames_ ? 1 : 0)) {
        done_ = true;
        outcome_.stopped = "the countdown did not end as before";
    }
    outcome_.frames = stage_->getPlayFrames();
    if (play_.policy) play_.policy->start(stage_);
}

Run::~Run() {
    if (releaseAt_ >= 0) touch(false, held_);
    if (stage_) stage_->release();
}

int Run::frame() const {
    return stage_ ? stage_->getPlayFrames() : 0;
}

// The earliest frame a new tap may begin: the release frame of a held touch, else now. Once every
// scheduled tap has been pressed, it is also no earlier than the last tap's frame plus its hold.
int Run::freeFrom() const {
    int from = releaseAt_ >= 0 ? releaseAt_ : frame();
    const std::vector<Tap>& taps = play_.schedule.taps;
    if (next_ < taps.size()) return from;
    if (!taps.empty()) from = std::max(from, taps.back().frame + taps.back().hold);
    return from;
}

// E.g. with a view 160 points wide the factor is 0.5, and a tap at design (100, 68) becomes view
// (50, 250).
void Run::touch(bool down, const Tap& tap) {
    // Design points have their origin at the bottom left, the view's at the top left.
    const float toView = gView->frame().size.width / kDesignWidth;
    const std::vector<ge::host::HostTouch> touches{{kTouchId, tap.x * toView, (kDesignHeight - tap.y) * toView}};
    if (down) {
        gView->touchesBegan(touches);
    } else {
        gView->touchesEnded(touches);
    }
}

// Taps are only appended and step plays them by index, so a tap must start no earlier than the
// current frame or the end of the ones before it, and it needs a hold of at least one frame.
bool Run::addTap(const Tap& tap) {
    if (done_ || tap.frame < freeFrom() || tap.frame < frame() || tap.hold < 1) return false;
    play_.schedule.taps.push_back(tap);
    return true;
}

// Only the first reason is kept; later calls on a done run do nothing.
void Run::stop(const std::string& why) {
    if (done_) return;
    done_ = true;
    outcome_.stopped = why;
    outcome_.frames = frame();
    outcome_.reached = upperX(stage_);
}

// The order matters. A due release comes before the limit check and before any new press, so a tap
// can start on the same frame the last one ends. Losses are checked before the goal, and both
// before the stalled-counter and stuck checks.
bool Run::step() {
    if (done_) return false;
    const int now = frame();
    outcome_.frames = now;
    // A tap at frame 10 held 3 is pressed before the draw of frame 10 and released before the draw
    // of frame 13, so it is down for three draws.
    if (releaseAt_ >= 0 && now >= releaseAt_) {
        touch(false, held_);
        releaseAt_ = -1;
    }
    if (now >= play_.maxFrames) {
        stop("frame limit");
        return false;
    }
    if (play_.policy) play_.policy->watch(now, stage_);
    if (releaseAt_ < 0) {
        const std::vector<Tap>& taps = play_.schedule.taps;
        Tap tap;
        bool press = false;
        // A policy replaces the schedule entirely: it is asked every free frame, and a hold of 0
        // means no press.
        if (play_.policy) {
            tap.frame = now;
            tap.hold = play_.policy->touch(now, stage_);
            press = tap.hold > 0;
        } else if (next_ < taps.size() && taps[next_].frame <= now) {
            tap = taps[next_++];
            tap.frame = now;
            press = true;
        }
        if (press) {
            held_ = tap;
            outcome_.played.taps.push_back(tap);
            outcome_.tapX.push_back(upperX(stage_));
            touch(true, tap);
            releaseAt_ = now + tap.hold;
        }
    }
    drawFrame();

    // Only a change from calm to blowing counts as a new gust.
    if (stage_->isWindBlowing() && !windBefore_) {
        ++outcome_.gusts;
        outcome_.gustFrames.push_back(now);
    }
    windBefore_ = stage_->isWindBlowing();
    outcome_.reached = upperX(stage_);
    if (play_.trace) {
        outcome_.trace.push_back(
            {upperX(stage_), stage_->getUpperBody()->GetPosition().y, stage_->getLowerBody()->GetPosition().y});
    }
    // Every loss reported by this frame is recorded, and the play then ends with frames set one
    // past the frame that caused it.
    if (!stage_->getLosses().empty()) {
        for (const StageLayer::Loss& loss : stage_->getLosses()) {
            outcome_.losses.push_back({loss.upper, causeName(stage_, loss), loss.position.x * kMetresPerPoint,
                                       loss.position.y * kMetresPerPoint, now});
        }
        outcome_.frames = now + 1;
        done_ = true;
        return false;
    }
    if (stage_->isGoalReached()) {
        outcome_.cleared = true;
        outcome_.frames = now + 1;
        done_ = true;
        return false;
    }
    // The play-frame count did not move across the draw, so the stage is no longer advancing.
    if (stage_->getPlayFrames() == now) {
        stop("play stopped");
        return false;
    }
    outcome_.frames = now + 1;
    // Gaining more than 0.5 m resets the stuck timer; after 180 frames without such a gain the run
    // stops.
    if (outcome_.reached > bestX_ + 0.5f) {
        bestX_ = outcome_.reached;
        bestFrame_ = now;
    } else if (now - bestFrame_ > 180) {
        stop("runners stuck");
        return false;
    }
    return true;
}

// May stop short of the target when the play ends first; callers check done().
void Run::runTo(int target) {
    while (!done_ && frame() < target) step();
}

void Run::finish() {
    while (step()) {
    }
}

// ---------------------------------------------------------------- the driver

std::unique_ptr<StageDriver> StageDriver::open(const DriverOptions& options, std::string& error) {
    std::unique_ptr<StageDriver> driver(new StageDriver());
    if (!driver->setUp(options, error)) return nullptr;
    return driver;
}

// Ends the director, runs its loop once more, then clears the current autorelease pool.
StageDriver::~StageDriver() {
    if (ge::Director* director = ge::Director::getInstanceIfExists()) {
        director->end();
        director->mainLoop();
    }
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

bool StageDriver::setUp(const DriverOptions& options, std::string& error) {
    if (gView) {
        error = "one stage driver per process";
        return false;
    }
    // At least one; this caps how many children branch runs at once.
    jobs_ = std::max(1, options.jobs);
    // A small device screen: the stage's rules work in design points whatever the
    // screen, and a frame of few pixels is quick to clear and present.
    ge::host::HostOptions host;
    // The game's rules work in design points whatever the screen, so a tiny headless screen gives
    // the same play and quick frames.
    host.mode = ge::host::HostOptions::Mode::Headless;
    host.screenWidth = 40;
    host.screenHeight = 71;
    host.contentScale = 2;
    if (!ge::host::Window::open(host)) {
        error = "no headless window";
        return false;
    }
    gContext = ge::host::GLContext::create().release();
    if (!gContext) {
        error = "no OpenGL ES context";
        return false;
    }
    ge::host::GLContext::setCurrent(gContext);
    // With virtual time, each drawFrame advances the clock by exactly one refresh, independent of
    // wall time.
    ge::host::Clock::useVirtualTime();

    const auto& screen = ge::host::Window::instance()->screen();
    gView = GEEAGLView::viewWithFrame(ge::Rect(0, 0, screen.pointWidth(), screen.pointHeight()), kEAGLColorFormatRGBA8,
                                      0x88F0, false, nullptr, false, 0);
    if (!gView) {
        error = "no platform view";
        return false;
    }
    gView->retain();
    gView->addToWindow();
    // The view's own context must be current before the GL view and the director use it.
    ge::host::GLContext::setCurrent(gView->context());
    ge::GLViewImpl* glview = ge::GLViewImpl::createWithEAGLView(gView);
    if (!glview) {
        error = "no GL view";
        return false;
    }
    ge::Director* director = ge::Director::getInstance();
    director->setOpenGLView(glview);
    director->setContentScaleFactor(2);
    glview->setDesignResolutionSize(kDesignWidth, kDesignHeight, ge::ResolutionPolicy::EXACT_FIT);
    director->setProjection(ge::Director::Projection::_2D);
    director->setDepthTest(false);

    ge::FileUtils* files = ge::FileUtils::getInstance();
    resources_ = options.resources;
    // Cleared so that useMapFolders always applies the given folders instead of matching a stale
    // list.
    mapFolders_ = {};
    useMapFolders(options.mapFolders);
    files->setSearchResolutionsOrder({"HD"});
    // Checked after the search paths are set, since maps are found through them.
    if (!files->isFileExist("stage01.tmx")) {
        error = "no stage maps below " + options.resources;
        return false;
    }
    for (const char* sheet : kSpriteSheets) ge::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);

    Util::initUserData();
    Util::registUser(1, "00000000-0000-0000-0000-000000000001", "driver");
    Util::setSe(false);
    Util::setBgm(false);

    // Measures the countdown once.
    Play probe;
    probe.stage = 1;
    Run run(*this, probe);
    if (countdownFrames_ < 0 || run.done() || run.frame() != 1) {
        error = "the stage never started";
        return false;
    }
    return true;
}

void StageDriver::useMapFolders(const std::vector<std::string>& folders) {
    // A repeat of the same non-empty list is skipped. Otherwise the map folders are searched
    // before the resources, and the path cache is purged so maps are looked up again.
    if (folders == mapFolders_ && !folders.empty()) return;
    mapFolders_ = folders;
    std::vector<std::string> paths;
    for (const std::string& folder : folders) paths.push_back(folder + "/");
    paths.push_back(resources_ + "/");
    ge::FileUtils* files = ge::FileUtils::getInstance();
    files->setSearchPaths(paths);
    files->purgeCachedEntries();
}

// Builds a whole Run, countdown included, and counts consecutive checkpoint tags from
// kTagCheckpoint + 1, stopping at the first one missing.
int StageDriver::checkpointCount(int stage) {
    Play look;
    look.stage = stage;
    Run run(*this, look);
    int count = 0;
    while (run.stage() && run.stage()->getChildByTag(StageLayer::kTagCheckpoint + count + 1)) ++count;
    return count;
}

Outcome StageDriver::play(const Play& play) {
    Run run(*this, play);
    run.finish();
    return run.outcome();
}

// fork copies only the calling thread, so branching is allowed only when /proc/self/task lists
// exactly one thread; any error reading it also answers false.
bool StageDriver::canBranch() {
    int threads = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ++threads;
    }
    return !error && threads == 1;
}

// Each child is forked from the parent's current state, so all jobs start from the same frame of
// any live Run while the parent's own Run stays where it was. At most jobs_ children run at once,
// and answers come back in index order.
std::vector<std::string> StageDriver::branch(size_t count, const std::function<std::string(size_t)>& job) {
    struct Child {
        pid_t pid;
        int fd;
        size_t index;
        std::string answer;
    };
    // Unfinished or failed jobs keep "!", which decode reads as a failed trial.
    std::vector<std::string> answers(count, "!");
    std::vector<Child> running;
    size_t next = 0;
    // Flushed before forking, so buffered output is not written again by each child.
    std::fflush(stdout);
    std::fflush(stderr);
    while (next < count || !running.empty()) {
        while (next < count && running.size() < static_cast<size_t>(jobs_)) {
            int fds[2];
            // A failed pipe or fork stops starting new children this round; with none running, the
            // outer loop ends, leaving the rest as "!".
            if (::pipe(fds) != 0) break;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                const std::string answer = job(next);
                std::fflush(stdout);
                std::fflush(stderr);
                ::_exit(writeAll(fds[1], answer) ? 0 : 1);
            }
            ::close(fds[1]);
            if (pid < 0) {
                ::close(fds[0]);
                break;
            }
            running.push_back({pid, fds[0], next++, ""});
        }
        if (running.empty()) break;
        std::vector<pollfd> polls;
        for (const Child& child : running) polls.push_back({child.fd, POLLIN, 0});
        if (::poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) break;
        // Walks backwards so erasing a child only shifts entries already visited, keeping polls[i]
        // matched to running[i].
        for (size_t i = running.size(); i-- > 0;) {
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(running[i].fd, buffer, sizeof buffer);
            // Answers may arrive in several reads; end of file or an error closes the pipe and
            // reaps the child, and its answer is kept only on a clean exit.
            if (n > 0) {
                running[i].answer.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            ::close(running[i].fd);
            int status = 0;
            ::waitpid(running[i].pid, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) answers[running[i].index] = running[i].answer;
            running.erase(running.begin() + static_cast<long>(i));
        }
    }
    return answers;
}

// Safe means the runners left the ground, stood again once the hold was over, and stayed unhurt
// until `until`; a cleared goal is also safe. It gives up 600 frames past the later of `until` and
// the release, e.g. a tap at 200 held 8 with until 260 stops at 860.
Landing StageDriver::trial(Run& run, const Tap& tap, int until) {
    run.runTo(tap.frame);
    if (run.done()) return {false, "the play ended before the touch: " + run.outcome().describe()};
    StageLayer* stage = run.stage();
    if (!anyOnGround(stage)) return {false, "the runners were in the air"};
    if (!run.addTap(tap)) return {false, "the touch began while the one before was held"};
    bool left = false;
    bool landed = false;
    float lastX = upperX(stage);
    const int last = std::max(until, tap.frame + tap.hold) + 600;
    while (run.frame() < last) {
        const int now = run.frame();
        if (landed && now >= until) return {true, ""};
        if (!run.step()) break;
        const float x = upperX(stage);
        // Checked on every frame, before and after the jump: a step of under 0.05 m means a wall
        // has stopped the upper runner.
        if (x - lastX < kHinderedStep) {
            char why[96];
            std::snprintf(why, sizeof why, "runners held up at %.2f m", x);
            return {false, why};
        }
        lastX = x;
        const bool standing = anyOnGround(stage);
        if (!standing) left = true;
        // Standing counts as landing only from the frame the touch is released, e.g. for a tap at
        // 200 held 8, from the step at frame 207 onward.
        if (left && standing && now + 1 >= tap.frame + tap.hold) landed = true;
    }
    const Outcome& outcome = run.outcome();
    if (outcome.cleared) return {true, ""};
    if (run.done()) return {false, outcome.describe()};
    return {false, "the runners never landed"};
}

// Returns one Landing per touch, in order. With a live Run and a single thread, each touch is
// tried in a child forked from that Run. Otherwise each one replays the first tapsBefore scheduled
// taps from the start, without policy or trace.
std::vector<Landing> StageDriver::trials(const Play& play, size_t tapsBefore, const std::vector<Tap>& touches,
                                         const std::vector<int>& until, Run* at) {
    std::vector<Landing> out;
    if (at && canBranch()) {
        for (const std::string& answer :
             branch(touches.size(), [&](size_t i) { return encode(trial(*at, touches[i], until[i])); })) {
            out.push_back(decode(answer));
        }
        return out;
    }
    // Without child processes every trial plays the stage again from its start.
    Play prefix = play;
    prefix.policy = nullptr;
    prefix.trace = false;
    prefix.schedule.taps.assign(
        play.schedule.taps.begin(),
        play.schedule.taps.begin() + static_cast<long>(std::min(tapsBefore, play.schedule.taps.size())));
    for (size_t i = 0; i < touches.size(); ++i) {
        Run run(*this, prefix);
        out.push_back(trial(run, touches[i], until[i]));
    }
    return out;
}

// Returns, for each scheduled tap, how many consecutive start frames around it still land safely,
// counted only in the block containing its own frame; 0 when the tap's own frame fails. The line
// Run takes each tap in turn, so the next tap is judged after the real ones before it.
std::vector<int> StageDriver::tapWindows(const Play& play, int reach) {
    std::vector<int> windows;
    const std::vector<Tap>& taps = play.schedule.taps;
    Play empty = play;
    empty.policy = nullptr;
    empty.trace = false;
    empty.schedule.taps.clear();
    Run line(*this, empty);
    for (size_t k = 0; k < taps.size(); ++k) {
        // E.g. a tap at 300 with reach 5 and the line free from 297 is tried at 297 to 305, and
        // its own frame is index 3.
        const int from = std::max(line.freeFrom(), taps[k].frame - reach);
        line.runTo(from);
        std::vector<Tap> touches;
        std::vector<int> until;
        for (int f = from; f <= taps[k].frame + reach; ++f) {
            Tap tap = taps[k];
            tap.frame = f;
            touches.push_back(tap);
            // Each shifted tap must keep the runners unhurt until the next scheduled tap, or for
            // 90 frames after a last tap.
            until.push_back(k + 1 < taps.size() ? taps[k + 1].frame : f + kAfterLastTap);
        }
        Play prefix = play;
        const std::vector<Landing> landings = trials(prefix, k, touches, until, line.done() ? nullptr : &line);
        const int own = taps[k].frame - from;
        int window = 0;
        if (own >= 0 && own < static_cast<int>(landings.size()) && landings[own].safe) {
            int lo = own, hi = own;
            while (lo > 0 && landings[lo - 1].safe) --lo;
            while (hi + 1 < static_cast<int>(landings.size()) && landings[hi + 1].safe) ++hi;
            window = hi - lo + 1;
        }
        windows.push_back(window);
        line.addTap(taps[k]);
    }
    return windows;
}

// Builds a schedule tap by tap on one line Run. For each proposed tap it tries each hold over the
// frames within reach and keeps the frame at the centre of the longest safe block. It then replays
// the whole fitted schedule to confirm that the stage is cleared.
Fitting StageDriver::fit(const Play& play, const FitOptions& options) {
    Fitting fitting;
    const std::vector<Tap>& proposal = play.schedule.taps;
    Play empty = play;
    empty.policy = nullptr;
    empty.schedule.taps.clear();
    Run line(*this, empty);
    const bool anchored = options.anchors.size() == proposal.size();
    for (size_t k = 0; k < proposal.size(); ++k) {
        Tap wanted = proposal[k];
        int until = k + 1 < proposal.size() ? proposal[k + 1].frame : -1;
        if (anchored) {
            // Run on until the runner is `reach` frames short of where the tap was made.
            auto framesTo = [&](float x, float speed) {
                // Frames until the upper runner reaches x at the given speed in metres per second,
                // floored at 3 m/s and 60 frames a second; e.g. 4.5 m ahead at 7.5 m/s gives 36
                // frames.
                return static_cast<int>(std::ceil((x - upperX(line.stage())) / std::max(speed, 3.0f) * 60));
            };
            auto speed = [&] { return line.stage()->getUpperBody()->GetLinearVelocity().x; };
            while (!line.done() && framesTo(options.anchors[k], speed()) > options.reach) line.step();
            if (!line.done()) {
                wanted.frame = line.frame() + std::max(0, framesTo(options.anchors[k], speed()));
                // The runners must stay unhurt at least until the next tap could be due:
                // when they get there at full speed.
                if (k + 1 < proposal.size()) {
                    until = line.frame() + std::max(0, framesTo(options.anchors[k + 1], StageLayer::kRunSpeed));
                }
            }
        }
        const int from = std::max(line.freeFrom(), wanted.frame - options.reach);
        const int to = wanted.frame + options.reach;
        line.runTo(from);
        // The stage was cleared before this tap was needed, so the remaining taps are dropped and
        // the final replay judges the schedule.
        if (line.done() && line.outcome().cleared) break;  // the rest of the proposal is not needed
        if (line.done()) {
            fitting.failure = "before tap " + std::to_string(k + 1) + ": " + line.outcome().describe();
            fitting.outcome = line.outcome();
            return fitting;
        }
        // The proposed hold is tried first; the other holds are only tried while no hold has yet
        // given minWindow frames.
        std::vector<int> holds{wanted.hold};
        for (int hold : options.holds) {
            if (hold != wanted.hold) holds.push_back(hold);
        }
        int bestLength = 0, bestFrame = -1, bestHold = wanted.hold;
        std::string bestWhy;
        for (int hold : holds) {
            std::vector<Tap> touches;
            std::vector<int> untils;
            for (int f = from; f <= to; ++f) {
                Tap tap = wanted;
                tap.frame = f;
                tap.hold = hold;
                touches.push_back(tap);
                untils.push_back(until >= 0 ? until : f + kAfterLastTap);
            }
            Play prefix = play;
            prefix.schedule = fitting.schedule;
            const std::vector<Landing> landings = trials(prefix, fitting.schedule.taps.size(), touches, untils, &line);
            // The longest run of frames that work; of equal ones, the nearest to the proposal.
            for (size_t i = 0; i < landings.size();) {
                if (!landings[i].safe) {
                    // Keeps the first failure reason seen, but prefers the one at the proposed
                    // frame for the report.
                    if (bestWhy.empty() || touches[i].frame == wanted.frame) bestWhy = landings[i].why;
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j + 1 < landings.size() && landings[j + 1].safe) ++j;
                const int length = static_cast<int>(j - i + 1);
                const int a = touches[i].frame, b = touches[j].frame;
                int centre = (a + b) / 2;
                if ((a + b) % 2 != 0 && std::abs(centre + 1 - wanted.frame) < std::abs(centre - wanted.frame)) {
                    ++centre;
                }
                // Compared across all holds tried: a longer block wins, and equal lengths go to
                // the centre nearer the proposal.
                if (length > bestLength ||
                    (length == bestLength && std::abs(centre - wanted.frame) < std::abs(bestFrame - wanted.frame))) {
                    bestLength = length;
                    bestFrame = centre;
                    bestHold = hold;
                }
                i = j + 1;
            }
            if (bestLength >= options.minWindow) break;
        }
        if (bestLength < options.minWindow) {
            char line_[160];
            std::snprintf(line_, sizeof line_, "tap %zu (frame %d): the best has %d frames of room", k + 1,
                          wanted.frame, bestLength);
            fitting.failure = std::string(line_) + (bestWhy.empty() ? "" : "; at the proposed frame: " + bestWhy);
            fitting.outcome = line.outcome();
            return fitting;
        }
        Tap chosen = wanted;
        chosen.frame = bestFrame;
        chosen.hold = bestHold;
        fitting.schedule.taps.push_back(chosen);
        fitting.windows.push_back(bestLength);
        // Added to the line so the next tap's trials start from a play that includes this one.
        line.addTap(chosen);
    }
    // The fitted schedule is replayed whole with its seed fixed and a trace kept; it succeeds only
    // if that replay clears the stage.
    Play whole = play;
    whole.schedule.taps = fitting.schedule.taps;
    whole.schedule.hasWindSeed = true;
    whole.schedule.windSeed = play.schedule.hasWindSeed ? play.schedule.windSeed : play.windSeed;
    whole.trace = true;
    fitting.schedule = whole.schedule;
    fitting.outcome = this->play(whole);
    fitting.ok = fitting.outcome.cleared;
    if (!fitting.ok) fitting.failure = "the fitted schedule: " + fitting.outcome.describe();
    return fitting;
}

}  // namespace stagedriver
