#include "support/TestIsolation.h"

#include "app/Director.h"
#include "audio/ios/GSAudioManager.h"
#include "audio/ios/SimpleAudioEngine.h"
#include "network/HttpClient.h"
#include "renderer/GLStateCache.h"
#include "support/GLTestContext.h"

namespace ge::test {

namespace {

void resetEngineState() {
    // The client keeps the scheduler its worker started with; each test gets a new one.
    network::HttpClient::destroyInstance();
    if (Director* director = Director::getInstanceIfExists()) {
        // Its textures and programs live in the shared test context.
        glContext();
        director->end();
        director->mainLoop();
    }
    invalidateStateCache();
}

}  // namespace

void TestIsolation::OnTestStart(const ::testing::TestInfo&) { resetEngineState(); }

void TestIsolation::OnTestEnd(const ::testing::TestInfo&) { resetEngineState(); }

void TestIsolation::OnTestProgramEnd(const ::testing::UnitTest&) {
    SimpleAudioEngine::end();
    GSAudioManager::end();
}

}  // namespace ge::test
