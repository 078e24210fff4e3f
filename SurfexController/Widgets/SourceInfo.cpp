/*
 * Holds a source's name and colour and signals only real changes, so repeated updates with equal
 * values cause no work in QML.
 */
#include "SourceInfo.h"

#include "ChannelColourHelper.h"

cSourceInfo::cSourceInfo(const QString &name, const QString &colour, QObject *parent)
    : QObject(parent)
    , mSourceName(name)
    , mSourceColour(colour)
{ }

void cSourceInfo::SetSourceName(QString Name)
{
    if (Name == mSourceName)
        return;
    mSourceName = Name;
    Q_EMIT nameChanged();
}

void cSourceInfo::SetSourceColour(QString Colour)
{
    if (Colour == mSourceColour)
        return;
    mSourceColour = Colour;
    Q_EMIT colourChanged();
}

// Goes through SetSourceColour(), so two codes with the same text signal once.
void cSourceInfo::SetSourceColourFromChannelColour(int Colour)
{
    SetSourceColour(cChannelColourHelper::ChannelColourToQString(Colour));
}
