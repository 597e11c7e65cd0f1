/*
 * Tests, on the director fixture, of how a scene lists and orders its cameras, renders once per
 * visible registered camera, lets camera masks choose what draws, applies its own transform and
 * follows the director's projection; then of how a protected node keeps protected children out of
 * ordinary child operations while mixing them into drawing, entering and opacity. CameraSpy is the
 * probe for the scene tests: each draw appends the visiting camera's depth to a vector the test
 * owns and keeps the transform it was handed. Cameras are listed only while the scene has entered,
 * so most scene tests call onEnter before render and onExit at the end. RecordingNode writes to
 * the fixture's journal for the protected node tests.
 */
#include "app/Director.h"
#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "foundation/AutoreleasePool.h"
#include "scenegraph/Camera.h"
#include "scenegraph/DirectorFixture.h"
#include "scenegraph/ProtectedNode.h"
#include "scenegraph/RecordingNode.h"
#include "scenegraph/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ge {
namespace {

using test::RecordingNode;

// Records the visiting camera's depth with every draw.
class CameraSpy : public Node {
  public:
    // Returns an autoreleased spy, so its lifetime is left to the pool and to whichever parent
    // retains it; the vector passed in must outlive every draw.
    static CameraSpy* create(std::vector<int>* seen) {
        auto* spy = new CameraSpy(seen);
        spy->autorelease();
        return spy;
    }
    void draw(Renderer*, const Mat4& transform, uint32_t) override {
        Camera* camera = Camera::getVisitingCamera();
        // -100 marks a draw with no visiting camera and lies below every depth these tests use, so
        // it cannot be mistaken for a real camera.
        _seen->push_back(camera ? camera->getDepth() : -100);
        // Kept so MovedSceneAppliesItsTransformOnce can compare the model transform the scene
        // passed down.
        lastTransform = transform;
    }
    Mat4 lastTransform;

  private:
    explicit CameraSpy(std::vector<int>* seen) : _seen(seen) {}
    // Not owned: it points at a vector in the calling test's frame.
    std::vector<int>* _seen;
};

class SceneTest : public test::DirectorFixture {
  protected:
    // Shared log that RecordingNode instances append to; each protected node test clears it right
    // before the step it checks.
    std::vector<std::string> journal;
};

TEST_F(SceneTest, NewSceneHoldsOnlyItsDefaultCamera) {
    Scene* scene = Scene::create();
    // The default camera is itself a child, so a fresh scene counts one.
    ASSERT_EQ(scene->getChildrenCount(), 1);
    Camera* camera = scene->getDefaultCamera();
    EXPECT_EQ(scene->getChildren().at(0), camera);
    EXPECT_EQ(camera->getDepth(), 0);
    EXPECT_TRUE(scene->getCameras().empty());
    EXPECT_EQ(camera->getScene(), scene);
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");
    EXPECT_EQ(scene->getContentSize(), director->getWinSize());

    std::vector<int> seen;
    scene->addChild(CameraSpy::create(&seen));
    scene->render(director->getRenderer());
    EXPECT_TRUE(seen.empty());  // no camera registered before the scene enters
}

TEST_F(SceneTest, RemoveAllChildrenKeepsDefaultCameraRegistered) {
    Scene* scene = Scene::create();
    scene->addChild(Node::create());
    scene->onEnter();
    // Entering registers the default camera, the only camera among the children.
    ASSERT_EQ(scene->getCameras().size(), 1u);
    scene->removeAllChildren();
    EXPECT_EQ(scene->getChildrenCount(), 1);
    EXPECT_EQ(scene->getCameras().size(), 1u);
    EXPECT_EQ(scene->getCameras()[0], scene->getDefaultCamera());
    // With cleanup the default camera goes too, and the camera list empties with it.
    scene->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(scene->getChildrenCount(), 0);
    EXPECT_TRUE(scene->getCameras().empty());
    scene->onExit();
}

TEST_F(SceneTest, RendersOncePerVisibleCameraInDepthOrder) {
    Scene* scene = Scene::create();
    std::vector<int> seen;
    scene->addChild(CameraSpy::create(&seen));
    Camera* late = Camera::create();
    late->setDepth(5);
    Camera* early = Camera::create();
    early->setDepth(-2);
    Camera* hidden = Camera::create();
    hidden->setDepth(1);
    hidden->setVisible(false);
    Camera* tie = Camera::create();
    tie->setDepth(5);
    tie->setCameraFlag(2);
    scene->addChild(late);
    scene->addChild(early);
    scene->addChild(hidden);
    scene->addChild(tie);
    scene->onEnter();
    scene->render(director->getRenderer());
    // The camera of flag 2 does not draw a node of mask 1.
    EXPECT_EQ(seen, (std::vector<int>{-2, 0, 5}));
    // Render resets the visiting camera once it is done, so nothing outside render sees a stale
    // camera.
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);

