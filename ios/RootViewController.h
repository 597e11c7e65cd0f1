#pragma once

class GEEAGLView;

// The window's root view controller: its view is the engine's platform view.
class RootViewController {
  public:
    enum Orientation {
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 4,
        LandscapeRight = 3,
    };
    // Orientation masks: one bit per orientation value.
    static constexpr unsigned kMaskAllButUpsideDown = (1u << Portrait) | (1u << LandscapeLeft) | (1u << LandscapeRight);

    RootViewController() = default;

    void setView(GEEAGLView* view) { view_ = view; }
    GEEAGLView* view() const { return view_; }
    void setWantsFullScreenLayout(bool on) { fullScreenLayout_ = on; }
    bool wantsFullScreenLayout() const { return fullScreenLayout_; }

    // Older systems' question: only the two landscape orientations.
    bool shouldAutorotateToInterfaceOrientation(Orientation orientation) const;
    unsigned supportedInterfaceOrientations() const { return kMaskAllButUpsideDown; }
    bool shouldAutorotate() const { return true; }
    // Tells the application the view's new size in pixels when the director's GL view has a platform view.
    void didRotateFromInterfaceOrientation(Orientation from);
    bool prefersStatusBarHidden() const { return true; }

  private:
    // Not owned: the window's view hierarchy keeps it.
    GEEAGLView* view_ = nullptr;
    bool fullScreenLayout_ = false;
};
