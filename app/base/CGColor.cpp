/*
 * Converts colours between QColor and CGColorValue. CGColor reads a QColor in its own spec.
 * colorWithCGColor checks the component count and that every component is finite before it builds
 * a QColor in the matching spec.
 */
#include "app/base/CGColor.h"

#include <algorithm>
#include <cmath>

// The count includes alpha. A value outside the enum gives 0, and colorWithCGColor's switch then
// returns nullopt for it.
int CGColorValue::numberOfComponents(ColorSpace space)
{
    switch (space) {
    case ColorSpace::Gray:
        return 2;
    case ColorSpace::RGB:
    case ColorSpace::ExtendedRGB:
        return 4;
    case ColorSpace::CMYK:
        return 5;
    }
    return 0;
}

namespace CGColor {

std::optional<CGColorValue> CGColor(const QColor& color)
{
    using Space = CGColorValue::ColorSpace;
    switch (color.spec()) {
    case QColor::Invalid:
        return std::nullopt;
    case QColor::Cmyk: {
        float c = 0, m = 0, y = 0, k = 0, a = 0;
        color.getCmykF(&c, &m, &y, &k, &a);
        return CGColorValue{Space::CMYK, {c, m, y, k, a}};
    }
    case QColor::ExtendedRgb: {
        float r = 0, g = 0, b = 0, a = 0;
        color.getRgbF(&r, &g, &b, &a);
        return CGColorValue{Space::ExtendedRGB, {r, g, b, a}};
    }
    // These leave the switch for the conversion below, so HSV and HSL colours come back as RGB
    // components.
    case QColor::Rgb:
    case QColor::Hsv:
    case QColor::Hsl:
        break;
    }
    float r = 0, g = 0, b = 0, a = 0;
    color.toRgb().getRgbF(&r, &g, &b, &a);
    return CGColorValue{Space::RGB, {r, g, b, a}};
}

std::optional<QColor> colorWithCGColor(const std::optional<CGColorValue>& color)
{
    using Space = CGColorValue::ColorSpace;
    // This check keeps the indexed reads below within the list.
    if (!color || color->components.size() != CGColorValue::numberOfComponents(color->colorSpace))
        return std::nullopt;
    const QList<double>& v = color->components;
    if (!std::all_of(v.cbegin(), v.cend(), [](double x) { return std::isfinite(x); }))
        return std::nullopt;
    // Only extended RGB reaches beyond 0...1; the other spaces hold their components to it.
    const bool extended = color->colorSpace == Space::ExtendedRGB;
    // Example: RGB {1.2, -0.1, 0.5, 1} becomes 1, 0, 0.5, 1, while extended RGB keeps 1.2 and
    // -0.1.
    const auto f = [&v, extended](int i) {
        return static_cast<float>(extended ? v.at(i) : std::clamp(v.at(i), 0.0, 1.0));
    };
    switch (color->colorSpace) {
    case Space::Gray:
        // Gray's single white component fills red, green and blue; alpha sits at index 1.
        return QColor::fromRgbF(f(0), f(0), f(0), f(1));
    case Space::RGB:
        return QColor::fromRgbF(f(0), f(1), f(2), f(3));
    case Space::ExtendedRGB:
        return QColor::fromRgbF(f(0), f(1), f(2), f(3)).toExtendedRgb();
    case Space::CMYK:
        return QColor::fromCmykF(f(0), f(1), f(2), f(3), f(4));
    }
    return std::nullopt;
}

} // namespace CGColor