    seen.clear();
    hidden->setVisible(true);
    early->setDepth(7);
    scene->render(director->getRenderer());
    // Making the hidden camera visible adds depth 1, and moving early to depth 7 re-sorts it last:
    // 0, 1, 5, 7.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 5, 7}));

    // Leaving and entering again lists each camera once.
    scene->onExit();
    EXPECT_TRUE(scene->getCameras().empty());
    scene->onEnter();
    // Five cameras: the default one plus the four added; a second onEnter does not list any twice.
    EXPECT_EQ(scene->getCameras().size(), 5u);
    scene->onExit();
}

TEST_F(SceneTest, CameraMaskGatesOwnDrawButProtectedNodeHidesItsSubtree) {
    Scene* scene = Scene::create();
    std::vector<int> parentSeen, childSeen, partSeen, protectedChildSeen;
    CameraSpy* parent = CameraSpy::create(&parentSeen);
    CameraSpy* child = CameraSpy::create(&childSeen);
    child->setCameraMask(2);
    parent->addChild(child);
    scene->addChild(parent);
    ProtectedNode* holder = ProtectedNode::create();
    CameraSpy* part = CameraSpy::create(&partSeen);
    part->setCameraMask(2);
    holder->addProtectedChild(part);
    CameraSpy* ordinary = CameraSpy::create(&protectedChildSeen);
    ordinary->setCameraMask(2);
    holder->addChild(ordinary);
    scene->addChild(holder);  // the holder keeps mask 1
    Camera* second = Camera::create();
    second->setDepth(1);
    second->setCameraFlag(2);
    scene->addChild(second);
    scene->onEnter();
    scene->render(director->getRenderer());
    EXPECT_EQ(parentSeen, std::vector<int>{0});
    // The plain child of mask 2 draws only under the flag-2 camera of depth 1, while its parent
    // draws only under the default camera of depth 0.
    EXPECT_EQ(childSeen, std::vector<int>{1});
    EXPECT_TRUE(partSeen.empty());
    // Unlike the plain parent above, the holder of mask 1 keeps both its protected and its
    // ordinary mask-2 children from drawing under any camera.
    EXPECT_TRUE(protectedChildSeen.empty());
    scene->onExit();
}

TEST_F(SceneTest, MovedSceneAppliesItsTransformOnce) {
    Scene* scene = Scene::create();
    std::vector<int> seen;
    CameraSpy* spy = CameraSpy::create(&seen);
    spy->setPosition(5, 0);
    scene->addChild(spy);
    scene->setPosition(10, 20);
    scene->setScale(2);
    scene->onEnter();
    scene->render(director->getRenderer());
    ASSERT_EQ(seen.size(), 1u);
    // Scene: scale 2 about its centre, moved by (10, 20); the child's origin lands once.
    Vec2 expected = scene->convertToWorldSpace(Vec2(5, 0));
    EXPECT_FLOAT_EQ(spy->lastTransform.m[12], expected.x);
    EXPECT_FLOAT_EQ(spy->lastTransform.m[13], expected.y);
    // With no rotation, element 0 is the x scale, and 2 shows the scene's scale was applied once,
    // not squared.
    EXPECT_FLOAT_EQ(spy->lastTransform.m[0], 2);
    // Drawn through the default camera, the scene still shows moved.
    Mat4 clip = scene->getDefaultCamera()->getViewProjectionMatrix() * spy->lastTransform;
    Mat4 unmoved = scene->getDefaultCamera()->getProjectionMatrix();
    Vec4 origin(0, 0, 0, 1), at, ref;
    clip.transformVector(origin, &at);
    // The reference uses the bare projection with no view matrix: if the default camera's view
    // also carried the scene's move, the two origins would differ by that offset.
    Mat4 reference = unmoved * scene->getNodeToParentTransform() * spy->getNodeToParentTransform();
    reference.transformVector(origin, &ref);
    EXPECT_NEAR(at.x, ref.x, 1e-5f);
    EXPECT_NEAR(at.y, ref.y, 1e-5f);
    scene->onExit();
}

