/*
 * Answers the window's orientation questions and, after a rotation, reports the platform view's
 * new size to the application.
 */
#include "RootViewController.h"

#include "app/Director.h"
#include "platform/Application.h"
#include "platform/GLView.h"
#include "platform/ios/GEEAGLView.h"

bool RootViewController::shouldAutorotateToInterfaceOrientation(Orientation orientation) const {
    return orientation == LandscapeLeft || orientation == LandscapeRight;
}

void RootViewController::didRotateFromInterfaceOrientation(Orientation from) {
    ge::Director* director = ge::Director::getInstanceIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    GEEAGLView* eaglview = glview ? glview->getEAGLView() : nullptr;
    ge::Application* application = ge::Application::getInstance();
    // Any link may be absent (no director yet, or a GL view without a platform view); the size is
    // then not reported.
    if (eaglview && application) {
        application->applicationScreenSizeChanged(eaglview->getWidth(), eaglview->getHeight());
    }
}
