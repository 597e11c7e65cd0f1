#include "AppController.h"

#include "GameServer.h"
#include "IntegratedServer.h"
#include "PlatformBridge.h"
#include "RootViewController.h"
#include "ServiceClients.h"
#include "StageLayer.h"
#include "TamselIntentHandler.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "audio/ios/SimpleAudioEngine.h"
#include "app/Director.h"
#include "foundation/Log.h"
#include "platform/Application.h"
#include "platform/ios/GEDirectorCaller.h"
#include "platform/ios/GEEAGLView.h"
#include "platform/ios/GLViewImpl.h"

namespace {

// How long the launch waits at most for GStreamer's start where the game's own
// server finds too little room beside it. On a first launch the wait took 0.3
// to 0.7 s on a busy machine of 8 cores, and 0.6 to 1.3 s on two cores kept
// busy by other programs; a registry build still going on after this leaves
// the start counting its descriptors.
constexpr double kGStreamerStartWait = 10.0;

}  // namespace

AppController::AppController() = default;

AppController::~AppController() {
    IntegratedServer::stop();
    services::reset();
}

void AppController::applyRunOptions(const ge::host::HostOptions& options) {
    // A replay meets the gusts of wind of the play it repeats.
    if (options.hasWindSeed) StageLayer::useWindSeedForNewStages(options.windSeed);
}

bool AppController::didFinishLaunching(const ge::host::HostOptions& options) {
    applyRunOptions(options);
    services::GrowthAnalyticsClient::start();
    TamselIntentHandler::setHandler();
    services::InstallTrackingClient::start();

    ge::Application* application = ge::Application::getInstance();
    if (!application) {
        ge::log("AppController: launch: no application object");
        return false;
    }
    application->initGLContextAttrs();
    ge::GLViewImpl::convertAttrs();

    // The window is the host's; its screen is the device screen the run asked for.
    const float scale = options.contentScale > 0 ? options.contentScale : 1.0f;
    const ge::Rect bounds(0, 0, static_cast<float>(options.screenWidth) / scale,
                          static_cast<float>(options.screenHeight) / scale);
    // The host window delivers one touch at a time, as the game wants.
    view_ = GEEAGLView::viewWithFrame(bounds, ge::GLViewImpl::pixelFormat(), ge::GLViewImpl::depthFormat(), false,
                                      nullptr, false, 0);
    if (!view_) {
        ge::log("AppController: launch: no platform GL view");
        return false;
    }
    view_->setContentScaleFactor(scale);

    _viewController = std::make_unique<RootViewController>();
    _viewController->setWantsFullScreenLayout(true);
    _viewController->setView(view_);
    view_->addToWindow();

    services::VideoRecordingClient::start(this);
    services::VideoAdClient::start(this);
    services::AdNetworkClient::start(this);
    services::SocialNetworkClient::didFinishLaunching();

    ge::GLViewImpl* glview = ge::GLViewImpl::createWithEAGLView(view_);
    if (!glview) {
        ge::log("AppController: launch: no GL view over the platform view");
        return false;
    }
    ge::Director::getInstance()->setOpenGLView(glview);
    application->run();
    // A launch that did not start the frame loop would leave a window that never draws.
    if (!GEDirectorCaller::sharedDirectorCaller()->isRunning()) {
        ge::log("AppController: launch: the application did not start");
        return false;
    }
    // An installation that names no server (a new one) plays against its own,
    // which must answer before the title's first request: it comes at a frame
    // of the launch screen's, after this. The launch has read the texts
    // (Util::beginRun), and loaded the sprite sheets and sounds, first: the
    // server's descriptors never leave the save-data alerts without them, and
    // where the limit of open files would leave the game too few beside the
    // server, it is not started (IntegratedServer::start). On a new
    // installation that records, GStreamer's start begun above builds its
    // plugin registry for seconds, with a few descriptors open meanwhile: a
    // start that finds too little room waits for it (kGStreamerStartWait at
    // most) and counts again, so that a limit the game plays at starts the
    // server; a launch with room never waits.
    if (GameServer::usesIntegratedServer()) {
        IntegratedServer::start(!services::VideoRecordingClient::isSwitchedOff(), [] {
            return services::VideoRecordingClient::waitForGStreamerStart(kGStreamerStartWait);
        });
    }
    applicationDidBecomeActive();
    return true;
}

