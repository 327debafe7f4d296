// One step of an action scheme as the recording commands hand it over: the routine's name and
// its values, key and text, in the order they are written.
#pragma once

#include <QString>
#include <utility>
#include <vector>

using SchemeValues = std::vector<std::pair<QString, QString>>;
