#pragma once

#include "PlaybackMessages.h"
#include "ZKNetSourceSelectorWidget.h"

#include <QtCore/QList>
#include <QtCore/QMap>

class cSurfexControllerPlaybackSelectorNetObject;

// The Tessel family's source selector ("tsl_zknet_source_sel"). Its selector
// type says what the list holds: a zone's sources ("sourcesel/<zone-1>"), a
// room's sources ("sourceselroom/<room-1>"), both exactly as the base selector,
// or the tracks of a media player's track list ("playback"), optionally
// filtered by a track list specifier such as 1,3,5-8. For the track list the
// drivers give way to a playback selector object: the entries are the shown
// tracks, the current source is the player's current track, and confirming an
// entry asks the player to select its track (the current one again toggles it).
class cZKNetSourceSelectorWidgetTessel : public cZKNetSourceSelectorWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    ~cZKNetSourceSelectorWidgetTessel() override;

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    void SetOnline() override;
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    std::list<std::string> GetParameterPathPatterns() const override;
    int GetCurrentSourceIndex() const override;
    void SetCurrentSourceIndex(int index) override;
    bool GetRevertSelectionAfterTimeout() const override;

    // The track numbers a specifier names, in written order: parts split at
    // ",", a part "a-b" gives a..b, text that is not a number counts as 0,
    // negative single numbers are skipped; at most 50 numbers.
    static QList<int> ParseSpecifier(const QString &specifier);
    static const tComboOptionTable &SelectorTypes();
    static const QStringList &PlaybackChannelKeys();

    QString GetSelectorTypeKey() const;
    QList<int> GetTrackFilter() const { return mTrackFilter; }
    cSurfexControllerPlaybackSelectorNetObject *GetPlaybackSelector() const
    {
        return mPlaybackSelector;
    }
    std::string PlaybackObjectName() const;
    // The query text for the current settings.
    std::string BuildQueryPath() const;

public Q_SLOTS:
    void SelectorTypeChanged();
    void PlaybackTrackListChanged(QList<sPlaybackTrackInfo> tracks);

protected:
    cZKNetSourceSelectorWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);

    void AddEditorProperties() override;
    void UpdatePropertyVisibility() override;
    void CreateDrivers() override;
    void DeleteDrivers() override;
    void CreateAssignments() override;
    size_t NeededAnswerEntries() const override;

private:
    bool IsPlayback() const;

    cComboProperty *mSelectorType = nullptr;
    cIntProperty *mZone = nullptr;
    cIntProperty *mRoom = nullptr;
    cStringProperty *mTracklistSpecifier = nullptr;
    cStringProperty *mPresetsSpecifier = nullptr;
    cComboProperty *mPlaybackChannel = nullptr;

    cSurfexControllerPlaybackSelectorNetObject *mPlaybackSelector = nullptr;
    QList<int> mTrackFilter;
    QMap<UWORD, int> mTrackIndexByNumber;
};
