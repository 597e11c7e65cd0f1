/*
 * Builds a scene holding one sky-coloured layer with the title picture centred on it, for the
 * screen the launch intro leads to.
 */
#include "TitleScenePlaceholder.h"

#include "content/Sprite.h"
#include "foundation/Director.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/Scene.h"

ge::Scene* TitleScenePlaceholder::createScene() {
    ge::Scene* scene = ge::Scene::create();
    ge::LayerColor* layer = ge::LayerColor::create(ge::Color4B(176, 232, 255, 255));
    // Either create failing gives no scene; a picture that fails to load still leaves the bare
    // coloured layer.
    if (!scene || !layer) return nullptr;
    layer->setName("title placeholder");
    const ge::Size winSize = ge::Director::getInstance()->getWinSize();
    if (ge::Sprite* picture = ge::Sprite::create("title.png")) {
        picture->setPosition(winSize.width / 2, winSize.height / 2);
        layer->addChild(picture);
    }
    scene->addChild(layer);
    return scene;
}
