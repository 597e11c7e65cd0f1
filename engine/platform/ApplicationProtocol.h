#pragma once

#include <cstdint>
#include <string>

namespace ge {

enum class LanguageType : int32_t {
    ENGLISH = 0,
    CHINESE,
    FRENCH,
    ITALIAN,
    GERMAN,
    SPANISH,
    DUTCH,
    RUSSIAN,
    KOREAN,
    JAPANESE,
    HUNGARIAN,
    PORTUGUESE,
    ARABIC,
    NORWEGIAN,
    POLISH,
    TURKISH,
    UKRAINIAN,
    ROMANIAN,
    BULGARIAN,
};

// What the game implements of the application: its lifecycle callbacks and the
// GL context attributes it wants.
class ApplicationProtocol {
  public:
    enum class Platform : int32_t {
        OS_IPHONE = 4,
        OS_IPAD = 5,
    };

    // Ends the script engine manager and the pool manager.
    virtual ~ApplicationProtocol();
    // The game's start-up; true lets the main loop start.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(double interval) = 0;
    // Chooses the GL context attributes before the view is created.
    virtual void initGLContextAttrs() {}
    virtual LanguageType getCurrentLanguage() = 0;
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    virtual bool openURL(const std::string& url) = 0;
};

}  // namespace ge
