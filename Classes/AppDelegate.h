#pragma once

#include "platform/Application.h"

// The game's application: configures the engine for the device's screen, loads
// the shared sprite sheets and sound effects and runs the first scene. The
// program makes exactly one, before its entry runs.
class AppDelegate : public ge::Application {
  public:
    AppDelegate();
    ~AppDelegate() override;

    // False only when there is no GL view to lay the game onto or the first scene cannot be made.
    bool applicationDidFinishLaunching() override;
    // Stops the frame loop and pauses the music.
    void applicationDidEnterBackground() override;
    // Restarts the frame loop and resumes the music.
    void applicationWillEnterForeground() override;
    // 8 bits per colour channel; no depth or stencil buffer (every screen is
    // drawn in order, without depth test, clipping or masks).
    void initGLContextAttrs() override;

    // Loads the eleven sprite sheets every screen shares into the sprite-frame
    // cache, in their order (the first sheet that names a frame keeps it).
    static void loadSpriteSheets();
};
