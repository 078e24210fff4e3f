#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// One entry of a source selector's list: the text shown for the source, the
// colour of its frame (a text QML reads as a colour, empty until known) and,
// for an entry made from a media player's track list, the track's number (0
// for every other entry). Only the source selectors create entries; they are
// the entries' Qt parent and decide when an entry goes. GUI thread only.
class cSourceInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sourceName READ GetSourceName NOTIFY nameChanged)
    Q_PROPERTY(QString sourceColour READ GetSourceColour NOTIFY colourChanged)

public:
    explicit cSourceInfo(const QString &name = QString(), const QString &colour = QString(),
                         QObject *parent = nullptr);

    QString GetSourceName() const { return mSourceName; }
    QString GetSourceColour() const { return mSourceColour; }
    int GetTrackNumber() const { return mTrackNumber; }
    void SetTrackNumber(int track) { mTrackNumber = track; }

Q_SIGNALS:
    void nameChanged();
    void colourChanged();

public Q_SLOTS:
    void SetSourceName(QString Name);
    void SetSourceColour(QString Colour);
    // A console channel colour code, shown as its colour name.
    void SetSourceColourFromChannelColour(int Colour);

private:
    QString mSourceName;
    QString mSourceColour;
    int mTrackNumber = 0;
};
