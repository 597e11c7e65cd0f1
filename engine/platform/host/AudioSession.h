#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ge::host {

// The process's audio session: the category that says how its sound mixes with
// other programs' sound, its activation, and interruptions. A desktop has no
// other program taking the output and never interrupts; the test and run options
// below stand in for those events.
class AudioSession {
  public:
    static constexpr const char* kCategoryAmbient = "Ambient";
    static constexpr const char* kCategorySoloAmbient = "SoloAmbient";
    static constexpr const char* kCategoryPlayback = "Playback";
    static constexpr const char* kCategoryPlayAndRecord = "PlayAndRecord";

    // Interruption notice kinds.
    static constexpr int kInterruptionEnded = 0;
    static constexpr int kInterruptionBegan = 1;

    class Delegate {
      public:
        virtual ~Delegate() = default;
        virtual void beginInterruption() = 0;
        virtual void endInterruption() = 0;
    };

    static AudioSession& shared();

    bool setCategory(const std::string& category);
    std::string category() const;
    // False when the session cannot be activated (only with a test option set).
    bool setActive(bool active);
    bool isActive() const;
    bool isOtherAudioPlaying() const;
    // Name of the output route; empty when there is none.
    std::string audioRoute() const;

    void setDelegate(Delegate* delegate);
    Delegate* delegate() const;
    // Observers of interruption notices, called with the notice kind. Returns a
    // token for removeInterruptionObserver.
    int addInterruptionObserver(std::function<void(int kind)> observer);
    void removeInterruptionObserver(int token);

    // Test and run options.
    void setOtherAudioPlaying(bool playing);
    void setAudioRoute(const std::string& route);
    // The next count activations fail.
    void failNextActivations(int count);
    // Delivers an interruption as the system would: to the delegate, then to the observers.
    void interrupt(bool began);

  private:
    AudioSession() = default;

    mutable std::mutex mutex_;
    std::string category_ = kCategorySoloAmbient;
    bool active_ = false;
    bool otherAudioPlaying_ = false;
    std::string route_ = "Speaker";
    int failingActivations_ = 0;
    Delegate* delegate_ = nullptr;
    int nextToken_ = 1;
    std::vector<std::pair<int, std::function<void(int)>>> observers_;
};

}  // namespace ge::host
