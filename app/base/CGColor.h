#pragma once

#include "app/base/CGColorValue.h"

#include <QColor>

#include <optional>

// Conversion between QColor and a plain colour value; the components stay in the colour's own
// space.
namespace CGColor {

// The colour's space and components. RGB, HSV and HSL colours give RGB components; an invalid
// colour gives nullopt.
[[nodiscard]] std::optional<CGColorValue> CGColor(const QColor& color);

// The QColor of the value: nullopt for none, and for a value whose number of components does
// not fit its colour space.
[[nodiscard]] std::optional<QColor> colorWithCGColor(const std::optional<CGColorValue>& color);

} // namespace CGColor
