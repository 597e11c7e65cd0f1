/*
 * Exercises event records and listeners without a dispatcher. It covers touch point history, the
 * data events keep, which callbacks make each listener kind available, listener IDs and fresh
 * state, how keyboard and acceleration listeners route an event, and what clone copies. Listeners
 * are driven directly through getOnEvent or their callbacks. The last test routes text input and
 * keyboard notices through the IME dispatcher singleton, using a delegate that logs into the
 * fixture's journal, and unregisters its stack delegates before it leaves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "events/EventAcceleration.h"
#include "events/EventCustom.h"
#include "events/EventFocus.h"
#include "events/EventKeyboard.h"
#include "events/EventListenerAcceleration.h"
#include "events/EventListenerCustom.h"
#include "events/EventListenerKeyboard.h"
#include "events/EventListenerTouchAllAtOnce.h"
#include "events/EventListenerTouchOneByOne.h"
#include "events/EventTouch.h"
#include "events/IMEDispatcher.h"
#include "events/Touch.h"
#include "foundation/AutoreleasePool.h"

namespace ge {
namespace {

// Gives each test an autorelease pool for objects made by create() and a journal for callbacks to
// log into.
class EventListenerTest : public ::testing::Test {
  protected:
    AutoreleasePool pool{"listener test"};
    std::vector<std::string> journal;
};

TEST_F(EventListenerTest, TouchRecordsKeepStartAndPreviousPoints) {
    Touch* touch = new Touch();
    // The first setTouchInfo sets the start, previous and current points to the same value.
    touch->setTouchInfo(3, 10, 20);
    EXPECT_EQ(touch->getId(), 3);
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch->getLocationInView(), Vec2(10, 20));
    // A second update moves current to the new point; previous keeps the old current and start
    // stays put.
    touch->setTouchInfo(3, 12, 25);
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch->getPreviousLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch->getLocationInView(), Vec2(12, 25));
    touch->release();

    // A fresh EventTouch is of type TOUCH and carries no touches.
    EventTouch event;
    EXPECT_EQ(event.getType(), Event::Type::TOUCH);
    EXPECT_TRUE(event.getTouches().empty());
}

TEST_F(EventListenerTest, EventRecordsKeepWhatTheyWereGiven) {
    auto* losing = reinterpret_cast<ui::Widget*>(0x10);
    auto* getting = reinterpret_cast<ui::Widget*>(0x20);
    EventFocus focus(losing, getting);
    EXPECT_EQ(focus.getWidgetGetFocus(), getting);
    EXPECT_EQ(focus.getWidgetLoseFocus(), losing);
    EXPECT_EQ(focus.getType(), Event::Type::FOCUS);

    Acceleration sample;
    sample.x = 1;
    sample.y = 2;
    sample.z = 3;
    sample.timestamp = 4;
    EventAcceleration event(sample);
    // Changing the sample afterwards leaves the event's value at 1, so the event keeps its own
    // copy.
    sample.x = 99;
    EXPECT_EQ(event.getAcceleration()->x, 1);
    EXPECT_EQ(event.getAcceleration()->timestamp, 4);
}

TEST_F(EventListenerTest, AvailabilityByKind) {
    auto* single = EventListenerTouchOneByOne::create();
    single->onTouchMoved = [](Touch*, Event*) {};
    single->onTouchEnded = [](Touch*, Event*) {};
    single->onTouchCancelled = [](Touch*, Event*) {};
    // Moved, ended and cancelled alone are not enough, because a one-by-one listener needs
    // onTouchBegan.
    EXPECT_FALSE(single->checkAvailable());
    single->onTouchBegan = [](Touch*, Event*) { return true; };
    EXPECT_TRUE(single->checkAvailable());

    auto* multi = EventListenerTouchAllAtOnce::create();
    EXPECT_FALSE(multi->checkAvailable());
    // Any single callback, here cancelled, makes an all-at-once listener available.
    multi->onTouchesCancelled = [](const std::vector<Touch*>&, Event*) {};
    EXPECT_TRUE(multi->checkAvailable());

    EXPECT_FALSE(EventListenerCustom::create("x", nullptr)->checkAvailable());
    EXPECT_TRUE(EventListenerCustom::create("x", [](EventCustom*) {})->checkAvailable());
    // Acceleration listeners count as available even with a null callback.
    EXPECT_TRUE(EventListenerAcceleration::create(nullptr)->checkAvailable());

    auto* keys = EventListenerKeyboard::create();
    EXPECT_FALSE(keys->checkAvailable());
    // onKeyReleased alone is enough to make a keyboard listener available.
    keys->onKeyReleased = [](EventKeyboard::KeyCode, Event*) {};
    EXPECT_TRUE(keys->checkAvailable());
}

TEST_F(EventListenerTest, ListenerIdsAndFreshState) {
    auto* single = EventListenerTouchOneByOne::create();
    EXPECT_EQ(single->getListenerID(), "__ge_touch_one_by_one");
    EXPECT_EQ(EventListenerTouchAllAtOnce::create()->getListenerID(), "__ge_touch_all_at_once");
    EXPECT_EQ(EventListenerKeyboard::create()->getListenerID(), "__ge_keyboard");
    EXPECT_EQ(EventListenerAcceleration::create(nullptr)->getListenerID(), "__ge_acceleration");
    EXPECT_EQ(EventListenerCustom::create("game_over", nullptr)->getListenerID(), "game_over");
    // A new listener is unregistered and paused, but enabled.
    EXPECT_FALSE(single->isRegistered());
    EXPECT_TRUE(single->isPaused());
    EXPECT_TRUE(single->isEnabled());
}

TEST_F(EventListenerTest, KeyboardAdapterCallsOnlyTheMatchingCallback) {
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](EventKeyboard::KeyCode, Event*) { journal.push_back("pressed"); };
    EventKeyboard release(EventKeyboard::KeyCode::KEY_BACK, false);
    // A key release with no onKeyReleased set calls nothing, not even onKeyPressed.
    keys->getOnEvent()(&release);
    EXPECT_TRUE(journal.empty());
    keys->onKeyReleased = [this](EventKeyboard::KeyCode code, Event*) {
        journal.push_back(code == EventKeyboard::KeyCode::KEY_BACK ? "released back" : "released other");
    };
    keys->getOnEvent()(&release);
    EventKeyboard press(EventKeyboard::KeyCode::KEY_MENU, true);
    keys->getOnEvent()(&press);
    EXPECT_EQ(journal, (std::vector<std::string>{"released back", "pressed"}));
}

TEST_F(EventListenerTest, AccelerationListenerWithoutCallbackIgnoresEvents) {
    auto* listener = EventListenerAcceleration::create(nullptr);
    Acceleration sample;
    EventAcceleration event(sample);
    listener->getOnEvent()(&event);  // must not call an empty function
    double seen = 0;
    listener->onAccelerationEvent = [&seen](Acceleration* acc, Event*) { seen = acc->z; };
    sample.z = -9.8;
    EventAcceleration second(sample);
    // A callback set after create is used on the next event.
    listener->getOnEvent()(&second);
    EXPECT_EQ(seen, -9.8);
}

TEST_F(EventListenerTest, CloneCopiesCallbacksClaimsAndSwallow) {
    auto* single = EventListenerTouchOneByOne::create();
    single->onTouchBegan = [this](Touch*, Event*) {
        journal.push_back("began");
        return true;
    };
    single->setSwallowTouches(true);
    Touch* a = new Touch();
    Touch* b = new Touch();
    // Claimed touches are assigned through the returned reference.
    single->getClaimedTouches() = {a, b};
    single->setRegistered(true);
    single->setPaused(false);
    EventListenerTouchOneByOne* copy = single->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getClaimedTouches(), (std::vector<Touch*>{a, b}));
    EXPECT_TRUE(copy->isSwallowTouches());
    // Registration and pause state are not carried over, so the clone starts unregistered and
    // paused like a new listener.
    EXPECT_FALSE(copy->isRegistered());
    EXPECT_TRUE(copy->isPaused());
    copy->onTouchBegan(a, nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"began"}));

    auto* custom = EventListenerCustom::create("tick", [this](EventCustom* e) { journal.push_back(e->getEventName()); });
    // The custom clone keeps the event name as its ID and calls the same callback.
    EventListenerCustom* customCopy = custom->clone();
    EXPECT_EQ(customCopy->getListenerID(), "tick");
    EventCustom tick("tick");
    customCopy->getOnEvent()(&tick);
    EXPECT_EQ(journal.back(), "tick");
    a->release();
    b->release();
}

// Logs each IME call as its name plus the call into a journal it does not own.
class RecordingDelegate : public IMEDelegate {
  public:
    RecordingDelegate(std::string name, std::vector<std::string>* journal) : _name(std::move(name)), _journal(journal) {}
    void insertText(const char* text, size_t len) override {
        _journal->push_back(_name + " text " + std::string(text, len));
    }
    void deleteBackward() override { _journal->push_back(_name + " delete"); }
    void keyboardWillShow(IMEKeyboardNotificationInfo&) override { _journal->push_back(_name + " will show"); }
    void keyboardDidHide(IMEKeyboardNotificationInfo&) override { _journal->push_back(_name + " did hide"); }

  private:
    std::string _name;
    std::vector<std::string>* _journal;
};

TEST_F(EventListenerTest, TextInputReachesAttachedReceiverAndNoticesReachAll) {
    IMEDispatcher* ime = IMEDispatcher::getInstance();
    RecordingDelegate a("A", &journal), b("B", &journal);
    IMEKeyboardNotificationInfo info;
    // Nobody registered: nothing happens.
    ime->dispatchInsertText("x", 1);
    ime->dispatchKeyboardWillShow(info);
    EXPECT_TRUE(journal.empty());

    ime->addDelegate(&a);
    // The expectations show that attachDelegate also makes b receive notices, while text and
    // delete go to the attached b only.
    ime->attachDelegate(&b);
    ime->dispatchKeyboardWillShow(info);
    ime->dispatchInsertText("hi", 2);
    // Null text and zero length are both ignored, so neither adds a journal line.
    ime->dispatchInsertText(nullptr, 2);
    ime->dispatchInsertText("ignored", 0);
    ime->dispatchDeleteBackward();
    EXPECT_EQ(journal, (std::vector<std::string>{"A will show", "B will show", "B text hi", "B delete"}));

    journal.clear();
    // With b removed nothing is attached, so text reaches nobody while the notice still reaches A.
    ime->removeDelegate(&b);
    ime->dispatchInsertText("x", 1);
    ime->dispatchKeyboardDidHide(info);
    EXPECT_EQ(journal, (std::vector<std::string>{"A did hide"}));
    // The dispatcher is a singleton and a lives on the stack, so it must be removed before the
    // test returns.
    ime->removeDelegate(&a);
}

}  // namespace
}  // namespace ge
