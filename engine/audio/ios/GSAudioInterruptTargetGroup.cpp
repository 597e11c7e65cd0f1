/*
 * Relays mute and enabled settings to a list of audio targets, skipping the relay when a value
 * does not change. Only targets that are also `Ref` objects are retained on add and released on
 * removal or destruction. Other targets are held without ownership.
 */
#include "audio/ios/GSAudioInterruptTargetGroup.h"

#include <algorithm>

namespace ge {

GSAudioInterruptTargetGroup::~GSAudioInterruptTargetGroup() {
    for (GSAudioInterruptTarget* target : _children)
        if (auto* ref = dynamic_cast<Ref*>(target)) ref->release();
}

bool GSAudioInterruptTargetGroup::init() {
    // Capacity only; more than 32 targets still fit.
    _children.reserve(32);
    _mute = false;
    enabled_ = true;
    return true;
}

void GSAudioInterruptTargetGroup::addAudioInterruptTarget(GSAudioInterruptTarget* target) {
    if (!target) return;
    // A new target takes the group's current state even if it differs from its own.
    target->setMute(_mute);
    target->setEnabled(enabled_);
    if (auto* ref = dynamic_cast<Ref*>(target)) ref->retain();
    _children.push_back(target);
}

void GSAudioInterruptTargetGroup::removeAudioInterruptTarget(GSAudioInterruptTarget* target) {
    // Removing a target that is not held does nothing, and removes one entry if it was added
    // twice.
    auto found = std::find(_children.begin(), _children.end(), target);
    if (found == _children.end()) return;
    _children.erase(found);
    if (auto* ref = dynamic_cast<Ref*>(target)) ref->release();
}

void GSAudioInterruptTargetGroup::setMute(bool mute) {
    if (mute == _mute) return;
    _mute = mute;
    for (GSAudioInterruptTarget* target : _children) target->setMute(mute);
}

void GSAudioInterruptTargetGroup::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    for (GSAudioInterruptTarget* target : _children) target->setEnabled(enabled);
}

}  // namespace ge
