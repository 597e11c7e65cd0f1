#include "scenegraph/Scene.h"

#include "renderer/Renderer.h"

#include <new>

namespace ge {

Scene* Scene::create() {
    auto* scene = new (std::nothrow) Scene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

void Scene::render(Renderer* renderer) {
    visit(renderer, Mat4::IDENTITY, 0);
    renderer->render();
}

}  // namespace ge
