/*
 * Computes an interpolated value from a time fraction and applies it to one retained target
 * through a subclass's setter. modify sends any t below 1 through the interpolator. At t of 1 or
 * more it applies exactly the end value and, if asked, stops the target. Each subclass casts the
 * target to its own type on every call.
 */
#include "audio/ios/GSPropertyModifier.h"

#include "audio/ios/GSLongAudioSource.h"
#include "audio/ios/GSSoundEngine.h"
#include "audio/ios/GSSoundSource.h"

#include <cmath>

namespace ge {

float GSFloatInterpolator::interpolate(float t) const {
    // At t of 1 or beyond the result is exactly end, so rounding never leaves the last value
    // short.
    if (t >= 1.0f) return end;
    switch (interpolationType) {
        case kIT_Linear:
            return start + (end - start) * t;
        case kIT_SCurve:
            // Smoothstep weight 3t²−2t³: t=0.25 gives 0.15625, and t=0.5 gives 0.5.
            return start + (end - start) * (t * t * (3.0f - 2.0f * t));
        case kIT_Exponential:
            // Rising values ease in and falling or equal ones ease out. From 0 to 1 at t=0.5 this
            // gives 2^-5−0.001=0.03025; from 1 to 0 it gives 0.03125.
            if (end > start) {
                // At t=0 the formula would give a tiny negative weight (2^-10−0.001), so start is
                // returned exactly.
                if (t == 0.0f) return start;
                return start + (end - start) * (std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f);
            }
            return start + (end - start) * (1.0f - std::pow(2.0f, -10.0f * t));
        default:
            // An unknown type yields 0, not start.
            return 0;
    }
}

GSPropertyModifier::~GSPropertyModifier() {
    if (_target) _target->release();
}

bool GSPropertyModifier::init(Ref* target, int interpolationType, float startValue, float endValue) {
    if (!target) return false;
    // The new target is retained before the old one is released, so calling init again with the
    // same target never frees it.
    target->retain();
    if (_target) _target->release();
    _target = target;
    _interpolator = GSFloatInterpolator(interpolationType, startValue, endValue);
    _stopTargetWhenComplete = false;
    return true;
}

void GSPropertyModifier::modify(float t) {
    if (!_target) return;
    // Values below 1 never stop the target; only a call at or past the end can.
    if (t < 1.0f) {
        setTargetProperty(_interpolator.interpolate(t));
        return;
    }
    setTargetProperty(_interpolator.end);
    if (_stopTargetWhenComplete) stopTarget();
}

// A modifier made on a target of another kind changes nothing.
template <typename T>
static T* as(Ref* target) {
    return dynamic_cast<T*>(target);
}

void GSSoundSourceFader::setTargetProperty(float value) {
    if (auto* source = as<GSSoundSource>(_target)) source->setGain(value);
}
void GSSoundSourceFader::stopTarget() {
    if (auto* source = as<GSSoundSource>(_target)) source->stop();
}
void GSSoundSourcePanner::setTargetProperty(float value) {
    if (auto* source = as<GSSoundSource>(_target)) source->setPan(value);
}
void GSSoundSourcePanner::stopTarget() {
    if (auto* source = as<GSSoundSource>(_target)) source->stop();
}
void GSSoundSourcePitchBender::setTargetProperty(float value) {
    if (auto* source = as<GSSoundSource>(_target)) source->setPitch(value);
}
void GSSoundSourcePitchBender::stopTarget() {
    if (auto* source = as<GSSoundSource>(_target)) source->stop();
}
void GSSoundEngineFader::setTargetProperty(float value) {
    if (auto* engine = as<GSSoundEngine>(_target)) engine->setMasterGain(value);
}
void GSSoundEngineFader::stopTarget() {
    if (auto* engine = as<GSSoundEngine>(_target)) engine->stopAllSounds();
}
void GSLongAudioSourceFader::setTargetProperty(float value) {
    if (auto* source = as<GSLongAudioSource>(_target)) source->setVolume(value);
}
void GSLongAudioSourceFader::stopTarget() {
    if (auto* source = as<GSLongAudioSource>(_target)) source->pause();
}

}  // namespace ge
