#pragma once

#include <QList>

// A colour as a colour space and its components in that space, alpha last: gray (white, alpha),
// RGB and extended RGB (red, green, blue, alpha; extended components may leave 0...1) and CMYK
// (cyan, magenta, yellow, black, alpha).
struct CGColorValue
{
    enum class ColorSpace
    {
        Gray,
        RGB,
        ExtendedRGB,
        CMYK
    };

    ColorSpace colorSpace = ColorSpace::RGB;
    QList<double> components;

    // The number of components, alpha included, that a colour of `space` has.
    [[nodiscard]] static int numberOfComponents(ColorSpace space);

    friend bool operator==(const CGColorValue&, const CGColorValue&) = default;
};
