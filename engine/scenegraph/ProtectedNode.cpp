/*
 * Keeps a second list of child nodes beside the ordinary children and drives it through the same
 * life cycle. The add and remove methods set each child's parent, z order, tag and arrival number,
 * and call its enter or exit hooks while the node runs. A dirty flag defers sorting until the next
 * visit. The visit then walks both sorted lists with one cursor each, so negative-z children of
 * either list draw before the node itself and the rest draw after it. Enter, exit, cleanup,
 * colour, opacity and camera-mask calls go to the base class first and then to every protected
 * child.
 */
#include "scenegraph/ProtectedNode.h"

#include "foundation/DirectorServices.h"
#include "foundation/ScriptEngineManager.h"

#include <algorithm>
#include <new>

namespace ge {

ProtectedNode::ProtectedNode() = default;

ProtectedNode::~ProtectedNode() {
    // Their parent link must not outlive this node.
    for (Node* child : protectedChildren) child->setParent(nullptr);
    protectedChildren.clear();
}

ProtectedNode* ProtectedNode::create() {
    // Construction has two steps: allocation without throwing, then init. A failed init deletes
    // the node, and deleting null after a failed allocation does nothing.
    ProtectedNode* node = new (std::nothrow) ProtectedNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

void ProtectedNode::addProtectedChild(Node* child) {
    // A null child goes straight to checkNewChild so it is reported under this method's name,
    // since its z order and tag cannot be read.
    if (!child) {
        checkNewChild(child, "addProtectedChild");
        return;
    }
    addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder) {
    if (!child) {
        checkNewChild(child, "addProtectedChild");
        return;
    }
    addProtectedChild(child, localZOrder, child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag) {
    // checkNewChild rejects a child before any of this node's state changes.
    if (!checkNewChild(child, "addProtectedChild")) return;
    // Room is reserved only on the first add, so the first few adds do not reallocate.
    if (protectedChildren.empty()) protectedChildren.reserve(4);
    // Any add unsorts the list; sortAllProtectedChildren restores z order on the next visit.
    reorderProtectedChildDirty = true;
    protectedChildren.pushBack(child);
    child->setLocalZOrder(localZOrder);
    child->setTag(tag);
    child->setParent(this);
    // Each add takes the next value of the shared arrival counter, so a later add always gets a
    // larger number.
    child->setOrderOfArrival(globalOrderOfArrival++);

    // A child joining a running node catches up to the node's stage: it enters and, if the node's
    // enter transition has already finished, it is told that too.
    if (_running) {
        child->onEnter();
        if (transitionFinished) child->onEnterTransitionDidFinish();
    }
    // Brings the new child's displayed colour and opacity in line with this node when cascading is
    // on.
    if (cascadeColorEnabled) updateCascadeColor();
    if (cascadeOpacityEnabled) updateCascadeOpacity();
}

Node* ProtectedNode::getProtectedChildByTag(int tag) {
    // This is a linear search in the current list order. With duplicate tags the first match wins,
    // and which child that is can change after a sort.
    for (Node* child : protectedChildren) {
        if (child && child->getTag() == tag) return child;
    }
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup) {
    if (protectedChildren.empty()) return;
    ssize_t index = protectedChildren.getIndex(child);
    // A child that is not in this list is left untouched, including its parent link.
    if (index == -1) return;
    // The exit hooks run in the same order as when a scene exits: the transition start, then the
    // exit.
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Cleanup runs while the parent link is still set; the entry is erased last.
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    protectedChildren.erase(static_cast<size_t>(index));
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup) {
    if (Node* child = getProtectedChildByTag(tag)) removeProtectedChild(child, cleanup);
}

void ProtectedNode::removeAllProtectedChildren() {
    removeAllProtectedChildrenWithCleanup(true);
}

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup) {
    // Each child gets the same steps as in removeProtectedChild, followed by one clear at the end
    // instead of one erase per child.
    for (Node* child : protectedChildren) {
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    protectedChildren.clear();
}

void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder) {
    // Membership is not checked. The child only gets a new z order and arrival number, and the
    // list is marked for sorting.
    if (!child) return;
    reorderProtectedChildDirty = true;
    child->setOrderOfArrival(globalOrderOfArrival++);
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren() {
    // Sorting happens only after an add or a reorder. std::sort is not stable, so ties between
    // equal z values are settled only by compareNodesByZOrder.
    if (!reorderProtectedChildDirty) return;
    std::sort(protectedChildren.data().begin(), protectedChildren.data().end(), compareNodesByZOrder);
    reorderProtectedChildDirty = false;
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Unlike a plain node, a protected node the camera may not draw hides its whole subtree.
    if (!_visible || !isVisitableByVisitingCamera()) return;
    // processParentFlags updates modelViewTransform. Both lists and the node's own draw use it
    // below.
    uint32_t flags = processParentFlags(parentTransform, parentFlags);

    MatrixStackType modelView = static_cast<MatrixStackType>(0);
    // The stack is pushed and loaded so that drawing in this subtree sees this node's transform;
    // the pop at the end restores the parent's.
    _services->pushMatrix(modelView);
    _services->loadMatrix(modelView, modelViewTransform);

    sortAllChildren();
    sortAllProtectedChildren();

    // Example: ordinary children with z {-2, 0, 3} and protected children with z {-1, 5} draw as
    // -2, -1, the node, protected 5, then ordinary 0 and 3. Past zero, every remaining protected
    // child draws before every remaining ordinary one.
    size_t i = 0, j = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (child->getLocalZOrder() >= 0) break;
        child->visit(renderer, modelViewTransform, flags);
    }
    for (; j < protectedChildren.size(); ++j) {
        Node* child = protectedChildren.at(j);
        if (child->getLocalZOrder() >= 0) break;
        child->visit(renderer, modelViewTransform, flags);
    }
    if (isVisitableByVisitingCamera()) draw(renderer, modelViewTransform, flags);
    for (; j < protectedChildren.size(); ++j) protectedChildren.at(j)->visit(renderer, modelViewTransform, flags);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, modelViewTransform, flags);

    _services->popMatrix(modelView);
}

void ProtectedNode::onEnter() {
    // When both the script-type check and the script engine call succeed, enter stops here,
    // skipping the base enter and the protected children.
    if (scriptType == 2 && ScriptEngineManager::sendNodeEventUnlessFromScript(this, kNodeOnEnter)) return;
    Node::onEnter();
    // A copy is iterated so that a hook which adds or removes protected children does not disturb
    // the loop; the other hooks below do the same.
    Vector<Node*> children = protectedChildren;
    for (Node* child : children) child->onEnter();
}

void ProtectedNode::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    Vector<Node*> children = protectedChildren;
    for (Node* child : children) child->onEnterTransitionDidFinish();
}

