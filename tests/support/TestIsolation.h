#pragma once

#include <gtest/gtest.h>

namespace ge::test {

// Puts process-wide engine state back to where a fresh program starts before each
// test and after it: no director (one left alive is purged, as the game's exit
// does), and a GL state cache that remembers nothing, since tests switch between
// GL contexts and the cache's bookkeeping would otherwise describe another one.
// Cheap when there is nothing to undo. At the end of the program the shared audio
// engine is ended, so no output device is still open when the sound library's
// own teardown runs at exit.
class TestIsolation : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;
    void OnTestProgramEnd(const ::testing::UnitTest& unitTest) override;
};

}  // namespace ge::test