void AppController::willTerminate() {
    applicationWillResignActive();
    applicationWillTerminate();
    // A recording being made is written out before the view and its GL context go.
    services::VideoRecordingClient::end();
    GEDirectorCaller::destroy();
    if (ge::Director* director = ge::Director::getInstanceIfExists()) {
        ge::log("velloria: ending after %u frames", director->getTotalFrames());
        director->end();
        director->mainLoop();
    }
    // The sound device and its mixer thread go while the window's libraries are still loaded.
    ge::SimpleAudioEngine::end();
    IntegratedServer::stop();
}

void AppController::applicationWillResignActive() {
    services::GrowthAnalyticsClient::close();
}

void AppController::applicationDidBecomeActive() {
    services::SocialNetworkClient::didBecomeActive();
    services::GrowthAnalyticsClient::open();
    services::GrowthAnalyticsClient::setBasicTags();
}

void AppController::applicationDidEnterBackground() {
    if (ge::Application* application = ge::Application::getInstance()) application->applicationDidEnterBackground();
}

void AppController::applicationWillEnterForeground() {
    if (ge::Application* application = ge::Application::getInstance()) application->applicationWillEnterForeground();
}

bool AppController::openURL(const std::string& url, const std::string& sourceApplication) {
    return services::SocialNetworkClient::openURL(url, sourceApplication);
}

void AppController::videoAdDidFinish(const std::string& rewardItemKey, bool skipped) {
    ge::log("rewardItemKey => %s", rewardItemKey.c_str());
    if (skipped) {
        ge::log("ad skkiped");
        showAlert("", "SKIPPED AD", "OK");
        // The shop paused the music for the video; nothing else brings it back.
        gesound::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
        return;
    }
    rewardPlayer();
}

void AppController::didCompleteRewardedVideo(const std::string& location, int rewardAmount) {
    rewardPlayer();
}

void AppController::didDismissRewardedVideo(const std::string& location) {
    ge::log("didDismissRewardedVideo");
}

void AppController::didCloseRewardedVideo(const std::string& location) {
    ge::log("didCloseRewardedVideo");
}

void AppController::didClickRewardedVideo(const std::string& location) {
    ge::log("didClickRewardedVideo");
}

void AppController::didFailToLoadRewardedVideo(const std::string& location, const std::string& error) {
    ge::log("didFailToLoadRewardedVideo");
    ge::log("rewarded video for \"%s\": %s", location.c_str(), error.c_str());
    // No video plays: the player is told, and the music the shop paused for it goes on.
    showAlert("", Util::getText(Util::kTextNoMovie), "OK");
    gesound::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
}

void AppController::videoViewerDidShow() {
    ge::log("gameplay video viewer shown");
    ge::Director::getInstance()->pause();
    gesound::SimpleAudioEngine::getInstance()->pauseAllEffects();
    gesound::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
}

void AppController::videoViewerDidHide() {
    ge::log("gameplay video viewer hidden");
    gesound::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
    gesound::SimpleAudioEngine::getInstance()->resumeAllEffects();
    ge::Director::getInstance()->resume();
}

void AppController::recordingDidStop() {
    ge::log("gameplay recording stopped");
}

void AppController::rewardPlayer() {
    Util::setCoin(Util::getCoin() + kRewardCoins);
    showAlert("", "GET COIN!!", "OK");
    gesound::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
}

void AppController::showAlert(const std::string& title, const std::string& message, const std::string& button) {
    showPlayerAlert(title, message, button);
}
