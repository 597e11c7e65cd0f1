#pragma once

#include "foundation/Size.h"
#include "scenegraph/LayerColor.h"
#include "ui/EditBoxDelegate.h"

#include <memory>
#include <string>

namespace ge {
class Scene;
}

// The title: title picture, logo, a blinking prompt and the two chosen characters
// over the menu music. On the first start it registers this installation with the
// game server; a registered player is asked for a gift, shown in a popup. A tap
// goes to the stage select screen unless registration has not succeeded. The
// prompt lies wholly on the picture's dark band, between the logo and the trees'
// crowns, at the same height in every language, and a line of it wider than the
// picture is drawn smaller.
//
// The title tells the player when the settings were reset because their file could
// not be read, and where the damaged file was kept (or that it could not be kept):
// every start does until a title has been on the screen with it. When the save
// data cannot be read the prompt says so, the alert names the save data's file
// (and says when its permissions, or its path or the system, keep the game from
// it), taps wait and nothing is registered; a button offers to start again as a
// new player, which happens only once the player has confirmed it
// (NewPlayerPopup). A new start that cannot be made changes nothing and names the
// folder that refused it.
// A first start whose registration fails says so on the prompt; when that is
// because the game's own server was not started for want of descriptors, the
// prompt names the limit of open files that would do instead.
// These alerts come in the game's alert popup on the title itself. The title has
// no text field: the edit-box notifications are answered with nothing.
class TitleScene : public ge::LayerColor, public ge::ui::EditBoxDelegate {
  public:
    enum Tag {
        kTagUpper = 0,
        kTagLower = 1,
        kTagBackground = 2,
        kTagPrompt = 4,
        kTagNewPlayer = 5,  // the menu of the button that starts again as a new player
    };

    static ge::Scene* createScene();
    static TitleScene* create();
    ~TitleScene() override;

    bool init() override;
    void onEnter() override;
    void onExit() override;

    void editBoxEditingDidBegin(ge::ui::EditBox*) override {}
    void editBoxEditingDidEnd(ge::ui::EditBox*) override {}
    void editBoxTextChanged(ge::ui::EditBox*, const std::string&) override {}
    void editBoxReturn(ge::ui::EditBox*) override {}

    // Registers this installation with the game server; the name is not sent.
    void registUserName(const std::string& name);
    // Asks the game server for a gift for this player; nothing is sent while the
    // settings hold no UUID.
    void owabi_check();
    // The gift popup, closed by a tap.
    void showOwabiPopup(const std::string& title, const std::string& message);

    bool isRegistering() const { return registering; }

  protected:
    TitleScene() = default;

    // The prompt shows the text of that number.
    void setPromptText(int textNo);
    // The prompt shows that text.
    void setPrompt(const std::string& text);
    // The prompt tells that the registration failed: the connection failed, or
    // the game's own server was not started for want of descriptors (and the
    // limit of open files that would do).
    void tellRegistrationFailed();
    // The alert that the settings were reset, when they were.
    void tellUnreadableSettings(bool saveDataReadable);
    // The button that offers a new player, under the characters.
    void addNewPlayerButton(float x);
    // Asks, and once confirmed starts again as a new player on a new title.
    void askForNewPlayer();
    // The title has been on the screen with the alert that the settings were reset.
    void settingsNoticeShown(float);

    bool registering = false;
    ge::Size winSize;

  private:
    // Expires with the layer: server replies that arrive later leave the screen alone.
    std::shared_ptr<char> _alive = std::make_shared<char>();
    // The title has left the screen. A gift reply can also come before the title
    // first runs (its request goes out from init); its popup then waits on the layer.
    bool _left = false;
    // This title tells that the settings were reset, and has not yet been on the screen.
    bool _tellsSettings = false;
};
