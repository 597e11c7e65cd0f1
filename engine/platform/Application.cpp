/*
 * Implements the platform's application object: the constructor registers a global pointer, run
 * starts the main loop through the director caller, language queries read the first preferred
 * language, and URL opening is handed to the host. Once an address is handed on, one per-frame
 * scheduler callback keyed by gOpenerWatch polls the running openers and removes itself when none
 * is left. The protocol's destructor ends the script engine manager and then the pool manager.
 */
#include "platform/Application.h"

#include "foundation/AutoreleasePool.h"
#include "foundation/DirectorServices.h"
#include "foundation/Scheduler.h"
#include "foundation/ScriptEngineManager.h"
#include "platform/host/ExternalOpener.h"
#include "platform/host/Locale.h"
#include "platform/ios/GEDirectorCaller.h"

#include <cstring>
#include <string>
#include <utility>

namespace ge {

namespace {

// Set by the constructor and cleared only by the destructor of the same object; a second
// Application replaces the first as the instance.
Application* gApplication = nullptr;

// The target of the scheduler's check on the running openers.
int gOpenerWatch = 0;

// Checks the running openers at every frame, until none is left.
void watchOpeners() {
    DirectorServices* director = DirectorServices::get();
    Scheduler* scheduler = director ? director->getScheduler() : nullptr;
    // Checking for a callback on &gOpenerWatch keeps a second open from adding a second per-frame
    // callback while one is running.
    if (!scheduler || scheduler->hasPerFrameCallback(&gOpenerWatch)) return;
    scheduler->schedulePerFrame(
        [scheduler](float) {
            // A poll that finds no opener left ends the callback, and the next open schedules it
            // again.
            if (host::pollExternalOpeners() == 0) scheduler->unscheduleUpdate(&gOpenerWatch);
        },
        &gOpenerWatch, 0, false);
}

}  // namespace

ApplicationProtocol::~ApplicationProtocol() {
    ScriptEngineManager::destroyInstance();
    PoolManager::destroyInstance();
}

Application::Application() {
    gApplication = this;
}

Application::~Application() {
    if (gApplication == this) gApplication = nullptr;
}

Application* Application::getInstance() {
    return gApplication;
}

int Application::run() {
    if (applicationDidFinishLaunching()) GEDirectorCaller::sharedDirectorCaller()->startMainLoop();
    return 0;
}

void Application::setAnimationInterval(double interval) {
    GEDirectorCaller::sharedDirectorCaller()->setAnimationInterval(interval);
}

LanguageType Application::getCurrentLanguage() {
    static const struct {
        const char* code;
        LanguageType type;
    } languages[] = {
        {"zh", LanguageType::CHINESE},   {"en", LanguageType::ENGLISH},   {"fr", LanguageType::FRENCH},
        {"it", LanguageType::ITALIAN},   {"de", LanguageType::GERMAN},    {"es", LanguageType::SPANISH},
        {"nl", LanguageType::DUTCH},     {"ru", LanguageType::RUSSIAN},   {"ko", LanguageType::KOREAN},
        {"ja", LanguageType::JAPANESE},  {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE},
        {"ar", LanguageType::ARABIC},    {"nb", LanguageType::NORWEGIAN}, {"pl", LanguageType::POLISH},
        {"tr", LanguageType::TURKISH},   {"uk", LanguageType::UKRAINIAN}, {"ro", LanguageType::ROMANIAN},
        {"bg", LanguageType::BULGARIAN},
    };
    // Only the first preferred language counts: the code "pt" gives PORTUGUESE, and a code not in
    // the table gives ENGLISH.
    std::string code = host::languageCode(host::preferredLanguages().front());
    for (const auto& language : languages) {
        if (code == language.code) return language.type;
    }
    return LanguageType::ENGLISH;
}

const char* Application::getCurrentLanguageCode() {
    // One buffer for the process: each call overwrites the last result.
    static char code[3];
    std::string language = host::languageCode(host::preferredLanguages().front());
    std::memset(code, 0, sizeof(code));
    // At most two characters are copied, and the memset leaves the third byte zero, so the result
    // is always terminated.
    std::strncpy(code, language.c_str(), 2);
    return code;
}

ApplicationProtocol::Platform Application::getTargetPlatform() {
    return Platform::OS_IPHONE;
}

bool Application::openURL(const std::string& url) {
    return openURLWithoutWaiting(url, nullptr);
}

bool Application::openURLWithoutWaiting(const std::string& url, std::function<void(bool opened)> answered) {
    if (!host::openExternalURL(url, std::move(answered))) return false;
    // Watching starts only after the host has accepted the address.
    watchOpeners();
    return true;
}

void Application::applicationScreenSizeChanged(int newWidth, int newHeight) {}

}  // namespace ge