TEST_F(SceneTest, ProjectionChangeResetsOnlyTheDefaultCamera) {
    Scene* scene = Scene::create();
    Camera* extra = Camera::create();
    scene->addChild(extra);
    Camera* camera = scene->getDefaultCamera();
    camera->setPosition3D(Vec3(1, 2, 3));
    extra->setPosition3D(Vec3(1, 2, 3));
    EventCustom event("director_projection_changed");
    // The director announces projection changes with this event name; only the scene's default
    // camera listens and resets itself.
    director->getEventDispatcher()->dispatchEvent(&event);
    EXPECT_EQ(camera->getPosition3D(), Vec3(0, 0, 0));
    EXPECT_EQ(extra->getPosition3D(), Vec3(1, 2, 3));
}

TEST_F(SceneTest, DefaultCameraFollowsTheDirectorsProjection) {
    Scene* scene = Scene::create();
    Camera* camera = scene->getDefaultCamera();
    director->setProjection(Director::Projection::_3D);
    const float zEye = director->getZEye();
    // The expected position and aspect imply the fixture's 320 by 480 window: the camera sits
    // above its centre at the director's eye distance.
    EXPECT_EQ(camera->getPosition3D(), Vec3(160, 240, zEye));
    Mat4 perspective;
    // 60 degrees of vertical view, near plane 10, far plane 240 beyond the eye so the far edge of
    // the window stays inside.
    Mat4::createPerspective(60, 320.0f / 480, 10, zEye + 240, &perspective);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(camera->getProjectionMatrix().m[i], perspective.m[i]) << i;
    // Seen through the camera, the window centre on the ground plane is the clip-space centre.
    Vec4 centre;
    camera->getViewProjectionMatrix().transformVector(Vec4(160, 240, 0, 1), &centre);
    // Dividing by w gives normalized device coordinates, where the view's centre is 0.
    EXPECT_NEAR(centre.x / centre.w, 0, 1e-5f);
    EXPECT_NEAR(centre.y / centre.w, 0, 1e-5f);
    director->setProjection(Director::Projection::_2D);
    EXPECT_EQ(camera->getPosition3D(), Vec3(0, 0, 0));
    EXPECT_EQ(camera->getRotation3D(), Vec3(0, 0, 0));
}

TEST_F(SceneTest, DefaultTwoDimensionalCameraIsTheOrthographicProjection) {
    Camera* camera = Camera::create();
    const Size& size = director->getWinSize();
    Mat4 ortho;
    // With the camera at the origin the view is identity, so the view-projection equals this
    // orthographic matrix spanning depths -1024 to 1024.
    Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024, 1024, &ortho);
    const Mat4& vp = camera->getViewProjectionMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(vp.m[i], ortho.m[i]) << i;
    EXPECT_EQ(camera->getPosition3D(), Vec3(0, 0, 0));
}

TEST_F(SceneTest, LookAtWindowCentreFromAboveGivesNoRotation) {
    Camera* camera = Camera::create();
    const Size& size = director->getWinSize();
    camera->setPosition3D(Vec3(size.width / 2, size.height / 2, director->getZEye()));
    camera->lookAt(Vec3(size.width / 2, size.height / 2, 0), Vec3(0, 1, 0));
    Vec3 r = camera->getRotation3D();
    EXPECT_NEAR(r.x, 0, 1e-3f);
    EXPECT_NEAR(r.y, 0, 1e-3f);
    EXPECT_NEAR(r.z, 0, 1e-3f);
    // A camera at x looking down the axis sees a point straight ahead at the right depth.
    Mat4 point;
    Mat4::createTranslation(size.width / 2, size.height / 2, 0, &point);
    // The point lies straight below the camera, so its depth in view is the eye distance, within
    // 0.01.
    EXPECT_NEAR(camera->getDepthInView(point), director->getZEye(), 1e-2f);
}

