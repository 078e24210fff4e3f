#pragma once

#include "ComboProperty.h"
#include "QQmlObjectListModel.h"
#include "RoomLayoutItems.h"
#include "ZKNetWidget.h"

#include <QtCore/QRect>
#include <QtCore/QTimer>

#include <array>
#include <vector>

class cColourProperty;
class cSizeFractionProperty;
class cZKNetStringDriver;
class cZKNetVectorUBYTEDriver;

// The room-combining panel of a Tessel processor. It reads the floor plan (a
// 16 x 16 grid of room numbers), the lowest-combined-rooms vector and the room
// names from the processor and builds what its view draws: room tiles,
// labels, border lines and one partition button per pair of neighbouring
// rooms, each button linked to its room-divider switch.
//
// Room numbers are 0..15; every other byte in the plan or in the
// lowest-combined vector (255 and also 16..254) means "no room", so no room
// table is ever indexed past its end.
class cZKNetRoomsWidget : public cZKNetWidget
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModelBase *roomLinks READ roomLinks CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase *roomTiles READ roomTiles CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase *roomLabels READ roomLabels CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase *roomBorders READ roomBorders CONSTANT)
    Q_PROPERTY(float cellWidth READ cellWidth NOTIFY configChanged)
    Q_PROPERTY(float cellHeight READ cellHeight NOTIFY configChanged)
    Q_PROPERTY(int xOffset READ xOffset NOTIFY configChanged)
    Q_PROPERTY(int yOffset READ yOffset NOTIFY configChanged)
    Q_PROPERTY(QColor borderColour READ borderColour NOTIFY configChanged)
    Q_PROPERTY(float linkSize READ linkSize NOTIFY linkSizeChanged)
    Q_PROPERTY(bool showLinks READ showLinks NOTIFY showLinksChanged)

public:
    static constexpr int kRooms = 16;
    static constexpr int kNoRoom = 255;
    static constexpr int kConfigLength = kRooms + kRooms * kRooms;

    // One straight run of grid line between two different cell values.
    struct sBorderRecord
    {
        int x0, y0, x1, y1, low, high, length;
        bool Horizontal() const { return y1 == y0 - 1; }
    };

    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    ~cZKNetRoomsWidget() override;

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    void SetOnline() override;
    // Withdraws the partition buttons' links and the widget's own.
    void SetOffline() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    std::list<std::string> GetParameterPathPatterns() const override;
    bool IsSupportedUnitType(const QString &unitTypeKey) const override;
    void LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                const tNamesAndParameters &namesAndParameters) override;

    static const tComboOptionTable &OnOffTable();
    static const QStringList &GetSupportedUnitTypes();

    QQmlObjectListModel<cRoomLink> *roomLinks() const { return mLinks; }
    QQmlObjectListModel<cRoomTile> *roomTiles() const { return mTiles; }
    QQmlObjectListModel<cRoomLabel> *roomLabels() const { return mLabels; }
    QQmlObjectListModel<cRoomBorder> *roomBorders() const { return mBorders; }
    float cellWidth() const;
    float cellHeight() const;
    int xOffset() const { return mUsedArea.left(); }
    int yOffset() const { return mUsedArea.top(); }
    QColor borderColour() const;
    float linkSize() const;
    bool showLinks() const;

    // Replaces the grid (cell (x, y) at y * 16 + x) and rebuilds the models.
    void SetCellGrid(const std::vector<int> &cells);
    const std::vector<int> &GetCellGrid() const { return mCells; }
    QString GetRoomName(int room) const;
    QColor GetRoomColour(int room) const;

    cZKNetVectorUBYTEDriver *GetConfigDriver() const { return mConfigDriver; }
    cZKNetVectorUBYTEDriver *GetLowestDriver() const { return mLowestDriver; }
    cZKNetStringDriver *GetNameDriver(int room) const;

    // The building steps, on the current grid.
    void RebuildModels();
    std::vector<sBorderRecord> BuildBorders(const std::vector<int> &cells);
    QRect FindLabelRect(int room, QPointF target, const std::vector<int> &halfCells) const;
    QSize FindRectAt(int room, int sx, int sy, const std::vector<int> &halfCells) const;
    bool IsRectInRoom(int room, int x, int y, int w, int h,
                      const std::vector<int> &halfCells) const;

Q_SIGNALS:
    void configChanged();
    void linkSizeChanged();
    void showLinksChanged();

public Q_SLOTS:
    void ConfigReceivedDeferred();
    void ConfigReceived();
    void CheckLowestCombinedRoomsChangedSlot();

protected:
    cZKNetRoomsWidget(int widgetId, QObject *parent, const cConfigBase &config);

private:
    void CreateDrivers();
    void DeleteDrivers();
    void ConnectSignals();
    void CreateAssignments();
    void BuildTilesAndLabels(const std::vector<int> &cells);
    void ClearTiles();
    void ClearLabels();
    void ClearBorders();
    void ClearLinks();
    void CancelLinkRequests();
    int CountHorizontalRun(int a, int b, int j, int i, const std::vector<int> &cells) const;
    int CountVerticalRun(int a, int b, int j, int k, const std::vector<int> &cells) const;
    static int Room(int value) { return value >= 0 && value < kRooms ? value : kNoRoom; }
    bool IsOn(const cComboProperty *combo) const;
    std::string DriverBase() const;

    QQmlObjectListModel<cRoomLink> *mLinks;
    QQmlObjectListModel<cRoomTile> *mTiles;
    QQmlObjectListModel<cRoomLabel> *mLabels;
    QQmlObjectListModel<cRoomBorder> *mBorders;
    QRect mUsedArea {0, 0, 0, 0};

    cColourProperty *mBorderColour = nullptr;
    std::array<cColourProperty *, kRooms> mRoomColours {};
    cComboProperty *mRoomLabels = nullptr;
    cComboProperty *mZoneLabels = nullptr;
    cComboProperty *mCombiners = nullptr;
    cSizeFractionProperty *mCombinerSize = nullptr;

    std::vector<int> mCells;
    QTimer mRebuildTimer;
    cZKNetVectorUBYTEDriver *mConfigDriver = nullptr;
    cZKNetVectorUBYTEDriver *mLowestDriver = nullptr;
    std::array<cZKNetStringDriver *, kRooms> mNameDrivers {};
};
