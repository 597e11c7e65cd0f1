#pragma once

#include "platform/ApplicationProtocol.h"

#include <functional>
#include <string>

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
    // Hands the address to the system's browser without waiting for it (see
    // openURLWithoutWaiting): false when it could not be handed on at all.
    bool openURL(const std::string& url) override;
    // Hands a web or mail address to the system's browser and returns at once: a
    // browser run in the foreground keeps running beside the game. False at once
    // when the address cannot be handed on (not a web or mail address, no opener
    // on the desktop); answered is not called then. Otherwise answered, when
    // given, learns later on the main thread, in an update of the director's
    // scheduler, whether a browser took it; with a browser in the foreground that
    // is when the browser is closed. Needs no application object.
    static bool openURLWithoutWaiting(const std::string& url, std::function<void(bool opened)> answered);
    // Called with the view's size after a rotation; does nothing.
    virtual void applicationScreenSizeChanged(int newWidth, int newHeight);
};

}  // namespace ge
