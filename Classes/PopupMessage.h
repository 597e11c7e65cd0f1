#pragma once

#include <string>
#include <utility>

// What a popup of the game says: its words and, on a line of its own below them,
// the place they are about (a file's or a folder's path, an address), or none.
// The popup shows the words whole. A place longer than the window can hold, even
// at the popup's smallest text, is the part that gets shortened, in its middle.
struct PopupMessage {
    // Words alone.
    PopupMessage(std::string words) : words(std::move(words)) {}
    PopupMessage(const char* words) : words(words) {}
    PopupMessage(std::string words, std::string place) : words(std::move(words)), place(std::move(place)) {}

    // The whole message as written: the words, then the place on the next line.
    std::string text() const { return place.empty() ? words : words + "\n" + place; }

    std::string words;
    std::string place;
};
