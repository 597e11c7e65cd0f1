#pragma once

#include "foundation/Vec2.h"
#include "scenegraph/LayerColor.h"

#include <vector>

namespace ge {
class Node;
class Scene;
}  // namespace ge

// The character select screen: two carousels of the fifteen characters, the upper
// runner's above and the lower runner's below, scrolled one character at a time by
// arrows. The centre character becomes the stored choice when the player owns it on
// that side; one not owned is greyed, nameless and offered for coins. Two centres
// with the same character number show "PAIR!".
class CharaSelectScene : public ge::LayerColor {
  public:
    // The price of a character on one side.
    static constexpr int kCharaPrice = 300;

    enum {
        kTagBg = 0,
        kTagUpperName = 1,
        kTagLowerName = 2,
        kTagUpperLayer = 3,
        kTagLowerLayer = 4,
        kTagCoin = 5,
        kTagPair = 8,
        kTagUpperPrice = 9,
        kTagLowerPrice = 10,
        kTagUpperBase = 10000,
        kTagLowerBase = 20000,
    };

    static ge::Scene* createScene();
    static CharaSelectScene* create();
    ~CharaSelectScene() override;

    void update(float delta) override;
    bool init() override;

    virtual const ge::Vec2& getTouchStartPos() const { return touchStartPos; }
    virtual void setTouchStartPos(const ge::Vec2& pos) { touchStartPos = pos; }
    virtual const ge::Vec2& getTouchEndPos() const { return touchEndPos; }
    virtual void setTouchEndPos(const ge::Vec2& pos) { touchEndPos = pos; }

    // Slide one carousel by one character: left brings the next character in at the
    // right, right the previous one at the left. Ignored while a carousel moves.
    void moveLeft(bool isUpper);
    void moveRight(bool isUpper);
    // Plays the pair effect when both centres show the same character number.
    void checkPair();
    // Offers the character for coins on that side.
    void showBuyPopup(int charaNo, bool isUpper);
    void updateCoinLabel();

    // Tags of the shown characters, left to right: 0-4 upper, 5-9 lower (2 and 7 the centres).
    const int* getShownTags() const { return shownTags; }
    bool isMoving() const { return moving; }

  protected:
    CharaSelectScene() = default;

  private:
    struct Side;
    Side side(bool isUpper);
    // The character at the carousel position (0-14) with its sprite tag.
    int tagAt(bool isUpper, int position) const;
    // A carousel character's look for the slot: centre or not, by ownership.
    void styleChara(ge::Node* chara, bool isUpper, bool centre, bool owned);
    ge::Node* createPriceMenu(int charaNo, bool isUpper);
    // One carousel slides by one character: step -1 to the left (the next character
    // comes in at the right), 1 to the right (the previous one at the left).
    void slide(bool isUpper, int step);
    void finishPurchase(int charaNo, bool isUpper);

    float extraHeight = 0;
    int upperNo = 1;
    int lowerNo = 1;
    int shownTags[10] = {};
    std::vector<int> upperTags;
    std::vector<int> lowerTags;
    bool moving = false;
    ge::Vec2 touchStartPos;
    ge::Vec2 touchEndPos;
};
