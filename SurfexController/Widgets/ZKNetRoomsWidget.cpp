/*
 * Turns the floor plan received from the processor into tiles, labels, border lines and partition
 * links. SetOnline creates the drivers, requests the names and connects the signals;
 * CreateAssignments then pairs names with drivers by position. A changed plan, room name or colour
 * starts a short timer that ends in ConfigReceived, which fills mCells and rebuilds the models. A
 * new lowest-rooms vector only recolours the tiles. Links are recreated along with the borders, so
 * while online they need new drivers and paths after a rebuild. Drivers are created and deleted
 * under the registry router lock.
 */
#include "ZKNetRoomsWidget.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "ConnectionUnit.h"
#include "SizeFractionProperty.h"
#include "SurfexControllerConfigClient.h"
#include "WidgetTypeKeys.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetStringDriver.h"
#include "ZKNetVectorUBYTEDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <algorithm>

namespace {

constexpr int kN = cZKNetRoomsWidget::kRooms;
constexpr int kD = 2 * kN; // the half-cell grid's side
constexpr int kNone = cZKNetRoomsWidget::kNoRoom;

const char *const kDefaultColours[kN]
    = {"#a00000", "#006e00", "#6e6e00", "#006396", "#3d2286", "#167272", "#c35700", "#db00a2",
       "#600000", "#00aa00", "#bebe00", "#0096c8", "#5b40b8", "#48b8b8", "#ff922a", "#ff51ce"};

const QString kOn = QStringLiteral("on");

} // namespace

cZKNetRoomsWidget::cZKNetRoomsWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cZKNetWidget(widgetId, parent, config)
    , mLinks(new QQmlObjectListModel<cRoomLink>(this, QByteArray(), QByteArray()))
    , mTiles(new QQmlObjectListModel<cRoomTile>(this, QByteArray(), QByteArray()))
    , mLabels(new QQmlObjectListModel<cRoomLabel>(this, QByteArray(), QByteArray()))
    , mBorders(new QQmlObjectListModel<cRoomBorder>(this, QByteArray(), QByteArray()))
    , mRebuildTimer(this)
{
    // A right and bottom edge one less than the left and top make the area empty, which cellWidth
    // and cellHeight test for before dividing.
    mUsedArea.setCoords(0, 0, -1, -1);
    mBorderColour
        = new cColourProperty(QStringLiteral("Border Colour "), QColor(0, 0, 0), this, true);
    for (int k = 0; k < kN; ++k)
        mRoomColours[k]
            = new cColourProperty(QStringLiteral("Room %1 Colour ").arg(k + 1),
                                  QColor(QString::fromLatin1(kDefaultColours[k % kN])), this, true);
    mRoomLabels = new cComboProperty(QStringLiteral("Room Labels"), 0, OnOffTable(), this);
    mZoneLabels = new cComboProperty(QStringLiteral("Zone Labels"), 0, OnOffTable(), this);
    mCombiners = new cComboProperty(QStringLiteral("Combiners"), 0, OnOffTable(), this);
    mCombinerSize
        = new cSizeFractionProperty(QStringLiteral("Combiner Size"), 0.05f, this, 0.0f, 0.2f);
    // All 256 cells start as "no room", because the building steps index the whole grid without
    // checking its size.
    mCells.assign(kN * kN, kNone);
    mRebuildTimer.setSingleShot(true);
    mRebuildTimer.setInterval(50);
    connect(&mRebuildTimer, &QTimer::timeout, this, &cZKNetRoomsWidget::ConfigReceived);
    std::vector<cProperty *> editor {mRoomLabels, mZoneLabels, mCombiners, mCombinerSize,
                                     mBorderColour};
    editor.insert(editor.end(), mRoomColours.begin(), mRoomColours.end());
    for (cProperty *p : editor) {
        AddPropertyToCategory(ePropertyCategory::Appearance, p);
        p->setVisible(true);
    }
}

cZKNetRoomsWidget::~cZKNetRoomsWidget()
{
    // The requests are cancelled here, while mLinks and its rows still exist; as children of this
    // object they are gone once the base destructors have run.
    LockRegistryRouter();
    DeleteDriver(mConfigDriver);
    DeleteDriver(mLowestDriver);
    CancelLinkRequests();
    UnlockRegistryRouter();
}

