/*
 * Computes the curves of an EQ graph in item pixels. ComputeBandCurve walks the columns, turns
 * each into a frequency with XToFrequency, evaluates BandResponse there and maps the level to y on
 * the same scale as GainToY. It ends the curve with two closing points on the 0 dB line, and
 * AddToCombinedCurve relies on that layout when it sums bands.
 */
#include "BrixPEQCurves.h"

#include "ZKNetValueConversions.h"

#include <algorithm>
#include <cmath>

namespace BrixPEQCurves {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kButterworthQ = 0.707106781187;

} // namespace

double FrequencyToXFraction(double hertz)
{
    return (double(FrequencyToUWORD(hertz)) - kLowestCode) / kCodeSpan;
}

int FrequencyToX(double hertz, double width)
{
    return int(FrequencyToXFraction(hertz) * width);
}

double XToFrequency(double x, double width)
{
    // Written as a negation so that a NaN width ends here too, along with a zero width that would
    // be divided by.
    if (!(width > 0.0))
        return UWORDToFrequency(UWORD(kLowestCode));
    if (x < 0.0)
        x = 0.0;
    // For a width of 300.5, ComputeBandCurve also asks for column 301, which then gets the
    // frequency of column 300.
    if (x > width)
        x = std::trunc(width);
    // The middle gives 0.5 * 45923 + 10699, cut to 33660. The largest code, 56622, still fits 16
    // bits.
    const UWORD code = UWORD(unsigned(x / width * kCodeSpan + kLowestCode) & 0xFFFF);
    return UWORDToFrequency(code);
}

double GainToY(double dB, double height)
{
    // Not clamped. 12 dB gives 1 - 32 / 40 = 0.2 of the height.
    return (1.0 - (dB + 20.0) / 40.0) * height;
}

double YToGain(double y, double height)
{
    if (!(height > 0.0))
        return 0.0;
    return (1.0 - y / height) * 40.0 - 20.0;
}

double QFromWidth(UWORD width)
{
    if (width <= 127)
        return 0.5;
    if (width <= 3072)
        return double(width) / 256.0;
    return 12.0;
}

double NotchWidth(double f0, UWORD width)
{
    static const double kP[4] = {10.0, 40.0, 80.0, 100.0};
    static const double kR[4] = {100.0, 80.0, 70.0, 65.0};
    // Codes from 768 up share the last row. For 50 Hz and code 512, row 2 gives l0 = 50 / 80 * 70
    // = 43.75; as 50 is below 80, the result is 43.75 + 26.25 / 2.5 = 54.25.
    const int i = std::min(3, int(width / 256));
    const double l0 = f0 / kP[i] * kR[i];
    return kP[i] <= f0 ? l0 : l0 + (kR[i] - l0) / 2.5;
}

double LinearGain(int type, UWORD gain)
{
    if (type == kFixedLowShelf || type == kFixedHighShelf)
        return kFixedShelfGain;
    return std::pow(10.0, double(UWORDToInt(gain)) / 256.0 / 20.0);
}

