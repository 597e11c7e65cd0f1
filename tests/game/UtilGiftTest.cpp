#include "Util.h"
#include "game/GameDataFixture.h"

#include <gtest/gtest.h>

#include <climits>

namespace game::test {
namespace {

// The gift ledger of the user database: a gift number reaches the wallet once.
class UtilGiftTest : public GameDataFixture {
  protected:
    void SetUp() override {
        GameDataFixture::SetUp();
        Util::initUserData();
        Util::registUser(5, "11111111-2222-3333-4444-555555555555", "");
    }
};

TEST_F(UtilGiftTest, AGiftNumberIsCreditedOnce) {
    EXPECT_FALSE(Util::isGiftCredited(7));
    EXPECT_TRUE(Util::creditGift(7, 50));
    EXPECT_EQ(Util::getCoin(), 150);
    EXPECT_EQ(Util::getPlayCoin(), 150);
    EXPECT_TRUE(Util::isGiftCredited(7));
    // The same gift again is in the wallet already: nothing changes.
    EXPECT_TRUE(Util::creditGift(7, 50));
    EXPECT_TRUE(Util::creditGift(7, 999));
    EXPECT_EQ(Util::getCoin(), 150);
    // Another gift number counts on its own.
    EXPECT_TRUE(Util::creditGift(8, 0));
    EXPECT_TRUE(Util::creditGift(9, 25));
    EXPECT_EQ(Util::getCoin(), 175);
    EXPECT_EQ(queryInt("SELECT count(*) FROM user_gift"), 3);
}

TEST_F(UtilGiftTest, RefusedGiftsChangeNothingAndAreNotRecorded) {
    const struct {
        int wallet;
        int coins;
    } cases[] = {{100, -1}, {100, INT_MIN}, {INT_MAX - 10, 11}, {INT_MAX, 1}};
    for (const auto& c : cases) {
        Util::setCoin(c.wallet);
        EXPECT_FALSE(Util::creditGift(3, c.coins)) << c.coins;
        EXPECT_EQ(Util::getCoin(), c.wallet) << c.coins;
        EXPECT_FALSE(Util::isGiftCredited(3)) << c.coins;
    }
    Util::setCoin(INT_MAX - 10);
    EXPECT_TRUE(Util::creditGift(3, 10));
    EXPECT_EQ(Util::getCoin(), INT_MAX);
}

TEST_F(UtilGiftTest, WalletAndLedgerAreWrittenTogetherOrNotAtAll) {
    // The ledger refuses the record: the coins must not stay in the wallet
    // either, or the gift would be credited again when it comes back.
    execUserDb("CREATE TRIGGER no_ledger BEFORE INSERT ON user_gift BEGIN SELECT RAISE(ABORT, 'full'); END");
    EXPECT_FALSE(Util::creditGift(7, 50));
    EXPECT_EQ(Util::getCoin(), 100);
    EXPECT_EQ(queryInt("SELECT coin FROM user_status"), 100);
    EXPECT_FALSE(Util::isGiftCredited(7));

    // And a wallet that cannot be written records no gift.
    execUserDb("DROP TRIGGER no_ledger");
    execUserDb("CREATE TRIGGER no_wallet BEFORE UPDATE ON user_status BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_FALSE(Util::creditGift(7, 50));
    EXPECT_FALSE(Util::isGiftCredited(7));
    execUserDb("DROP TRIGGER no_wallet");
    EXPECT_TRUE(Util::creditGift(7, 50));
    EXPECT_EQ(Util::getCoin(), 150);
}

TEST_F(UtilGiftTest, AUserDatabaseFromBeforeTheLedgerGetsIt) {
    execUserDb("DROP TABLE user_gift");
    EXPECT_FALSE(Util::isGiftCredited(7));
    EXPECT_TRUE(Util::creditGift(7, 50));
    EXPECT_TRUE(Util::isGiftCredited(7));
    EXPECT_EQ(Util::getCoin(), 150);
}

TEST_F(UtilGiftTest, NoGiftWithoutAUser) {
    wipe();
    Util::initUserData();
    EXPECT_FALSE(Util::creditGift(7, 50));
    EXPECT_FALSE(Util::isGiftCredited(7));
}

}  // namespace
}  // namespace game::test
