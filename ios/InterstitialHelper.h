#pragma once

#include <memory>

class InterstitialDelegate;
namespace services {
class InterstitialAd;
}

// Loads and shows the interstitial ads and passes their dismissal on to the game.
// One shared instance, made on first use and kept for the process.
class InterstitialHelper {
  public:
    static InterstitialHelper* sharedInstance();

    // Not owned; a delegate going away clears itself here.
    void setDelegate(InterstitialDelegate* delegate);
    InterstitialDelegate* delegate() const { return m_delegate; }
    // Starts loading a fresh ad.
    void loadAd();
    // Whether an ad was ready and has been presented.
    bool showInterstitial();
    // The ad client's callback once the player has closed the ad.
    void interstitialDidDismissScreen();

  private:
    InterstitialHelper();
    ~InterstitialHelper();

    InterstitialDelegate* m_delegate = nullptr;
    std::unique_ptr<services::InterstitialAd> interstitial_;
};
