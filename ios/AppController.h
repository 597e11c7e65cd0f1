#pragma once

#include "platform/host/ApplicationMain.h"

#include <memory>
#include <string>

class GEEAGLView;
class RootViewController;

// The application's side of the host: launches the engine in the window (the
// platform view, its GL view and the director), follows the application's life
// (active, background, foreground) and takes the service clients' callbacks:
// the rewards of rewarded videos and the pauses of the gameplay-video viewer.
class AppController : public ge::host::ApplicationDelegate {
  public:
    AppController();
    ~AppController() override;

    // The launch sequence: false when no platform view or GL view can be made or
    // the application did not start its frame loop. Without a server address in
    // the settings it starts the game's own server (IntegratedServer).
    bool didFinishLaunching(const ge::host::HostOptions& options) override;
    // What the launch takes from the run's options for play: a wind seed given
    // ("--wind-seed", or the tap file's) seeds every stage built from then on.
    static void applyRunOptions(const ge::host::HostOptions& options);
    // Ends the director and its display link while the window is still open, then
    // the game's own server.
    void willTerminate() override;
    // The host window minimised or restored, losing or regaining the input focus.
    void willResignActive() override { applicationWillResignActive(); }
    void didEnterBackground() override { applicationDidEnterBackground(); }
    void willEnterForeground() override { applicationWillEnterForeground(); }
    void didBecomeActive() override { applicationDidBecomeActive(); }

    RootViewController* viewController() const { return _viewController.get(); }

    // Application lifecycle.
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate() {}
    void applicationDidReceiveMemoryWarning() {}
    bool openURL(const std::string& url, const std::string& sourceApplication);

    // Video-ad client: a rewarded video ended, watched to the end or skipped.
    void videoAdDidFinish(const std::string& rewardItemKey, bool skipped);
    // Ad network client's rewarded videos; the reward amount is not used.
    void didCompleteRewardedVideo(const std::string& location, int rewardAmount);
    void didDismissRewardedVideo(const std::string& location);
    void didCloseRewardedVideo(const std::string& location);
    void didClickRewardedVideo(const std::string& location);
    // No video to show: the player is told (Util::kTextNoMovie, in the game language).
    void didFailToLoadRewardedVideo(const std::string& location, const std::string& error);

    // Gameplay-video viewer.
    void videoViewerDidShow();
    void videoViewerDidHide();
    void recordingDidStop();

    // Coins a rewarded video gives, whatever the client reports.
    static constexpr int kRewardCoins = 10;

  private:
    void rewardPlayer();
    // The game's alert popup over the screen the player sees (showPlayerAlert), logged too.
    static void showAlert(const std::string& title, const std::string& message, const std::string& button);

    // Not retained: the window's view hierarchy keeps it.
    GEEAGLView* view_ = nullptr;
    std::unique_ptr<RootViewController> _viewController;
};
