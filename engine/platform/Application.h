#pragma once

#include "platform/ApplicationProtocol.h"

namespace ge {

// The engine's application object: the one process-wide instance that the game
// specialises. It starts the main loop, sets the frame rate and answers
// questions about the device.
class Application : public ApplicationProtocol {
  public:
    // Registers this object as the process-wide instance.
    Application();
    ~Application() override;

    // The registered instance, or null; never creates one.
    static Application* getInstance();

    // Calls applicationDidFinishLaunching and, when it succeeds, starts the main loop. Returns 0.
    int run();

    void setAnimationInterval(double interval) override;
    LanguageType getCurrentLanguage() override;
    const char* getCurrentLanguageCode() override;
    Platform getTargetPlatform() override;
    bool openURL(const std::string& url) override;
    // Called with the view's size after a rotation; does nothing.
    virtual void applicationScreenSizeChanged(int newWidth, int newHeight);
};

}  // namespace ge
