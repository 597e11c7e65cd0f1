#include "platform/host/MessageBox.h"

#include "foundation/Log.h"
#include "platform/host/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace ge::host {

namespace {

// Lines of a box hold at most this many columns, however wide the screen, and at
// least the smaller count, however narrow.
constexpr int kMostColumns = 60;
constexpr int kFewestColumns = 20;
// A column of the box's font is about 7 pixels; 8 keeps a margin. A box may take
// two thirds of the screen's width.
constexpr int kPixelsPerColumn = 8;

// One character of a message: its bytes and what it is.
struct Character {
    std::string bytes;
    char32_t code = 0;
};

// The characters of UTF-8 text; a byte that starts no well-formed sequence is a
// character of its own.
std::vector<Character> charactersOf(const std::string& text) {
    std::vector<Character> characters;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
        if (i + length > text.size()) length = 1;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                length = 1;
                code = lead;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        characters.push_back({text.substr(i, length), code});
        i += length;
    }
    return characters;
}

bool isThai(char32_t c) {
    return c >= 0x0E00 && c <= 0x0E7F;
}

// Columns the character takes: 0 for combining marks, 2 for the wide East Asian scripts.
int columnsOf(char32_t c) {
    if ((c >= 0x0300 && c <= 0x036F) || c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E) ||
        (c >= 0x1160 && c <= 0x11FF) || c == 0x200B) {
        return 0;
    }
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD)) {
        return 2;
    }
    return 1;
}

// Characters that never begin a line.
bool closes(char32_t c) {
    static const char32_t kClosing[] = {')',    ']',    '}',    ',',    '.',    ':',    ';',    '!',    '?',    0x3001,
                                        0x3002, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF01, 0xFF1F, 0xFF09, 0x300D, 0x300F,
                                        0x3011, 0x3015, 0x3009, 0x300B, 0x30FC, 0x30FB, 0x0E2F, 0x0E46};
    return columnsOf(c) == 0 || std::find(std::begin(kClosing), std::end(kClosing), c) != std::end(kClosing);
}

// Characters that never end a line (the Thai vowels written before their consonant among them).
bool opens(char32_t c) {
    static const char32_t kOpening[] = {'(', '[', '{', 0xFF08, 0x300C, 0x300E, 0x3010, 0x3014, 0x3008, 0x300A};
    return (c >= 0x0E40 && c <= 0x0E44) || std::find(std::begin(kOpening), std::end(kOpening), c) != std::end(kOpening);
}

// Where the line breaks before `next` no longer fits: the index of the first
// character of the new line (line.size() for `next` itself).
std::size_t breakPoint(const std::vector<Character>& line, const Character& next, int maxColumns) {
    auto at = [&](std::size_t i) -> const Character& { return i < line.size() ? line[i] : next; };
    std::size_t space = 0, other = 0;
    int columns = 0;
    for (std::size_t i = 1; i <= line.size(); ++i) {
        const char32_t before = line[i - 1].code, after = at(i).code;
        columns += columnsOf(before);
        if (before == ' ') {
            if (columns - 1 >= maxColumns / 2) space = i;
        } else if (after != ' ' && !closes(after) && !opens(before) &&
                   (columnsOf(before) == 2 || columnsOf(after) == 2 || isThai(before) || isThai(after) ||
                    before == '/')) {
            other = i;
        }
    }
    if (space > 0) return space;
    if (other > 0) return other;
    return line.size();
}

int columnsOf(const std::vector<Character>& line) {
    int columns = 0;
    for (const Character& c : line) columns += columnsOf(c.code);
    return columns;
}

std::string joined(const std::vector<Character>& line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1].code == ' ') --end;
    std::string text;
    for (std::size_t i = 0; i < end; ++i) text += line[i].bytes;
    return text;
}

// How many columns a line of a box on the first screen (where a box without a
// parent window goes) may take.
int columnsForScreen() {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0) return kMostColumns;
    return std::clamp(bounds.w * 2 / 3 / kPixelsPerColumn, kFewestColumns, kMostColumns);
}

void logMessage(const std::string& title, const std::string& message, const std::vector<std::string>& buttons) {
    std::string choices;
    for (const std::string& button : buttons) choices += (choices.empty() ? "" : "|") + button;
    ge::log("alert: \"%s\" \"%s\" [%s]", title.c_str(), message.c_str(), choices.c_str());
}

}  // namespace

std::string wrapMessageText(const std::string& message, int maxColumns) {
    if (maxColumns < 1) return message;
    std::string wrapped;
    std::vector<Character> line;
    // A line was just broken: the spaces at the break go.
    bool broken = false;
    for (const Character& c : charactersOf(message)) {
        if (c.code == '\n') {
            wrapped += joined(line) + "\n";
            line.clear();
            broken = false;
            continue;
        }
        while (!line.empty() && columnsOf(c.code) > 0 && columnsOf(line) + columnsOf(c.code) > maxColumns) {
            const auto split = static_cast<std::ptrdiff_t>(breakPoint(line, c, maxColumns));
            wrapped += joined(std::vector<Character>(line.begin(), line.begin() + split)) + "\n";
            line.erase(line.begin(), line.begin() + split);
            while (!line.empty() && line.front().code == ' ') line.erase(line.begin());
            broken = true;
        }
        if (c.code == ' ' && line.empty() && broken) continue;
        broken = false;
        line.push_back(c);
    }
    return wrapped + joined(line);
}

bool canShowMessageBox() {
    Window* window = Window::instance();
    return window && !window->isHeadless();
}

int showMessageBox(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   int escapeButton) {
    logMessage(title, message, buttons);
    if (!canShowMessageBox()) return buttons.empty() ? -1 : 0;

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
    // No parent window: SDL centres a box without one on the screen, while one
    // with a parent is set off from the parent's left edge by half the screen's
    // spare width, and so runs off the right edge of the screen wherever the
    // window is not at the screen's left. The call still blocks the game's window
    // until a button is chosen.
    box.window = nullptr;
    // The box is as wide as its longest line: one long line would run off the screen.
    const std::string text = wrapMessageText(message, columnsForScreen());
    box.title = title.c_str();
    box.message = text.c_str();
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