std::complex<double> BandResponse(int type, UWORD frequency, UWORD width, UWORD gain, double omega,
                                  bool notchColumn)
{
    const double f0 = UWORDToFrequency(frequency);
    const double w0 = kTwoPi * f0;
    const double A = LinearGain(type, gain);
    const double Q = QFromWidth(width);
    const double v = (A - 1.0) / (A + 1.0);
    const double w = omega;
    // Each case fills in the response as (a + jb) / (c + jd).
    double a = 0, b = 0, c = 0, d = 0;
    switch (type) {
    case kBell:
        a = c = w0 * w0 - w * w;
        // A boost widens the numerator and a cut the denominator, so a gain of 1/A mirrors a gain
        // of A. At f0, a and c vanish and b / d leaves A either way.
        if (A >= 1.0) {
            b = w * w0 * A / Q;
            d = w * w0 / Q;
        } else {
            b = w * w0 / Q;
            d = w * w0 / (A * Q);
        }
        break;
    case kLowShelf:
    case kFixedLowShelf: {
        // First-order analogue low shelf, (s + w0 sqrt(A)) / (s + w0 / sqrt(A)):
        // gain A far below f0, 1 far above, half the gain in dB at f0.
        const double root = std::sqrt(A);
        a = w0 * root;
        b = w;
        c = w0 / root;
        d = w;
        break;
    }
    case kHighShelf:
    case kFixedHighShelf: {
        // The mirror image, A (s + w0 / sqrt(A)) / (s + w0 sqrt(A)).
        const double root = std::sqrt(A);
        a = w0 * root;
        b = w * A;
        c = w0 * root;
        d = w;
        break;
    }
    case kLowPass:
        a = w0 * w0;
        b = 0;
        c = w0 * w0 - w * w;
        // At f0 the magnitude equals this Q, 0.707 or about -3 dB.
        d = w * w0 / kButterworthQ;
        break;
    case kHighPass:
        a = -w * w;
        b = 0;
        c = w0 * w0 - w * w;
        d = w * w0 / kButterworthQ;
        break;
    case kNotch: {
        const double L = NotchWidth(f0, width);
        const double wb = notchColumn ? w0 * w0 : w;
        a = c = w0 * w0 - w * w;
        b = wb * w0 / L;
        // At f0 only b / d is left, 1/100 or -40 dB.
        d = wb * 100.0 * w0 / L;
        break;
    }
    // In both all-pass cases numerator and denominator have the same magnitude, so the graph shows
    // a flat 0 dB line.
    case kAllPass1:
        a = -w0;
        b = w;
        c = w0;
        d = w;
        break;
    case kAllPass2:
        a = c = w0 * w0 - w * w;
        b = -w * w0 / Q;
        d = w * w0 / Q;
        break;
    default:
        a = c = w0 * w0 - w * w;
        // With A = 2, v is 1/3 and the ratio at f0 is (4/3) / (2/3) = 2, the gain itself.
        b = w * w0 * (kPi / Q) * (1.0 + v);
        d = w * w0 * (kPi / Q) * (1.0 - v);
        break;
    }
    const std::complex<double> denominator(c, d);
    if (denominator == std::complex<double>(0.0, 0.0))
        return {0.0, 0.0};
    return std::complex<double>(a, b) / denominator;
}

double BandResponseDb(int type, UWORD frequency, UWORD width, UWORD gain, double hertz)
{
    return 20.0
        * std::log10(std::abs(BandResponse(type, frequency, width, gain, 2.0 * hertz * kPi)));
}

tCurve ComputeBandCurve(int type, UWORD frequency, UWORD width, UWORD gain, double itemWidth,
                        double itemHeight)
{
    tCurve curve;
    if (!(itemWidth >= 0.0))
        itemWidth = 0.0;
    curve.reserve(int(itemWidth) + 3);
    const int notchColumn
        = type == kNotch ? FrequencyToX(UWORDToFrequency(frequency), itemWidth) : -1;
    for (int i = 0; i < itemWidth + 1; ++i) {
        const double f = XToFrequency(i, itemWidth);
        const double m
            = std::abs(BandResponse(type, frequency, width, gain, 2.0 * f * kPi, i == notchColumn));
        // A zero response has no finite logarithm; 2.5 is where -80 dB would lie, well below the
        // item.
        const double fraction = m == 0.0 ? 2.5 : 1.0 - (20.0 * std::log10(m) + 20.0) / 40.0;
        curve.append(QPointF(i, itemHeight * fraction));
    }
    curve.append(QPointF(itemWidth, itemHeight / 2));
    curve.append(QPointF(0, itemHeight / 2));
    return curve;
}

void AddToCombinedCurve(tCurve &combined, const tCurve &band, double itemHeight)
{
    if (combined.isEmpty()) {
        combined = band;
        return;
    }
    if (band.size() != combined.size() || band.size() <= 2)
        return;
    // 0 dB lies at half the height, so that offset is taken off for each added band. At height
    // 200, +6 dB (y 70) and -6 dB (y 130) give 70 + 130 - 100 = 100, which is 0 dB. The two
    // closing points are left as they are.
    for (int i = 0; i < band.size() - 2; ++i)
        combined[i].ry() += band[i].y() - itemHeight / 2;
}

} // namespace BrixPEQCurves
