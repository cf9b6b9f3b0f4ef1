#pragma once

#include <QString>

#include <functional>

#include "core/motion/motionproblem.h"

// Motion problems in words, in whatever language message() speaks. The window names a
// parameter by its field, the command line by its option; the rest is worded alike.
namespace Motion {

// The text of a language key, without placeholders filled.
using MessageLookup = std::function<QString(const QString &key)>;
using ParameterNames = std::function<QString(Parameter)>;

// "front left leg" and so on; legs as in legangles.h.
QString legName(int leg, const MessageLookup &message);

// A number as the problems show it: a whole number without decimals, else up to six
// significant digits ("0.75", "2.5").
QString numberText(double value);

QString describeProblem(const MotionProblem &problem, const ParameterNames &names, const MessageLookup &message);

} // namespace Motion
