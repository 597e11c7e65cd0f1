#pragma once

// Told when an interstitial ad has been dismissed; the stage restarts then.
class InterstitialDelegate {
  public:
    virtual ~InterstitialDelegate() = default;
    virtual void dissmissInterstitial() = 0;
};