cWidget *cZKNetRoomsWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    // The widget's own properties already exist after the constructor, so only the base class's
    // set is created here. The constructor is protected, which makes this the way in for other
    // code.
    return (new cZKNetRoomsWidget(id, parent, config))->cZKNetWidget::CreateProperties();
}

QString cZKNetRoomsWidget::GetType() const
{
    return WidgetTypeKeys::ZKNetRoomsTessel();
}

const tComboOptionTable &cZKNetRoomsWidget::OnOffTable()
{
    // "On" has to stay the first entry: showLinks tests for index 0, while IsOn and the XML code
    // go by the key. The keys are what saved files contain, so changing one stops older files from
    // being matched.
    static const tComboOptionTable table {{QStringLiteral("On"), kOn},
                                          {QStringLiteral("Off"), QStringLiteral("off")}};
    return table;
}

const QStringList &cZKNetRoomsWidget::GetSupportedUnitTypes()
{
    static const QStringList types {QStringLiteral("brix64"), QStringLiteral("brix32"),
                                    QStringLiteral("brix16")};
    return types;
}

bool cZKNetRoomsWidget::IsSupportedUnitType(const QString &unitTypeKey) const
{
    return GetSupportedUnitTypes().contains(unitTypeKey);
}

std::list<std::string> cZKNetRoomsWidget::GetParameterPathPatterns() const
{
    return {"rooms"};
}

bool cZKNetRoomsWidget::IsOn(const cComboProperty *combo) const
{
    // An index outside the table, such as -1 for no selection, counts as off.
    const int index = combo->GetComboIndex();
    return index >= 0 && index < OnOffTable().size() && OnOffTable().at(index).second == kOn;
}

float cZKNetRoomsWidget::cellWidth() const
{
    // The width of one cell as a fraction of the used area: rooms in columns 2 to 5 give a width
    // of 4 and so 0.25. An empty area gives 1 and avoids a division by zero.
    return mUsedArea.right() < mUsedArea.left() ? 1.0f : 1.0f / float(mUsedArea.width());
}

float cZKNetRoomsWidget::cellHeight() const
{
    return mUsedArea.bottom() < mUsedArea.top() ? 1.0f : 1.0f / float(mUsedArea.height());
}

QColor cZKNetRoomsWidget::borderColour() const
{
    return mBorderColour->GetColour();
}

float cZKNetRoomsWidget::linkSize() const
{
    return mCombinerSize->GetFloatValue();
}

bool cZKNetRoomsWidget::showLinks() const
{
    return mCombiners->GetComboIndex() == 0;
}

QColor cZKNetRoomsWidget::GetRoomColour(int room) const
{
    // A number outside 0..15, kNoRoom included, gives an invalid QColor instead of an index past
    // the array.
    return room >= 0 && room < kN ? mRoomColours[room]->GetColour() : QColor();
}

cZKNetStringDriver *cZKNetRoomsWidget::GetNameDriver(int room) const
{
    return room >= 0 && room < kN ? mNameDrivers[room] : nullptr;
}

QString cZKNetRoomsWidget::GetRoomName(int room) const
{
    // The name is empty before the drivers exist, and for a number that is not a room.
    cZKNetStringDriver *driver = GetNameDriver(room);
    return driver ? QString::fromUtf8(driver->GetValue().c_str()) : QString();
}

std::string cZKNetRoomsWidget::DriverBase() const
{
    // The type key and the widget id together keep the driver names of different widgets apart.
    // The drivers of the partition links build on the same base.
    return GetType().toStdString() + std::to_string(widgetId());
}

void cZKNetRoomsWidget::DeleteDrivers()
{
    DeleteDriver(mConfigDriver);
    DeleteDriver(mLowestDriver);
    for (cZKNetStringDriver *&driver : mNameDrivers)
        DeleteDriver(driver);
}

void cZKNetRoomsWidget::CreateDrivers()
{
    const std::string base = DriverBase();
    // Old drivers are deleted before new ones with the same names are created, both within one
    // lock, so going online a second time does not leave two sets behind.
    LockRegistryRouter();
    DeleteDrivers();
    mConfigDriver = new cZKNetVectorUBYTEDriver(this, (base + "_config_driver").c_str());
    mLowestDriver = new cZKNetVectorUBYTEDriver(this, (base + "_lowest_driver").c_str());
    for (int k = 0; k < kN; ++k)
        mNameDrivers[k] = new cZKNetStringDriver(
            this, (base + "_" + std::to_string(k + 1) + "_name_driver").c_str());
    UnlockRegistryRouter();
}