TEST_F(SceneTest, CameraDepthChangeMarksOrderOnlyWhenItChanges) {
    Scene* scene = Scene::create();
    std::vector<int> seen;
    scene->addChild(CameraSpy::create(&seen));
    Camera* second = Camera::create();
    scene->addChild(second);
    scene->onEnter();
    scene->render(director->getRenderer());
    // Both cameras start at depth 0, so the spy is drawn twice, once under each.
    EXPECT_EQ(seen, (std::vector<int>{0, 0}));
    // Equal depths keep registration order; moving the default camera behind reorders.
    scene->getDefaultCamera()->setDepth(3);
    // At equal depth the default camera came first by registration; giving it depth 3 moves the
    // second camera ahead at once.
    EXPECT_EQ(scene->getCameras()[0], second);
    scene->onExit();
}

// Protected children

class ProtectedNodeTest : public SceneTest {};

TEST_F(ProtectedNodeTest, ProtectedChildrenAreHiddenFromOrdinaryOperations) {
    ProtectedNode* node = ProtectedNode::create();
    RecordingNode* part = RecordingNode::create("part", &journal);
    node->addProtectedChild(part, 0, 5);
    node->addChild(RecordingNode::create("child", &journal), 0, 5);
    // The protected child is not counted, although both children share tag 5.
    EXPECT_EQ(node->getChildrenCount(), 1);
    // Tag lookup sees only ordinary children, so it returns the ordinary child.
    EXPECT_NE(node->getChildByTag(5), part);
    EXPECT_EQ(node->getProtectedChildByTag(5), part);
    bool found = false;
    node->enumerateChildren("part", [&found](Node*) { return found = true; });
    EXPECT_FALSE(found);
    node->removeAllChildren();
    EXPECT_EQ(node->getProtectedChildByTag(5), part);
    // Removing a node that is not a protected child leaves the list unchanged.
    node->removeProtectedChild(RecordingNode::create("stranger", &journal));
    EXPECT_EQ(node->getProtectedChildren().size(), 1u);
}

TEST_F(ProtectedNodeTest, DrawOrderInterleavesProtectedAndOrdinaryChildren) {
    auto* node = ProtectedNode::create();
    auto* self = RecordingNode::create("self", &journal);
    node->addChild(self, 0);  // stands in for the node's own draw at z 0 among ordinary children
    node->addChild(RecordingNode::create("child-1", &journal), -1);
    node->addChild(RecordingNode::create("child+1", &journal), 1);
    node->addProtectedChild(RecordingNode::create("prot-1", &journal), -1);
    node->addProtectedChild(RecordingNode::create("prot0", &journal), 0);
    journal.clear();
    // A null renderer and flags 0 are enough, since RecordingNode only journals its draws.
    node->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"draw:child-1", "draw:prot-1", "draw:prot0", "draw:self", "draw:child+1"}));
}

TEST_F(ProtectedNodeTest, ProtectedChildrenEnterAfterTheNodeRunsAndTakeOpacity) {
    auto* node = ProtectedNode::create();
    auto* part = RecordingNode::create("part", &journal);
    auto* child = RecordingNode::create("child", &journal);
    node->addProtectedChild(part);
    node->addChild(child);
    journal.clear();
    node->onEnter();
    // Ordinary children enter first; protected ones enter after, when the node already reports
    // running.
    EXPECT_EQ(journal, (std::vector<std::string>{"enter:child", "enter:part(parent running)"}));
    auto* late = RecordingNode::create("late", &journal);
    journal.clear();
    node->addProtectedChild(late);
    // A protected child added to a running node enters at once.
    EXPECT_EQ(journal, (std::vector<std::string>{"enter:late(parent running)"}));
    // Protected and ordinary children draw arrival numbers from one counter, so the later addition
    // ranks after.
    EXPECT_GT(late->getOrderOfArrival(), child->getOrderOfArrival());

    node->setOpacity(100);  // cascading off: protected children follow, ordinary ones do not
    EXPECT_EQ(part->getDisplayedOpacity(), 100);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    node->onExit();
}

}  // namespace
}  // namespace ge
