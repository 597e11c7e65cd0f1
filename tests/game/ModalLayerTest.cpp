#include "ModalLayer.h"
#include "Util.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "game/ButtonFinder.h"
#include "game/PopupDrawingFixture.h"
#include "platform/host/TextDrawer.h"
#include "scenegraph/DirectorFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace game::test {
namespace {

// A 320 x 480 window whose screen has its own touch listener behind everything;
// touches go in through the view, in window coordinates, and reach the listeners
// through the director's event dispatcher.
class ModalLayerTest : public ge::test::DirectorFixture {
  protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        scene = ge::Scene::create();
        addScreenBehind(scene, touchesBehind);
        runScene(scene);
    }

    ModalLayer* cover() {
        ModalLayer* layer = ModalLayer::create();
        scene->addChild(layer);
        director->drawScene();
        return layer;
    }

    void begin(float x, float y) { send(&ge::GLView::handleTouchesBegin, x, y); }
    void end(float x, float y) { send(&ge::GLView::handleTouchesEnd, x, y); }
    void tap(float x, float y) {
        begin(x, y);
        end(x, y);
    }
    void send(void (ge::GLView::*handler)(int, intptr_t[], float[], float[]), float x, float y) {
        intptr_t id = 3;
        (director->getOpenGLView()->*handler)(1, &id, &x, &y);
    }

    ge::Scene* scene = nullptr;
};

TEST_F(ModalLayerTest, CoversTheWindowInvisiblyAboveTheScreen) {
    ModalLayer* layer = cover();
    EXPECT_EQ(layer->getContentSize(), ge::Size(320, 480));
    EXPECT_EQ(layer->getBoundingBox(), ge::Rect(0, 0, 320, 480));
    EXPECT_EQ(layer->getLocalZOrder(), 999);
    EXPECT_EQ(layer->getOpacity(), 0);

    tap(10, 10);
    tap(300, 470);
    EXPECT_EQ(touchesBehind, 0);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->getParent(), scene);
}

TEST_F(ModalLayerTest, HideOnTouchHidesWhileTheFingerIsDown) {
    ModalLayer* layer = cover();
    layer->setHideOnTouch(true);
    layer->setCloseOnTouch(true);  // hiding wins
    begin(100, 100);
    EXPECT_FALSE(layer->isVisible());
    // A hidden layer still holds the screen back.
    begin(50, 50);
    end(100, 100);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->getParent(), scene);
    EXPECT_EQ(touchesBehind, 0);
}

TEST_F(ModalLayerTest, CloseOnTouchRemovesTheLayerAndTheNextTapGetsThrough) {
    const auto before = scene->getChildrenCount();
    {
        // The scene is the layer's only owner, as after the frame that made it:
        // the tap that removes the layer also ends it.
        ge::AutoreleasePool frame("frame");
        cover()->setCloseOnTouch(true);
    }
    ASSERT_EQ(scene->getChildrenCount(), before + 1);
    begin(100, 100);
    EXPECT_EQ(scene->getChildrenCount(), before);
    end(100, 100);
    EXPECT_EQ(touchesBehind, 0);
    tap(100, 100);
    EXPECT_EQ(touchesBehind, 1);
}

TEST_F(ModalLayerTest, AMenuOnTheLayerStillGetsItsTouches) {
    ModalLayer* layer = cover();
    int activations = 0;
    ge::Node* image = ge::Node::create();
    image->setContentSize(ge::Size(100, 40));
    auto* item = ge::MenuItemSprite::create(image, nullptr, [&](ge::Ref*) { ++activations; });
    ge::Menu* menu = ge::Menu::create(item, nullptr);
    layer->addChild(menu);
    director->drawScene();

    // The menu sits at the layer's centre, which is the window's centre.
    tap(160, 240);
    EXPECT_EQ(activations, 1);
    tap(20, 20);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(touchesBehind, 0);
}

// Long alerts in every language: the save data's with a file's place on a line of
// its own, and one without a title, whose text is centred.
struct LongAlert {
    int textNo;
    bool titled;
};
const LongAlert kLongAlerts[] = {{Util::kTextUnreadableMessage, true},
                                 {Util::kTextSaveDataRefused, true},
                                 {Util::kTextSaveDataShut, true},
                                 {Util::kTextNoBrowser, false}};
