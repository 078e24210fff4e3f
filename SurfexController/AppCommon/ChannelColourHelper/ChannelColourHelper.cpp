/*
 * Turns a unit's colour code into a colour keyword and blends two colours in CIE LCh. A blend
 * takes both ends through RgbToLch, interpolates lightness, chroma and hue, and comes back through
 * LchToRgb, whose steps undo the first conversion in reverse order. A NaN hue marks a grey
 * throughout and has to be tested before any arithmetic on it. The functions keep no state between
 * calls.
 */
#include "ChannelColourHelper.h"

#include "ZKNetTrace.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kDecodeThreshold = 0.04045;
constexpr double kLinearSlope = 12.92;
constexpr double kGamma = 2.4;
constexpr double kOffset = 0.055;
constexpr double kScale = 1.055;
// Where the linear and the power branch of the encoding meet within rounding.
constexpr double kEncodeThreshold = 0.00304;

// The D65 white point scaled to Y = 1, which is why y is never divided by a white value.
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteZ = 1.08883;

// The cube root and the straight line meet at the threshold (6/29)^3, where both give 6/29; the
// inverse therefore switches at 6/29.
constexpr double kLabThreshold = 216.0 / 24389.0;
constexpr double kLabSlope = 841.0 / 108.0;
constexpr double kLabOffset = 4.0 / 29.0;
constexpr double kLabInverseThreshold = 6.0 / 29.0;
constexpr double kLabInverseSlope = 3.0 * (6.0 / 29.0) * (6.0 / 29.0);

constexpr double kPi = 3.14159265358979323846;
// Below this chroma a colour is grey and has no hue.
constexpr double kMinimumChroma = 0.001;

const std::array<const char *, 8> kChannelColourNames = {
    "darkgrey", "red", "green", "yellow", "blue", "magenta", "cyan", "lightgrey",
};

} // namespace

QString cChannelColourHelper::ChannelColourToQString(int code)
{
    // Checked before the cast to size_t, which would turn a negative code into a huge index. An
    // unknown code such as 8 is logged and shown like code 0.
    if (code < 0 || code >= int(kChannelColourNames.size())) {
        ZKNET_ERROR("Un-known channel colour %d", code);
        return QStringLiteral("darkgrey");
    }
    return QString::fromLatin1(kChannelColourNames[size_t(code)]);
}

double cChannelColourHelper::SrgbToLinear(double value)
{
    const double u = value / 255.0;
    if (u <= kDecodeThreshold)
        return u / kLinearSlope;
    return std::pow((u + kOffset) / kScale, kGamma);
}

double cChannelColourHelper::LinearToSrgb(double linear)
{
    // Negative input, which LchToRgb can produce, takes the linear branch; std::pow would give NaN
    // for it.
    const double encoded = linear <= kEncodeThreshold
        ? kLinearSlope * linear
        : kScale * std::pow(linear, 1.0 / kGamma) - kOffset;
    return encoded * 255.0;
}

double cChannelColourHelper::LabF(double t)
{
    if (t > kLabThreshold)
        return std::cbrt(t);
    return kLabSlope * t + kLabOffset;
}

double cChannelColourHelper::LabFInverse(double t)
{
    if (t > kLabInverseThreshold)
        return t * t * t;
    return (t - kLabOffset) * kLabInverseSlope;
}

void cChannelColourHelper::RgbToLch(double red, double green, double blue, double &L, double &c,
                                    double &h)
{
    const double r = SrgbToLinear(red);
    const double g = SrgbToLinear(green);
    const double b = SrgbToLinear(blue);

    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
    const double z = (0.0193339 * r + 0.119192 * g + 0.9503041 * b) / kWhiteZ;

    const double fx = LabF(x);
    const double fy = LabF(y);
    const double fz = LabF(z);

    L = 116.0 * fy - 16.0;
    const double labA = 500.0 * (fx - fy);
    const double labB = 200.0 * (fy - fz);
    c = std::sqrt(labA * labA + labB * labB);
    // Near zero chroma the angle would be rounding noise. Otherwise atan2's negative angles are
    // moved into 0..360, so -90 becomes 270.
    if (c < kMinimumChroma)
        h = std::numeric_limits<double>::quiet_NaN();
    else
        h = std::fmod(std::atan2(labB, labA) * 180.0 / kPi + 360.0, 360.0);
}

void cChannelColourHelper::LchToRgb(double L, double c, double h, double &red, double &green,
                                    double &blue)
{
    const double fy = (L + 16.0) / 116.0;
    double fx = fy;
    double fz = fy;
    // For a grey all three values stay equal and c is ignored; a NaN hue would otherwise spread
    // into every channel.
    if (!std::isnan(h)) {
        const double radians = h * kPi / 180.0;
        fx = fy + c * std::cos(radians) / 500.0;
        fz = fy - c * std::sin(radians) / 200.0;
    }

    const double x = LabFInverse(fx) * kWhiteX;
    const double y = LabFInverse(fy);
    const double z = LabFInverse(fz) * kWhiteZ;

    red = LinearToSrgb(3.2404542 * x - 1.5371385 * y - 0.4985314 * z);
    green = LinearToSrgb(-0.969266 * x + 1.8760108 * y + 0.041556 * z);
    blue = LinearToSrgb(0.0556434 * x - 0.2040259 * y + 1.0572252 * z);
}

QColor cChannelColourHelper::BlendColours(const QColor &from, const QColor &to, double factor)
{
    double l1, c1, h1, l2, c2, h2;
    RgbToLch(from.red(), from.green(), from.blue(), l1, c1, h1);
    RgbToLch(to.red(), to.green(), to.blue(), l2, c2, h2);

    const double alpha = std::trunc(from.alpha() + (to.alpha() - from.alpha()) * factor);

    // A colour without chroma has no hue of its own: it takes the other end's,
    // so the blend runs straight from one end to the other. Two greys stay grey.
    if (std::isnan(h1))
        h1 = h2;
    // h1 may already have taken h2, so after this both are NaN or neither is, and testing h1 alone
    // is enough below.
    if (std::isnan(h2))
        h2 = h1;

    // From 350 to 10 the difference -340 becomes 20, so the midpoint is 360 rather than 180. The
    // hue may leave 0..360, which sine and cosine accept.
    double hue = h1;
    if (!std::isnan(h1)) {
        double dh = h2 - h1;
        if (dh > 180.0)
            dh -= 360.0;
        else if (dh < -180.0)
            dh += 360.0;
        hue = h1 + dh * factor;
    }

    double r, g, b;
    LchToRgb(l1 + (l2 - l1) * factor, c1 + (c2 - c1) * factor, hue, r, g, b);

    const auto channel = [](double v) {
        if (v > 255.0)
            return 255;
        if (v < 0.0)
            return 0;
        return int(std::trunc(v));
    };
    // A factor outside 0..1 can push alpha out of range, which yields an invalid colour, while the
    // colour channels are clamped instead.
    if (alpha < 0.0 || alpha > 255.0)
        return QColor();
    return QColor(channel(r), channel(g), channel(b), int(alpha));
}
