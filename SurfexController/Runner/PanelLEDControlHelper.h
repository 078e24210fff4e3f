#pragma once

#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>

// The process-wide keeper of a wall panel's LED bar state: two colour words
// (luminance, red, green and blue packed from the most significant byte down,
// L 0-12 and each colour 0-112) and three on/off bits. QML sees it as the
// singleton "DeviceDetails". Nothing here drives a panel: a wall panel's own
// software reads the words and bits.
class cPanelLEDControlHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool proDVX READ IsProDVX CONSTANT)
    Q_PROPERTY(double screenSize READ GetScreenSize CONSTANT)

public:
    // Creates the instance on the first call; later calls return it and ignore
    // their arguments.
    static cPanelLEDControlHelper *GetInstance(bool proDVX, double screenSize);
    ~cPanelLEDControlHelper() override;

    // Colour word of a colour text "#rrggbb"; a longer text uses its last
    // seven characters (a leading alpha pair is ignored). An unreadable pair
    // counts as 112 and is reported.
    static int ConvertColourStringToLRGB(const QString &colourText);

    // For a known LED colour name: sets the three bits and returns its word;
    // "darkgrey" clears the bits and returns 0; any other name returns 0 and
    // leaves the bits alone.
    int ColourNameToRGBBits(const QString &name);

    void SetFirstColour(const QString &name);
    void SetSecondColour(const QString &name);
    // Clears the second word and the three bits; the first word stays.
    void ClearColours();
    // Called before every layout is read; nothing to do on this platform.
    void LayoutStarted(bool started);

    bool IsProDVX() const { return mProDVX; }
    double GetScreenSize() const { return mScreenSize; }
    std::uint32_t GetFirstColour() const { return mFirstColour; }
    std::uint32_t GetSecondColour() const { return mSecondColour; }
    bool IsRedOn() const { return mRedOn; }
    bool IsGreenOn() const { return mGreenOn; }
    bool IsBlueOn() const { return mBlueOn; }

private:
    cPanelLEDControlHelper(bool proDVX, double screenSize);

    static QMutex &InstanceMutex();

    bool mProDVX;
    double mScreenSize;
    std::uint32_t mFirstColour = 0;
    std::uint32_t mSecondColour = 0;
    bool mRedOn = false;
    bool mGreenOn = false;
    bool mBlueOn = false;
};
