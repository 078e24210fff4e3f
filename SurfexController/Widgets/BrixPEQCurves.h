#pragma once

#include "ZKNetTypes.h"

#include <QtCore/QPointF>
#include <QtCore/QVector>

#include <complex>

// The maths of the parametric-EQ graph: the mapping between frequency and gain
// and item pixels, and each band's analogue magnitude response, evaluated once
// per pixel column. Nothing here keeps state.
namespace BrixPEQCurves {

using tCurve = QVector<QPointF>;

// Band type codes the graph draws by their own rule; every other code is drawn
// as the generic peaking filter.
enum eBandType : int {
    kBell = 1,
    kLowShelf = 2,
    kHighShelf = 3,
    kLowPass = 4,
    kHighPass = 10,
    kNotch = 16,
    kFixedLowShelf = 17,
    kFixedHighShelf = 18,
    kAllPass1 = 21,
    kAllPass2 = 22,
};

// 20 Hz is frequency code 10699, 20 kHz code 10699 + 45923.
constexpr int kLowestCode = 10699;
constexpr int kCodeSpan = 45923;
// The gain of the fixed shelves (types 17 and 18): -9 dB.
constexpr double kFixedShelfGain = 0.35481338923357547;

// Position of a frequency as a fraction of the width (20 Hz at 0, 20 kHz at 1).
double FrequencyToXFraction(double hertz);
// The column of a frequency, truncated to a whole number.
int FrequencyToX(double hertz, double width);
// The frequency of a column; the column is clamped to 0..width.
double XToFrequency(double x, double width);
// +20 dB at the top, 0 dB in the middle, -20 dB at the bottom.
double GainToY(double dB, double height);
double YToGain(double y, double height);

// Q of a width code (1/256 units): 0.5 up to 127, code / 256 up to 3072, else 12.
double QFromWidth(UWORD width);
// The notch's width constant L from its centre frequency and width code.
double NotchWidth(double f0, UWORD width);
// Linear gain of a gain word (the fixed shelves ignore it).
double LinearGain(int type, UWORD gain);

// The response of one band at angular frequency omega. In the notch's own
// column (notchColumn) the width terms use the square of the notch's angular
// frequency, which holds that column at the notch depth.
std::complex<double> BandResponse(int type, UWORD frequency, UWORD width, UWORD gain, double omega,
                                  bool notchColumn = false);
// The same as a level in dB (-inf for a zero response).
double BandResponseDb(int type, UWORD frequency, UWORD width, UWORD gain, double hertz);

// One band's curve for an item of the given size: a point per whole column
// i < width + 1, then the closing points (width, height/2) and (0, height/2).
tCurve ComputeBandCurve(int type, UWORD frequency, UWORD width, UWORD gain, double itemWidth,
                        double itemHeight);
// Adds a band curve to the combined one (the dB sum, as y is linear in dB); an
// empty combined curve becomes a copy; a curve of another length is left out.
void AddToCombinedCurve(tCurve &combined, const tCurve &band, double itemHeight);

} // namespace BrixPEQCurves