void cZKNetRoomsWidget::ConnectSignals()
{
    using W = cZKNetRoomsWidget;
    // Drivers are new each time the widget goes online, so they are connected plainly. The
    // properties live as long as the widget, and without Qt::UniqueConnection each further
    // SetOnline would add another call per change.
    connect(mConfigDriver, &cZKNetVectorUBYTEDriver::ValueChanged, this,
            &W::ConfigReceivedDeferred);
    connect(mLowestDriver, &cZKNetVectorUBYTEDriver::ValueChanged, this,
            &W::CheckLowestCombinedRoomsChangedSlot);
    std::vector<cProperty *> rebuild {mRoomLabels, mZoneLabels, mBorderColour};
    rebuild.insert(rebuild.end(), mRoomColours.begin(), mRoomColours.end());
    for (cProperty *p : rebuild)
        connect(p, &cProperty::valueChanged, this, &W::ConfigReceivedDeferred,
                Qt::UniqueConnection);
    // The combiner settings bypass the rebuild, since they change only how the existing links are
    // shown and not the models.
    connect(mCombiners, &cProperty::valueChanged, this, &W::showLinksChanged, Qt::UniqueConnection);
    connect(mCombinerSize, &cProperty::valueChanged, this, &W::linkSizeChanged,
            Qt::UniqueConnection);
    for (cZKNetStringDriver *driver : mNameDrivers)
        connect(driver, &cZKNetStringDriver::ValueChanged, this, &W::ConfigReceivedDeferred);
}

void cZKNetRoomsWidget::SetOnline()
{
    cZKNetWidget::SetOnline();
    // The drivers must exist before names are linked, because CreateAssignments skips an entry
    // whose driver is null, and before ConnectSignals, which needs them as senders.
    CreateDrivers();
    RequestNamesAndParameters("rooms");
    ConnectSignals();
}

void cZKNetRoomsWidget::SetOffline()
{
    // The partition links are withdrawn before the base class goes offline. Their rows stay in the
    // model here; ClearLinks removes them at the next rebuild.
    for (int row = 0; row < mLinks->count(); ++row)
        if (auto *link = qobject_cast<cRoomLink *>(mLinks->get(row)))
            link->WithdrawLink();
    cZKNetWidget::SetOffline();
}

void cZKNetRoomsWidget::LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                               const tNamesAndParameters &namesAndParameters)
{
    // Any status but 0 drops the names kept from an earlier answer and disables the widget;
    // CreateAssignments enables it again after a later success.
    if (status != SurfexController::eRequestNameParamStatusCode(0)) {
        mLinkedNames.clear();
        setDisabled(true);
        return;
    }
    mLinkedNames = namesAndParameters;
    CreateAssignments();
}

void cZKNetRoomsWidget::CreateAssignments()
{
    setDisabled(false);
    int j = 0;
    for (const auto &[object, parameter] : mLinkedNames) {
        // The position decides the target: entry 0 is the plan, 1 the lowest-rooms vector, and 2
        // to 17 are the names of rooms 0 to 15. The counter advances before any continue, so a
        // skipped entry does not shift those after it. Later entries find no driver.
        const int entry = j++;
        cZKNetParameterDriver *driver = nullptr;
        if (entry == 0)
            driver = mConfigDriver;
        else if (entry == 1)
            driver = mLowestDriver;
        else if (entry - 2 < kN)
            driver = mNameDrivers[entry - 2];
        if (!driver)
            continue;
        sParameterLinkingCommand command;
        command.Clear();
        // A path that cannot be set is reported and costs only this one link; the remaining
        // entries are still submitted.
        if (!command.SetSourcePath(object.c_str())
            || !command.SetDestinationPath(driver->GetName())) {
            FailedToMakeLink();
            continue;
        }
        command.mSourceParam = ZK_NET_DATA_SCALE(parameter);
        command.mDestParam = kDriverValueMethod;
        command.mSync = 0xFF;
        command.mRemove = 0;
        command.mDataGram = 0;
        command.mFailureCallback = cZKNetWidget::LinkFailureReporter(this);
        SubmitLink(command, true, driver);
    }
}

