/*
 * Runs the host application loop with an AppController inside an autorelease pool, then destroys
 * two singletons and returns the loop's status.
 */
#include "AppController.h"
#include "AppDelegate.h"
#include "foundation/AutoreleasePool.h"
#include "foundation/Log.h"
#include "foundation/ScriptEngineManager.h"
#include "platform/host/ApplicationMain.h"

namespace {

// The one application object, made before the program entry runs.
AppDelegate s_sharedApplication;

}  // namespace

int main(int argc, char** argv) {
    ge::log("velloria on %s", "ge 3.5");
    int status = 0;
    {
        ge::AutoreleasePool pool("main");
        AppController controller;
        status = ge::host::applicationMain(argc, argv, controller);
    }
    // After the block, so the pool and controller are gone before these singletons go.
    ge::ScriptEngineManager::destroyInstance();
    ge::PoolManager::destroyInstance();
    return status;
}
