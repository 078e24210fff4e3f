/*
 * Turns colour names into packed colour words and on/off bits and holds them for readers. The two
 * setters look the name up in a fixed table, convert its colour text and store the word, while the
 * three bits are shared, so they follow whichever known name was set last. One mutex serves both
 * the creation of the instance and the setters.
 */
#include "PanelLEDControlHelper.h"

#include "ZKNetTrace.h"

#include <QtCore/QMutexLocker>

namespace {

cPanelLEDControlHelper *gPanelLEDInstance = nullptr;

// Value a colour channel takes when its two digits cannot be read.
constexpr unsigned kUnreadableChannel = 112;

// Reads two hexadecimal digits at the position. A position past the end yields an empty text,
// which fails to parse and so gives the fallback as well.
unsigned ReadChannel(const QString &text, qsizetype position, const char *errorText)
{
    bool ok = false;
    const unsigned value = text.mid(position, 2).toUInt(&ok, 16);
    // A pair is two characters: a cut-off single digit is no value either.
    if (!ok || position + 2 > text.size()) {
        // The text goes through "%s" so that it is never taken as a format string itself.
        ZKNET_ERROR("%s", errorText);
        return kUnreadableChannel;
    }
    return value;
}

struct sLEDColour
{
    const char *name;
    const char *colourText;
    bool red;
    bool green;
    bool blue;
};

// The bits repeat the colour text: a channel is on exactly where its pair is ff. Both must be
// changed together.
constexpr sLEDColour kLEDColours[] = {
    {"red", "#ff0000", true, false, false},   {"green", "#00ff00", false, true, false},
    {"yellow", "#ffff00", true, true, false}, {"blue", "#0000ff", false, false, true},
    {"purple", "#ff00ff", true, false, true}, {"cyan", "#00ffff", false, true, true},
    {"white", "#ffffff", true, true, true},
};

} // namespace

// A function-local static is built on first use, so the mutex exists however early the instance is
// asked for.
QMutex &cPanelLEDControlHelper::InstanceMutex()
{
    static QMutex mutex;
    return mutex;
}

cPanelLEDControlHelper *cPanelLEDControlHelper::GetInstance(bool proDVX, double screenSize)
{
    QMutexLocker locker(&InstanceMutex());
    if (!gPanelLEDInstance)
        gPanelLEDInstance = new cPanelLEDControlHelper(proDVX, screenSize);
    return gPanelLEDInstance;
}

cPanelLEDControlHelper::cPanelLEDControlHelper(bool proDVX, double screenSize)
    : QObject(nullptr)
    , mProDVX(proDVX)
    , mScreenSize(screenSize)
{ }

cPanelLEDControlHelper::~cPanelLEDControlHelper()
{
    QMutexLocker locker(&InstanceMutex());
    if (gPanelLEDInstance == this)
        gPanelLEDInstance = nullptr;
}

// Worked example: "#ff0000" gives red 255 * 0.4393 = 112 (0x70) and luminance 0.3 * 255 = 76,
// scaled by 0.0471 to 3, so the word is 0x03700000. Fractions are cut off, not rounded.
int cPanelLEDControlHelper::ConvertColourStringToLRGB(const QString &colourText)
{
    const qsizetype length = colourText.size();
    // The offset is where the "#" is expected. "#80ff0000" has nine characters, so the offset is 2
    // and red is read from position 3, past the alpha pair.
    const qsizetype offset = length <= 7 ? 0 : length - 7;
    const unsigned red
        = ReadChannel(colourText, offset + 1, "Could not parse red from RGB string!");
    const unsigned green
        = ReadChannel(colourText, offset + 3, "Could not parse green from RGB string!");
    const unsigned blue
        = ReadChannel(colourText, offset + 5, "Could not parse blue from RGB string!");

    // Scaling also applies to an unreadable channel: its 112 ends up as 49 in the word.
    const float scale = 0.4393f;
    const auto scaledRed = static_cast<unsigned>(static_cast<float>(red) * scale);
    const auto scaledGreen = static_cast<unsigned>(static_cast<float>(green) * scale);
    const auto scaledBlue = static_cast<unsigned>(static_cast<float>(blue) * scale);

    const auto luminance = static_cast<unsigned>(0.3 * red + 0.59 * green + 0.11 * blue);
    const auto scaledLuminance = static_cast<unsigned>(static_cast<float>(luminance) * 0.0471f);

    const std::uint32_t word
        = (scaledLuminance << 24) | (scaledRed << 16) | (scaledGreen << 8) | scaledBlue;
    return static_cast<int>(word);
}

// Takes no lock itself: the setters call it with the mutex held, and a QMutex is not recursive by
// default.
int cPanelLEDControlHelper::ColourNameToRGBBits(const QString &name)
{
    for (const sLEDColour &colour : kLEDColours) {
        if (name == QLatin1String(colour.name)) {
            mRedOn = colour.red;
            mGreenOn = colour.green;
            mBlueOn = colour.blue;
            return ConvertColourStringToLRGB(QLatin1String(colour.colourText));
        }
    }
    if (name == QLatin1String("darkgrey")) {
        mRedOn = false;
        mGreenOn = false;
        mBlueOn = false;
    }
    return 0;
}

void cPanelLEDControlHelper::SetFirstColour(const QString &name)
{
    QMutexLocker locker(&InstanceMutex());
    mFirstColour = static_cast<std::uint32_t>(ColourNameToRGBBits(name));
}

void cPanelLEDControlHelper::SetSecondColour(const QString &name)
{
    QMutexLocker locker(&InstanceMutex());
    mSecondColour = static_cast<std::uint32_t>(ColourNameToRGBBits(name));
}

void cPanelLEDControlHelper::ClearColours()
{
    mSecondColour = 0;
    mRedOn = false;
    mGreenOn = false;
    mBlueOn = false;
}

void cPanelLEDControlHelper::LayoutStarted(bool started)
{
    Q_UNUSED(started)
}
