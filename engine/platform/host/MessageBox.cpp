#include "platform/host/MessageBox.h"

#include "foundation/Log.h"
#include "platform/host/Window.h"

#include <SDL2/SDL.h>

namespace ge::host {

namespace {

void logMessage(const std::string& title, const std::string& message, const std::vector<std::string>& buttons) {
    std::string choices;
    for (const std::string& button : buttons) choices += (choices.empty() ? "" : "|") + button;
    ge::log("alert: \"%s\" \"%s\" [%s]", title.c_str(), message.c_str(), choices.c_str());
}

}  // namespace

bool canShowMessageBox() {
    Window* window = Window::instance();
    return window && !window->isHeadless();
}

int showMessageBox(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   int escapeButton) {
    logMessage(title, message, buttons);
    if (!canShowMessageBox()) return buttons.empty() ? -1 : 0;
    Window* window = Window::instance();

    if (escapeButton < 0 || escapeButton >= static_cast<int>(buttons.size())) {
        escapeButton = static_cast<int>(buttons.size()) - 1;
    }
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_MessageBoxButtonData button{};
        button.buttonid = static_cast<int>(i);
        button.text = buttons[i].c_str();
        // Return picks the first button and Escape the last unless told otherwise, as a one-button alert expects.
        if (i == 0) button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (static_cast<int>(i) == escapeButton) button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(button);
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = static_cast<SDL_Window*>(window->nativeHandle());
    box.title = title.c_str();
    box.message = message.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        ge::log("host message box: cannot show it: %s", SDL_GetError());
        return -1;
    }
    return chosen;
}

}  // namespace ge::host
