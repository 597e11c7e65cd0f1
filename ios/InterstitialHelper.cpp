/*
 * Owns the current interstitial ad and passes its dismissal to a registered delegate it does not
 * own. A delegate's destructor unregisters it, so the shared helper never calls into one that has
 * been destroyed.
 */
#include "InterstitialHelper.h"

#include "InterstitialDelegate.h"
#include "ServiceClients.h"
#include "foundation/Log.h"

InterstitialDelegate::~InterstitialDelegate() {
    InterstitialHelper* helper = InterstitialHelper::sharedInstance();
    // Clears the slot only when this is the registered delegate, so a newer delegate set since
    // then stays.
    if (helper->delegate() == this) helper->setDelegate(nullptr);
}

InterstitialHelper* InterstitialHelper::sharedInstance() {
    // Never released: the ad client may call back at any time.
    static InterstitialHelper* instance = new InterstitialHelper();
    return instance;
}

InterstitialHelper::InterstitialHelper() = default;

InterstitialHelper::~InterstitialHelper() = default;

void InterstitialHelper::setDelegate(InterstitialDelegate* delegate) {
    ge::log("set interstitial delegate");
    m_delegate = delegate;
}

void InterstitialHelper::loadAd() {
    ge::log("load interstitial");
    // Replaces any earlier ad, which the unique pointer then destroys.
    interstitial_ = std::make_unique<services::InterstitialAd>();
    interstitial_->load();
}

bool InterstitialHelper::showInterstitial() {
    ge::log("show interstitial");
    if (!interstitial_ || !interstitial_->isReady()) return false;
    interstitial_->present();
    return true;
}

void InterstitialHelper::interstitialDidDismissScreen() {
    ge::log("interstitialDidDismissScreen");
    if (m_delegate) m_delegate->dissmissInterstitial();
}
