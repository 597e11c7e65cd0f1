#pragma once

// Told when an interstitial ad has been dismissed; the stage restarts then. A
// delegate going away is forgotten by the interstitial helper, so a later
// dismissal never reaches it.
class InterstitialDelegate {
  public:
    virtual ~InterstitialDelegate();
    virtual void dissmissInterstitial() = 0;
};