void cZKNetRoomsWidget::ConfigReceivedDeferred()
{
    // A running timer is not restarted, so a burst of changes, such as sixteen names arriving
    // together, leads to one rebuild 50 ms after the first of them. Restarting it would put the
    // rebuild off for as long as changes kept coming.
    if (!mRebuildTimer.isActive())
        mRebuildTimer.start();
}

void cZKNetRoomsWidget::ConfigReceived()
{
    if (!mConfigDriver)
        return;
    const std::vector<UBYTE> config = mConfigDriver->GetValue();
    // Only a complete plan of 272 bytes is used: 16 leading bytes, which are skipped, and then 256
    // cells. Anything else, such as the empty value of a driver that has received nothing, leaves
    // the present drawing as it is.
    if (config.size() != size_t(kConfigLength))
        return;
    std::vector<int> cells(kN * kN);
    for (int i = 0; i < kN * kN; ++i)
        cells[i] = config[kN + i];
    SetCellGrid(cells);
    // Offline the plan is still drawn, but its links get no driver and no path.
    if (!IsOnline())
        return;
    const std::string base = DriverBase() + "_link";
    // SetCellGrid has just replaced every link, so each needs a new driver. All drivers are
    // created under one lock, and the paths are built in a second pass after the lock is released.
    LockRegistryRouter();
    for (int row = 0; row < mLinks->count(); ++row)
        if (auto *link = qobject_cast<cRoomLink *>(mLinks->get(row)))
            link->CreateLinkDriver(base);
    UnlockRegistryRouter();
    cConnectionUnit *unit = GetUnit();
    for (int row = 0; row < mLinks->count(); ++row)
        if (auto *link = qobject_cast<cRoomLink *>(mLinks->get(row)))
            link->BuildLinkPath(unit);
}

void cZKNetRoomsWidget::SetCellGrid(const std::vector<int> &cells)
{
    // Whatever the length of the input, mCells ends up with 256 entries that are either 0..15 or
    // kNoRoom: missing cells stay "no room", surplus ones are ignored and other values are
    // converted. The building steps rely on this.
    mCells.assign(kN * kN, kNone);
    for (size_t i = 0; i < mCells.size() && i < cells.size(); ++i)
        mCells[i] = Room(cells[i]);
    RebuildModels();
}

void cZKNetRoomsWidget::CheckLowestCombinedRoomsChangedSlot()
{
    const std::vector<UBYTE> lowest
        = mLowestDriver ? mLowestDriver->GetValue() : std::vector<UBYTE>();
    for (int row = 0; row < mTiles->count(); ++row) {
        auto *tile = qobject_cast<cRoomTile *>(mTiles->get(row));
        if (!tile)
            continue;
        int r = Room(tile->room());
        if (r == kNone)
            continue;
        // With a full vector a tile takes the colour of the lowest room it is combined with: if
        // entry 5 holds 2, the tiles of room 5 get the colour of room 2. An entry that is no room
        // leaves the tile's colour unchanged. With a vector of any other length each tile gets its
        // own room's colour.
        if (lowest.size() == size_t(kN)) {
            r = Room(lowest[r]);
            if (r == kNone)
                continue;
        }
        tile->SetColour(GetRoomColour(r));
    }
}

void cZKNetRoomsWidget::RebuildModels()
{
    // The order matters: the tiles must exist before they can be recoloured for combined rooms,
    // and configChanged comes last so that bindings read the new used area when all models are
    // filled. BuildBorders also replaces the links.
    BuildTilesAndLabels(mCells);
    const std::vector<sBorderRecord> records = BuildBorders(mCells);
    ClearBorders();
    QList<cRoomBorder *> borders;
    borders.reserve(qsizetype(records.size()));
    // Records hold inclusive ends, hence the + 1. A horizontal run has y1 = y0 - 1 and so a height
    // of 0, and a vertical run likewise a width of 0: borders are lines without thickness.
    for (const sBorderRecord &r : records)
        borders.append(new cRoomBorder(QRectF(r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1)));
    mBorders->appendItems(borders);
    CheckLowestCombinedRoomsChangedSlot();
    Q_EMIT configChanged();
}

