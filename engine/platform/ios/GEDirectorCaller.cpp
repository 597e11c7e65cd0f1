/*
 * Keeps one shared caller owning a display link on the main run loop; each tick runs doCaller,
 * which makes the GL view's context current and runs one turn of the director's loop.
 * startMainLoop and setAnimationInterval tear down the old link first, so at most one link runs.
 * destroy stops the link before deleting.
 */
#include "platform/ios/GEDirectorCaller.h"

#include "foundation/DirectorServices.h"
#include "platform/GLView.h"
#include "platform/host/DisplayLink.h"
#include "platform/host/GLContext.h"
#include "platform/host/RunLoop.h"
#include "platform/ios/GEEAGLView.h"

namespace {

GEDirectorCaller* gShared = nullptr;

}  // namespace

GEDirectorCaller* GEDirectorCaller::sharedDirectorCaller() {
    if (!gShared) gShared = new GEDirectorCaller();
    return gShared;
}

void GEDirectorCaller::destroy() {
    if (!gShared) return;
    gShared->stopMainLoop();
    delete gShared;
    gShared = nullptr;
}

GEDirectorCaller::~GEDirectorCaller() {
    stopMainLoop();
}

void GEDirectorCaller::startMainLoop() {
    stopMainLoop();
    // The link captures this; stopMainLoop in the destructor invalidates it, so no tick reaches a
    // deleted caller.
    displayLink_ = ge::host::DisplayLink::create([this](ge::host::DisplayLink&) { doCaller(); });
    displayLink_->setFrameInterval(interval_);
    displayLink_->addToRunLoop(ge::host::RunLoop::main());
}

void GEDirectorCaller::stopMainLoop() {
    if (displayLink_) displayLink_->invalidate();
    displayLink_.reset();
}

void GEDirectorCaller::setAnimationInterval(double interval) {
    stopMainLoop();
    // Example: 0.5 seconds per frame gives 0.5 x 60 = 30 refreshes per frame.
    interval_ = static_cast<int>(interval * 60.0);
    startMainLoop();
}

void GEDirectorCaller::doCaller() {
    // Asks for the director without creating one: after a purge the link may still
    // fire, and a tick must not bring a new director to life.
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    if (!director) return;
    // The context is made current first so the director's GL calls draw into this view.
    if (ge::GLView* glview = director->getOpenGLView()) {
        if (GEEAGLView* view = glview->getEAGLView()) ge::host::GLContext::setCurrent(view->context());
    }
    director->mainLoop();
}
