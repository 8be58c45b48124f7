#pragma once

#include <QObject>
#include <QString>

// How a custom animation runs: once forwards or backwards (from where it stands or from an
// end), repeating, swinging back and forth, or standing still.
namespace CustomAnimationRunningTypes {
Q_NAMESPACE
enum class CustomAnimationRunningType { play, playReverse, loop, mirror, playFromStart, playReverseFromEnd, stop };
Q_ENUM_NS(CustomAnimationRunningType)
} // namespace CustomAnimationRunningTypes

using CustomAnimationRunningType = CustomAnimationRunningTypes::CustomAnimationRunningType;

// "CustomAnimationRunningType." followed by the member name.
QString customAnimationRunningTypeText(CustomAnimationRunningType type);