const char* const kLongPlace = "/home/a-player-with-a-long-name/.local/share/velloria/UserDefaults.plist.unreadable-2";

TEST_F(PopupDrawingTest, AnAlertKeepsItsTextInsideTheFrameAboveItsButtonAndFitsTheWindow) {
    for (int lang = Util::kLangEnglish; lang <= Util::kLangThai; ++lang) {
        for (const LongAlert& alert : kLongAlerts) {
            SCOPED_TRACE("language " + std::to_string(lang) + ", text " + std::to_string(alert.textNo));
            Util::setLang(lang);
            const std::string title = alert.titled ? Util::getText(Util::kTextSaveData) : "";
            const std::string message = Util::getText(alert.textNo) + "\n" + kLongPlace;
            ModalLayer* popup = ModalLayer::showAlertPopup(scene, title, message, "OK");
            ASSERT_NE(popup, nullptr);
            drawFrame();

            const ge::Rect frame = frameInTheMiddle(popup);
            std::vector<std::string> texts;
            for (ge::Label* label : labelsOf(popup)) texts.push_back(label->getString());
            const std::vector<std::string> expected =
                alert.titled ? std::vector<std::string>{title, message} : std::vector<std::string>{message};
            EXPECT_EQ(texts, expected);
            ge::MenuItemSprite* ok = ButtonFinder::byCaption(popup, "OK");
            ASSERT_NE(ok, nullptr);
            const ge::Rect button = ok->getBoundingBox();
            const ge::Vec2 buttonOrigin = ok->getParent()->convertToWorldSpace(button.origin);
            EXPECT_GE(buttonOrigin.y, frame.getMinY());
            // The text stands above the button, all of it in the frame.
            const ge::Vec2 textBottom = labelsOf(popup).back()->convertToWorldSpace(ge::Vec2::ZERO);
            EXPECT_GE(textBottom.y, buttonOrigin.y + button.size.height);
            EXPECT_NO_FATAL_FAILURE(expectTextKeepsItsMargin(popup, buttonOrigin.y + button.size.height));
            EXPECT_EQ(inkIn(ge::Rect(frame.getMinX(), frame.getMaxY() - 12, frame.size.width, 8)), 0) << "top margin";
            popup->removeFromParentAndCleanup(true);
        }
    }
}

// Places longer than a line, as alerts show them: addresses in the no-browser
// alert and a save-data folder with a long name. Some hold a run of letters
// longer than the popup's line, which can only break between two letters.
struct LongPlace {
    int textNo;
    bool titled;
    const char* place;
    bool breaksBetweenLetters;
};
const LongPlace kLongPlaces[] = {
    {Util::kTextNoBrowser, false, "https://velloria.example.org/support/support.php?lang=en%2Fvelloria.example.org",
     false},
    {Util::kTextNoBrowser, false,
     "https://velloria.example.org/support/support.php?lang=en&return=velloria.example.org%2Fsupport.php%3Flang%3Den",
     true},
    {Util::kTextUnreadableMessage, true,
     "/home/player/SavedGamesAndSettingsOfAllMyFavouriteGamesTogether/velloria/app.db", true},
};