void cZKNetRoomsWidget::BuildTilesAndLabels(const std::vector<int> &cells)
{
    ClearTiles();
    std::array<QRect, kN> boxes {};
    std::array<bool, kN> hasCells {};
    bool anyCell = false;
    int left = 0, top = 0, right = -1, bottom = -1;
    QList<cRoomTile *> tiles;
    for (int i = 0; i < kN * kN; ++i) {
        const int v = Room(cells[i]);
        if (v == kNone)
            continue;
        const int x = i % kN, y = i / kN;
        // The first occupied cell sets all four edges. Starting from 0 instead would stretch the
        // used area to the grid's corner for a plan that begins further in.
        if (!anyCell) {
            left = right = x;
            top = bottom = y;
            anyCell = true;
        } else {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        const QRect cell(x, y, 1, 1);
        boxes[v] = hasCells[v] ? boxes[v].united(cell) : cell;
        hasCells[v] = true;
        tiles.append(new cRoomTile(x, y, v, GetRoomColour(v)));
    }
    // Without any occupied cell the edges are still 0, 0, -1, -1, which is the empty area again.
    mUsedArea.setCoords(left, top, right, bottom);
    mTiles->appendItems(tiles);

    ClearLabels();
    const bool roomLabels = IsOn(mRoomLabels);
    const bool zoneLabels = IsOn(mZoneLabels);
    // Labels are placed on a grid of 32 x 32 half cells, each cell being copied to four of them,
    // so a label can also start in the middle of a cell.
    std::vector<int> halfCells(kD * kD);
    for (int hy = 0; hy < kD; ++hy)
        for (int hx = 0; hx < kD; ++hx)
            halfCells[hy * kD + hx] = Room(cells[(hy / 2) * kN + hx / 2]);
    QList<cRoomLabel *> labels;
    for (int r = 0; r < kN; ++r) {
        if (!hasCells[r] || (!roomLabels && !zoneLabels))
            continue;
        const QRect &box = boxes[r];
        // The target is the centre of the room's bounding box, doubled into half cells: a box at x
        // = 2 with a width of 3 has its centre at 3.5 and the target at 7. In an L-shaped room
        // this point may lie outside the room, so it serves only to choose between equally large
        // places.
        const QPointF target(2.0 * (box.x() + box.width() / 2.0),
                             2.0 * (box.y() + box.height() / 2.0));
        const QRect h = FindLabelRect(r, target, halfCells);
        QString text;
        if (roomLabels && zoneLabels)
            text = QStringLiteral("%1: %2").arg(r + 1).arg(GetRoomName(r));
        else if (roomLabels)
            text = QString::number(r + 1);
        else
            text = GetRoomName(r);
        // Halving brings the rectangle back from half cells to the cell units used by the tiles.
        labels.append(
            new cRoomLabel(QRectF(h.x() / 2.0, h.y() / 2.0, h.width() / 2.0, h.height() / 2.0), r,
                           text, QColor(QStringLiteral("#aaffffff"))));
    }
    mLabels->appendItems(labels);
}

bool cZKNetRoomsWidget::IsRectInRoom(int room, int x, int y, int w, int h,
                                     const std::vector<int> &halfCells) const
{
    if (x + w >= kD || y + h >= kD)
        return false;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            if (halfCells[row * kD + column] != room)
                return false;
    return true;
}

QSize cZKNetRoomsWidget::FindRectAt(int room, int sx, int sy,
                                    const std::vector<int> &halfCells) const
{
    QSize result(0, 0);
    // Tries rectangles from one to two times as wide as high, with the top left corner fixed. The
    // last one that fits wins, so height counts before width: 4 x 4 is preferred to 6 x 3, though
    // its area is smaller. Nothing fitting gives 0 x 0.
    for (int h = 1; sy + h < kD; ++h)
        for (int w = h; w <= 2 * h; ++w)
            if (IsRectInRoom(room, sx, sy, w, h, halfCells))
                result = QSize(w, h);
    return result;
}

QRect cZKNetRoomsWidget::FindLabelRect(int room, QPointF target,
                                       const std::vector<int> &halfCells) const
{
    int bestArea = 0;
    float bestDistance = 0;
    QRect best(0, 0, 0, 0);
    for (int sx = 0; sx < kD; ++sx) {
        for (int sy = 0; sy < kD; ++sy) {
            // Each half cell is tried as the top left corner; one outside the room yields an area
            // of 0 and is passed over.
            const QSize size = FindRectAt(room, sx, sy, halfCells);
            const int area = size.width() * size.height();
            if (area == 0)
                continue;
            const double dx = sx + size.width() / 2.0 - target.x();
            const double dy = sy + size.height() / 2.0 - target.y();
            const float distance = float(dx * dx + dy * dy);
            // The larger area wins, and on equal areas the one closer to the target. The distance
            // stays squared, as it is only compared. Exact ties keep the place found first, that
            // is the leftmost and then the topmost.
            if (area > bestArea || (area == bestArea && distance < bestDistance)) {
                bestArea = area;
                bestDistance = distance;
                best = QRect(sx, sy, size.width(), size.height());
            }
        }
    }
    return best;
}

int cZKNetRoomsWidget::CountHorizontalRun(int a, int b, int j, int i,
                                          const std::vector<int> &cells) const
{
    int f = 0;
    for (int column = j; column < kN; ++column) {
        const int above = i == 0 ? kNone : Room(cells[(i - 1) * kN + column]);
        const int below = i == kN ? kNone : Room(cells[i * kN + column]);
        if (above != a || below != b)
            break;
        ++f;
    }
    return f;
}

int cZKNetRoomsWidget::CountVerticalRun(int a, int b, int j, int k,
                                        const std::vector<int> &cells) const
{
    int f = 0;
    // The same count downwards from row k along the vertical line j, with a on the left and b on
    // the right.
    for (int row = k; row < kN; ++row) {
        const int left = j == 0 ? kNone : Room(cells[row * kN + j - 1]);
        const int right = j == kN ? kNone : Room(cells[row * kN + j]);
        if (left != a || right != b)
            break;
        ++f;
    }
    return f;
}

std::vector<cZKNetRoomsWidget::sBorderRecord>
cZKNetRoomsWidget::BuildBorders(const std::vector<int> &cells)
{
    std::vector<sBorderRecord> records;
    // Sixteen rows have seventeen grid lines, hence i <= kN: the first and last draw the outer
    // edge of rooms that touch the border of the grid.
    for (int i = 0; i <= kN; ++i) {
        for (int j = 0; j < kN;) {
            const int a = i == 0 ? kNone : Room(cells[(i - 1) * kN + j]);
            const int b = i == kN ? kNone : Room(cells[i * kN + j]);
            if (a == b) {
                ++j;
                continue;
            }
            const int f = CountHorizontalRun(a, b, j, i, cells);
            records.push_back({j, i, j + f - 1, i - 1, std::min(a, b), std::max(a, b), f});
            // The run is at least 1 long, because column j has just been compared with the same a
            // and b, so the loop always moves on.
            j += f;
        }
    }
    for (int j = 0; j <= kN; ++j) {
        for (int k = 0; k < kN;) {
            const int a = j == 0 ? kNone : Room(cells[k * kN + j - 1]);
            const int b = j == kN ? kNone : Room(cells[k * kN + j]);
            if (a == b) {
                ++k;
                continue;
            }
            const int f = CountVerticalRun(a, b, j, k, cells);
            records.push_back({j, k, j - 1, k + f - 1, std::min(a, b), std::max(a, b), f});
            k += f;
        }
    }
    // Groups the runs by pair of rooms with the longest first, which is how the loop below finds
    // the place for the link. The remaining comparisons settle equal lengths, so the same plan
    // gives the same places every time.
    std::sort(records.begin(), records.end(), [](const sBorderRecord &a, const sBorderRecord &b) {
        if (a.low != b.low)
            return a.low < b.low;
        if (a.high != b.high)
            return a.high < b.high;
        if (a.length != b.length)
            return a.length > b.length;
        if (a.Horizontal() != b.Horizontal())
            return a.Horizontal();
        if (a.x0 != b.x0)
            return a.x0 < b.x0;
        return a.y0 < b.y0;
    });

    ClearLinks();
    QList<cRoomLink *> links;
    for (size_t i = 0; i < records.size(); ++i) {
        const sBorderRecord &r = records[i];
        // An edge towards "no room" is drawn as a border but has nothing to connect. As kNoRoom is
        // larger than any room number, it ends up in high.
        if (r.low == kNone || r.high == kNone)
            continue;
        // Only the first run of a pair gets a link. If rooms 0 and 1 share runs of 5 and 3, the
        // link sits in the middle of the run of 5.
        if (i > 0 && records[i - 1].low == r.low && records[i - 1].high == r.high)
            continue;
        links.append(new cRoomLink(r.low, r.high, float(r.x0 + (r.x1 - r.x0 + 1) / 2.0),
                                   float(r.y0 + (r.y1 - r.y0 + 1) / 2.0), this, this));
    }
    mLinks->appendItems(links);
    return records;
}

void cZKNetRoomsWidget::ClearTiles()
{
    // The rows are scheduled for deletion while the model can still return them. The deletion
    // itself waits for the event loop, so code that is still using an item can finish.
    for (int row = 0; row < mTiles->count(); ++row)
        mTiles->get(row)->deleteLater();
    mTiles->clear();
}

void cZKNetRoomsWidget::ClearLabels()
{
    for (int row = 0; row < mLabels->count(); ++row)
        mLabels->get(row)->deleteLater();
    mLabels->clear();
}

void cZKNetRoomsWidget::ClearBorders()
{
    for (int row = 0; row < mBorders->count(); ++row)
        mBorders->get(row)->deleteLater();
    mBorders->clear();
}

void cZKNetRoomsWidget::CancelLinkRequests()
{
    cConnectionUnit *unit = GetUnit();
    cSurfexControllerConfigClient *client = unit ? unit->GetConfigClient() : nullptr;
    if (!client)
        return;
    for (int row = 0; row < mLinks->count(); ++row)
        if (auto *link = qobject_cast<cRoomLink *>(mLinks->get(row)))
            client->CancelNamesAndParameters(link);
}

void cZKNetRoomsWidget::ClearLinks()
{
    // Pending requests are cancelled while the model still lists the links, since
    // CancelLinkRequests finds them there.
    CancelLinkRequests();
    for (int row = 0; row < mLinks->count(); ++row) {
        auto *link = qobject_cast<cRoomLink *>(mLinks->get(row));
        if (!link)
            continue;
        LockRegistryRouter();
        // The driver is deleted at once under the lock, while the link object itself goes later
        // through the event loop.
        link->DeleteLinkDriver();
        UnlockRegistryRouter();
        link->deleteLater();
    }
    mLinks->clear();
}

void cZKNetRoomsWidget::ReadXml(QXmlStreamReader &reader)
{
    cZKNetWidget::ReadXml(reader);
    const QString prefix = QStringLiteral("roomColour_");
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QString name = attribute.name().toString();
        const QString value = attribute.value().toString();
        if (name == u"roomLabels") {
            SelectComboEntryByKey(value, OnOffTable(), mRoomLabels);
        } else if (name == u"zoneLabels") {
            SelectComboEntryByKey(value, OnOffTable(), mZoneLabels);
        } else if (name == u"roomLinks") {
            SelectComboEntryByKey(value, OnOffTable(), mCombiners);
        } else if (name == u"linkSize") {
            ReadLimitedFloat(mCombinerSize, u"linkSize", value);
        } else if (name == u"borderColour") {
            mBorderColour->setStringValue(value);
        } else if (name.startsWith(prefix)) {
            bool ok = false;
            const int m = QString(name).remove(prefix).toInt(&ok, 10);
            // Rooms are numbered from 1 in the file and from 0 in the array: roomColour_1 sets
            // entry 0. Suffixes that are not numbers or lie outside 1..16 are ignored.
            if (ok && m >= 1 && m <= kN)
                mRoomColours[m - 1]->setStringValue(value);
        }
    }
}

void cZKNetRoomsWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetWidget::WriteXmlAttributes(writer);
    const auto key = [](const cComboProperty *combo) {
        // An index outside the table is written as an empty value. The names and keys written here
        // must match those ReadXml looks for.
        const int index = combo->GetComboIndex();
        return index >= 0 && index < OnOffTable().size() ? OnOffTable().at(index).second
                                                         : QString();
    };
    writer.writeAttribute(QStringLiteral("roomLabels"), key(mRoomLabels));
    writer.writeAttribute(QStringLiteral("zoneLabels"), key(mZoneLabels));
    writer.writeAttribute(QStringLiteral("roomLinks"), key(mCombiners));
    writer.writeAttribute(QStringLiteral("linkSize"),
                          QString::number(double(mCombinerSize->GetFloatValue()), 'g', 6));
    writer.writeAttribute(QStringLiteral("borderColour"), mBorderColour->stringValue());
    for (int k = 0; k < kN; ++k)
        writer.writeAttribute(QStringLiteral("roomColour_%1").arg(k + 1),
                              mRoomColours[k]->stringValue());
}
