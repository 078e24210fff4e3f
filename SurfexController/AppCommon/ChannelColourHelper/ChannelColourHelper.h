#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

// Colour services shared by the widgets that show a unit's channel colours and
// by the meters that shade between threshold colours.
//
// Units report a channel's colour as a small code; ChannelColourToQString gives
// the SVG colour keyword that Qt and QML accept. BlendColours blends in CIE LCh,
// so intermediate colours keep an even lightness and take the short way round
// the hue circle.
class cChannelColourHelper
{
public:
    cChannelColourHelper() = delete;

    static QString ChannelColourToQString(int code);
    static QColor BlendColours(const QColor &from, const QColor &to, double factor);

    // red, green and blue on the 0..255 scale; h is NaN for a colour without chroma.
    static void RgbToLch(double red, double green, double blue, double &L, double &c, double &h);
    // The result is on the 0..255 scale and not clamped.
    static void LchToRgb(double L, double c, double h, double &red, double &green, double &blue);

    static double SrgbToLinear(double value);
    static double LinearToSrgb(double linear);
    static double LabF(double t);
    static double LabFInverse(double t);
};
