#pragma once

#include "ZKNetButtonWidget.h"

#include <QtCore/QList>

class cColourProperty;
class cSurfexControllerPlaybackNetObject;
class cZKNetBooleanSwitchDriver;
class cZKNetDeviceControlSwitchDriver;
class cZKNetUBYTEDriver;
class cImageProperty;
class cStringProperty;
class QTimer;

// The push button of the Tessel family ("tsl_zknet_button"): twenty-two
// functions, the common console functions and the family's own (paging,
// playback, room combining, input switches, general-purpose outputs, device
// control and zone source selection). The channel types on offer follow the
// function. The settings of every function are kept and written, whatever
// the function. The input switches, the room combiner (shown inverted: on
// while the rooms are divided) and the general-purpose outputs latch the
// console switch. Device control switches a device's control (toggled, set
// or cleared on press) and shows the error look while the device is not
// healthy; the zone selector sends its source on press and is lit while the
// zone plays it. Paging switches the button on while held, or latches it on
// after a short press until the next press, and carries the inverse (false
// while paging) to one console switch per destination zone, holding the
// zones false while it pages. Playback drives one of the console's media
// players (play, pause and stop, or the three combined on one button, a short
// press pausing or resuming and a long one stopping), is lit while its track
// plays or is paused and shows the paused look while paused.
class cZKNetButtonWidgetTessel : public cZKNetButtonWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int widgetId, QObject *parent, const cConfigBase &config);

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    QStringList GetResourceIds() const override;
    void ReplaceResourceId(const QString &oldId, const QString &newId) override;
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    std::list<std::string> GetParameterPathPatterns() const override;
    void UpdatePropertyVisibility() override;
    void BuildParameterPath(std::string &path) override;
    void UpdateFunctionBehaviour() override;
    void CreateDrivers() override;
    bool value() const override;
    bool altValue() const override;
    void pressed() override;
    void released() override;
    bool ignoreHoldTime() const override;
    void CreateAssignments(bool bidirectional) override;
    int GetNumberOfEntriesNeeded() const override;
    void ConnectPropertySignals() override;
    const tComboOptionTable &GetChannelTypeTable() const override;
    const tComboOptionTable &GetDestChannelTypeTable() const override;
    QString altColour() const override;
    QString imageAltIdentifier() const override;
    const tComboOptionTable &GetFunctionTable() const override;
    void AddEditorProperties() override;

    // The twenty-two (display text, key) rows.
    static const tComboOptionTable &FunctionTable();

    // Chooses the channel types for the function; returns their display texts.
    QStringList SelectChannelTypeTable();
    // Rebuilds the destination list from "Dest Channels".
    void ParsePagingDestinations();
    const QList<qint64> &GetPagingDestinations() const { return mPagingDestinations; }
    cZKNetDeviceControlSwitchDriver *GetDeviceControlDriver() const { return mDeviceDriver; }
    cZKNetUBYTEDriver *GetSelectorDriver() const { return mSelectorDriver; }
    const QList<cZKNetBooleanSwitchDriver *> &GetPagingZoneDrivers() const
    {
        return mPagingZoneDrivers;
    }
    cSurfexControllerPlaybackNetObject *GetPlaybackObject() const { return mPlaybackObject; }

    // A paging press ended within this time latches paging on.
    static constexpr int kPagingLatchMs = 330;
    // A press of the combined play/pause/stop control ended within this time
    // is a short press (pause or resume); a longer one stops.
    static constexpr int kPlaybackLongPressMs = 1000;

    cStringProperty *GetDestChannelsProperty() const { return mDestChannels; }
    cIntProperty *GetRoomAProperty() const { return mRoomA; }
    cIntProperty *GetRoomBProperty() const { return mRoomB; }
    cColourProperty *GetPausedColourProperty() const { return mPausedColour; }
    cImageProperty *GetPausedImageProperty() const { return mPausedImage; }
    cImageProperty *GetErrorImageProperty() const { return mErrorImage; }
    cColourProperty *GetErrorColourProperty() const { return mErrorColour; }
    cIntProperty *GetTrackNumberProperty() const { return mTrackNumber; }
    cComboProperty *GetPlaybackChannelProperty() const { return mPlaybackChannel; }
    cComboProperty *GetPlaybackControlProperty() const { return mPlaybackControl; }
    cComboProperty *GetRepeatModeProperty() const { return mRepeatMode; }
    cComboProperty *GetGPIOTypeProperty() const { return mGPIOType; }
    cIntProperty *GetGPIONumberProperty() const { return mGPIONumber; }
    cIntProperty *GetGPIOControllerProperty() const { return mGPIOController; }
    cComboProperty *GetControlTypeProperty() const { return mControlType; }
    cIntProperty *GetDeviceProperty() const { return mDevice; }
    cIntProperty *GetControlProperty() const { return mControl; }
    cIntProperty *GetZoneProperty() const { return mZone; }
    cIntProperty *GetSourceProperty() const { return mSource; }

public Q_SLOTS:
    void PropertyFunctionChanged() override;
    void PropertyPagingDestinationsChanged();
    void RoomABPropertyChanged();
    void PlaybackSetupChanged();
    void GPIOSetupChanged();
    void DeviceSetupChanged();
    void SelectorSetupChanged();

Q_SIGNALS:
    // The playback settings, as the playback object takes them (the player
    // number is the "Playback Channel" row plus 2).
    void PlaybackSettingsChanged(int Track, int Channel, int ControlType, int RepeatMode);

protected:
    cZKNetButtonWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);

private:
    void RelinkIfOnline();
    QList<cProperty *> OwnProperties() const;
    // Every zone that shows the paging state itself is set to its inverse.
    void SyncPagingZones();
    // A zone turned on while paging is turned off again.
    void PagingZoneValueChanged(int index);
    void PagingPressed();
    void PagingReleased();

    tComboOptionTable mChannelTypeTable;
    QList<qint64> mPagingDestinations;
    QTimer *mPagingTimer;
    QTimer *mPlaybackTimer;
    cZKNetDeviceControlSwitchDriver *mDeviceDriver = nullptr;
    cZKNetUBYTEDriver *mSelectorDriver = nullptr;
    cSurfexControllerPlaybackNetObject *mPlaybackObject = nullptr;
    QList<cZKNetBooleanSwitchDriver *> mPagingZoneDrivers;

    cStringProperty *mDestChannels = nullptr;
    cIntProperty *mRoomA = nullptr;
    cIntProperty *mRoomB = nullptr;
    cColourProperty *mPausedColour = nullptr;
    cImageProperty *mPausedImage = nullptr;
    cImageProperty *mErrorImage = nullptr;
    cColourProperty *mErrorColour = nullptr;
    cIntProperty *mTrackNumber = nullptr;
    cComboProperty *mPlaybackChannel = nullptr;
    cComboProperty *mPlaybackControl = nullptr;
    cComboProperty *mRepeatMode = nullptr;
    cComboProperty *mGPIOType = nullptr;
    cIntProperty *mGPIONumber = nullptr;
    cIntProperty *mGPIOController = nullptr;
    cComboProperty *mControlType = nullptr;
    cIntProperty *mDevice = nullptr;
    cIntProperty *mControl = nullptr;
    cIntProperty *mZone = nullptr;
    cIntProperty *mSource = nullptr;
};
