#pragma once

#include "ZKNetTextWidget.h"

class cSurfexControllerPlaybackSelectorNetObject;

// The console-linked text of the Korvo family ("zknet_text").
class cZKNetTextWidgetKorvo : public cZKNetTextWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);

    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypes() const override;
    tComboOptionTable GetFunctions() const override;
    tComboOptionTable GetLevelTypes() const override;

protected:
    cZKNetTextWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};

// The console-linked text of the Tessel family ("tsl_zknet_text"), with the
// extra function "Playing Track": the name of the track one of the unit's media
// players plays, followed through a playback selector object instead of a text
// driver. The object exists only for that function, from the first time the
// widget goes online or offline.
class cZKNetTextWidgetTessel : public cZKNetTextWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    ~cZKNetTextWidgetTessel() override;

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    std::list<std::string> GetParameterPathPatterns() const override;
    bool ShowsChannelColour() const override;
    tComboOptionTable GetChannelTypes() const override;
    tComboOptionTable GetFunctions() const override;
    tComboOptionTable GetLevelTypes() const override;

    static const QStringList &PlaybackChannelKeys();
    cComboProperty *GetPlaybackChannelProperty() const { return mPlaybackChannel; }
    cSurfexControllerPlaybackSelectorNetObject *GetPlaybackSelector() const
    {
        return mPlaybackSelector;
    }
    // "<type><id>_playback_driver".
    std::string PlaybackObjectName() const;

public Q_SLOTS:
    void TextChanged() override;
    void SetPropertyVisibility() override;

protected:
    cZKNetTextWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);

    void AddEditorProperties() override;
    void CreateDrivers() override;
    void CreateAssignments() override;
    size_t NeededAnswerEntries() const override;

private:
    cComboProperty *mPlaybackChannel = nullptr;
    cSurfexControllerPlaybackSelectorNetObject *mPlaybackSelector = nullptr;
};