// An address or a path in an alert wraps inside itself, within the frame, and is
// drawn as it is written: the message's lines, laid out as its label draws them,
// hold the message's characters and nothing else (a hyphen added at a break
// would have the player type a wrong address).
TEST_F(PopupDrawingTest, AnAlertWrapsAddressesAndPathsWithoutAddingHyphens) {
    using ge::host::TextDrawer;
    const float scale = director->getContentScaleFactor();
    for (int lang : {Util::kLangEnglish, Util::kLangJapanese, Util::kLangTraditionalChinese}) {
        for (const LongPlace& alert : kLongPlaces) {
            SCOPED_TRACE("language " + std::to_string(lang) + ", text " + std::to_string(alert.textNo));
            Util::setLang(lang);
            const std::string place = alert.place;
            const std::string message = Util::getText(alert.textNo) + "\n" + place;
            ModalLayer* popup = ModalLayer::showAlertPopup(
                scene, alert.titled ? Util::getText(Util::kTextSaveData) : "", message, "OK");
            ASSERT_NE(popup, nullptr);
            drawFrame();
            ge::Label* label = labelsOf(popup).back();
            ASSERT_EQ(label->getString(), message);

            // The label's font and width in pixels, as its texture is drawn.
            const TextDrawer::Font font{label->getSystemFontName(),
                                        static_cast<float>(static_cast<int>(label->getSystemFontSize() * scale))};
            const float width = label->getDimensions().width * scale;
            float measuredWidth = 0, measuredHeight = 0;
            ASSERT_TRUE(TextDrawer::measure(message, font, width, 0, measuredWidth, measuredHeight));
            ASSERT_NEAR(label->getContentSize().height * scale, std::ceil(measuredHeight), 1)
                << "the lines are not those the label draws";
            EXPECT_LE(measuredWidth, width);

            const std::vector<std::string> lines = TextDrawer::lines(message, font, width);
            std::string joined;
            std::string shown;
            const size_t placeStart = message.size() - place.size();
            int placeLines = 0;
            int breaksBetweenLetters = 0;
            const auto letter = [&message](size_t at) {
                return std::isalnum(static_cast<unsigned char>(message[at])) != 0;
            };
            for (const std::string& line : lines) {
                const size_t at = joined.size();
                if (at >= placeStart && at < message.size()) {
                    ++placeLines;
                    if (at > placeStart && letter(at - 1) && letter(at)) ++breaksBetweenLetters;
                }
                joined += line;
                std::string drawn = line;
                Util::replaceAll(drawn, "\n", "\\n");
                shown += "[" + drawn + "]";
            }
            EXPECT_EQ(joined, message) << "drawn as " << shown;
            EXPECT_GE(placeLines, 2) << "the place is not wrapped: " << shown;
            if (alert.breaksBetweenLetters) {
                EXPECT_GE(breaksBetweenLetters, 1) << "drawn as " << shown;
            }

            ge::MenuItemSprite* ok = ButtonFinder::byCaption(popup, "OK");
            ASSERT_NE(ok, nullptr);
            const ge::Rect button = ok->getBoundingBox();
            const float buttonTop = ok->getParent()->convertToWorldSpace(button.origin).y + button.size.height;
            EXPECT_NO_FATAL_FAILURE(expectTextKeepsItsMargin(popup, buttonTop));
            popup->removeFromParentAndCleanup(true);
        }
    }
}

// The title's gift popup keeps its text off the frame's sides too.
TEST_F(PopupDrawingTest, TheGiftPopupKeepsItsTextOffTheFramesSides) {
    const std::string message =
        "We are sorry for the long wait while the game server was down. Please take these coins as our apology, "
        "with our thanks for playing.";
    ModalLayer* popup = ModalLayer::showMessagePopup(scene, "Sorry", message);
    ASSERT_NE(popup, nullptr);
    drawFrame();
    EXPECT_EQ(frameOf(popup).size, ge::Size(300, 350));
    EXPECT_NO_FATAL_FAILURE(expectTextKeepsItsMargin(popup, frameOf(popup).getMinY() + 4));
}

// An alert goes only with its button: the taps a player makes on the screen (a
// jump, the next choice) must not take it away unread, nor reach the screen.
TEST_F(PopupDrawingTest, OnlyTheAlertsButtonClosesIt) {
    ModalLayer* popup = ModalLayer::showAlertPopup(scene, "", "No movie is available now.", "OK");
    ASSERT_NE(popup, nullptr);
    drawFrame();
    const ge::Rect frame = frameOf(popup);
    for (const ge::Vec2& at :
         {ge::Vec2(160, 20), ge::Vec2(frame.getMinX() + frame.size.width / 2, frame.getMaxY() - 10)}) {
        tap(at);
        drawFrame();
        EXPECT_EQ(popup->getParent(), scene);
    }
    EXPECT_EQ(touchesBehind, 0);
    ge::MenuItemSprite* ok = ButtonFinder::byCaption(popup, "OK");
    ASSERT_NE(ok, nullptr);
    tap(ButtonFinder::centreOf(ok));
    drawFrame();
    for (ge::Node* child : scene->getChildren()) EXPECT_EQ(dynamic_cast<ModalLayer*>(child), nullptr);
    EXPECT_EQ(touchesBehind, 0);
    tap(ge::Vec2(160, 284));
    EXPECT_EQ(touchesBehind, 1);
}

}  // namespace
}  // namespace game::test