void ProtectedNode::onExit() {
    // The base exit runs first and then the parts, the same order as in enter.
    Node::onExit();
    Vector<Node*> children = protectedChildren;
    for (Node* child : children) child->onExit();
}

void ProtectedNode::onExitTransitionDidStart() {
    Node::onExitTransitionDidStart();
    Vector<Node*> children = protectedChildren;
    for (Node* child : children) child->onExitTransitionDidStart();
}

void ProtectedNode::cleanup() {
    Node::cleanup();
    Vector<Node*> children = protectedChildren;
    for (Node* child : children) child->cleanup();
}

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    // The children get this node's displayed opacity, which the base call has just derived from
    // parentOpacity.
    for (Node* child : protectedChildren) child->updateDisplayedOpacity(displayedOpacity);
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    for (Node* child : protectedChildren) child->updateDisplayedColor(displayedColor);
}

void ProtectedNode::disableCascadeColor() {
    // Every child of both lists is reset to white; this node's own displayed colour is not changed
    // here.
    for (Node* child : _children) child->updateDisplayedColor(Color3B(255, 255, 255));
    for (Node* child : protectedChildren) child->updateDisplayedColor(Color3B(255, 255, 255));
}

void ProtectedNode::disableCascadeOpacity() {
    // This node's displayed opacity falls back to its real opacity, and every child of both lists
    // falls back to full opacity (255).
    displayedOpacity = realOpacity;
    for (Node* child : _children) child->updateDisplayedOpacity(255);
    for (Node* child : protectedChildren) child->updateDisplayedOpacity(255);
}

void ProtectedNode::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    // With applyChildren false only this node's mask changes; otherwise the mask reaches every
    // protected descendant.
    if (applyChildren) {
        for (Node* child : protectedChildren) child->setCameraMask(mask, true);
    }
}

}  // namespace ge
