// The rooms widget and its layout model: floor plans as tables of tiles,
// labels, borders and partition buttons; the range checks on room numbers;
// the configuration and lowest-combined vectors through the drivers; its XML;
// the links of the widget and of a partition button to console objects in
// this process.

#undef QT_NO_CAST_FROM_ASCII

#include "../support/ConsoleWidgetFixture.h"
#include "ComboProperty.h"
#include "FloatProperty.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetRoomsWidget.h"
#include "ZKNetStringDriver.h"
#include "ZKNetVectorUBYTEDriver.h"

#include <QtTest/QtTest>

using namespace ConsoleWidgetFixture;

namespace {

// Gives the tests a way into the widget's settings. The constructor calls CreateProperties by its
// qualified name, so exactly that version runs whatever a derived class overrides, and Setting
// looks the properties up among the widget's direct children.
class cTestRooms : public cZKNetRoomsWidget
{
public:
    cTestRooms(int id, const cConfigBase &config)
        : cZKNetRoomsWidget(id, nullptr, config)
    {
        cZKNetWidget::CreateProperties();
    }
    // The first direct child with the name decides: if it is not a T, qobject_cast gives nullptr
    // and the search does not go on. The name must match in full, down to the trailing blank in
    // "Room 2 Colour ".
    template<typename T>
    T *Setting(const QString &name) const
    {
        for (auto *p : findChildren<cProperty *>(Qt::FindDirectChildrenOnly))
            if (p->name() == name)
                return qobject_cast<T *>(p);
        return nullptr;
    }
};

// A floor plan from rows of cells: 0-9 and a-f for rooms 0 to 15, '.' for no
// room, rows separated by '/'; cells left out hold no room.
std::vector<int> Plan(const QString &text)
{
    // 255 marks a cell without a room, so the plan starts empty and rows or cells missing from the
    // text need no handling. Column x of row y is at y * 16 + x.
    std::vector<int> cells(16 * 16, 255);
    const QStringList rows = text.split('/');
    for (int y = 0; y < rows.size() && y < 16; ++y)
        for (int x = 0; x < rows[y].size() && x < 16; ++x) {
            // In base 16 'b' reads as 11, while '.' fails and leaves the 255 in place.
            // Plan("0011/0011") thus fills cells 0 to 3 and 16 to 19.
            bool ok = false;
            const int room = QString(rows[y][x]).toInt(&ok, 16);
            if (ok)
                cells[y * 16 + x] = room;
        }
    return cells;
}

// Repeat("", 15) gives fourteen slashes, which is fifteen empty rows; with "/..5" added, the text
// splits into sixteen rows and the 5 lies in row 15.
QString Repeat(const QString &row, int times)
{
    QStringList rows;
    for (int i = 0; i < times; ++i)
        rows << row;
    return rows.join('/');
}

// Copies the pointers and not the objects, in row order, so tests can index and loop over a model.
// Fetch a new list after the grid changes, as the old one does not follow the model.
template<typename T>
QList<T *> Items(QQmlObjectListModel<T> *model)
{
    QList<T *> items;
    for (int row = 0; row < model->count(); ++row)
        items << qobject_cast<T *>(model->get(row));
    return items;
}

// Text makes a failed comparison readable. Whole numbers print without decimals, so an edge at x 8
// with no width and a height of 16 is "8,0,0,16".
QString Rect(const QRectF &r)
{
    return QString("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Writes each button as low/high@x,y in the order of the model, so a comparison checks the order
// of the buttons as well as their places. The position is in cells, and may fall on a half.
QStringList Links(cZKNetRoomsWidget &rooms)
{
    QStringList links;
    for (cRoomLink *link : Items(rooms.roomLinks()))
        links << QString("%1/%2@%3,%4")
                     .arg(link->roomLow())
                     .arg(link->roomHigh())
                     .arg(link->x())
                     .arg(link->y());
    return links;
}

// A room without a label gives a null string, which fails against any extent a test expects.
QString LabelOf(cZKNetRoomsWidget &rooms, int room)
{
    for (cRoomLabel *label : Items(rooms.roomLabels()))
        if (label->room() == room)
            return Rect(label->extent());
    return QString();
}

// Sixteen zero bytes come before the 256 cells, which makes the 272 bytes of a full vector.
// Another length cuts the end off or pads it with 255: 271 loses the last cell, 273 gains one
// byte.
std::vector<UBYTE> ConfigVector(const std::vector<int> &cells, size_t length = 272)
{
    std::vector<UBYTE> bytes(16, 0);
    for (int cell : cells)
        bytes.push_back(UBYTE(cell));
    bytes.resize(length, 255);
    return bytes;
}

// Status 0 is the answer the widget takes as good; the tests use 1 and 2 for failed ones.
const auto kOk = SurfexController::eRequestNameParamStatusCode(0);

} // namespace

class tst_RoomsWidget : public QObject
{
    Q_OBJECT

    cUnitsConfig mConfig;
    // QtTest runs init and cleanup round every test function and every data row, so each starts
    // with a new kernel. The two tests that build their own sKernel reset this one first.
    std::unique_ptr<cTestKernel> mKernel;

private Q_SLOTS:
    void init() { mKernel = std::make_unique<cTestKernel>(); }
    void cleanup() { mKernel.reset(); }

    void newWidgetIsEmpty();
    void twoRoomsSideBySide();
    void buttonsOnTheLongestRun_data();
    void buttonsOnTheLongestRun();
    void labelPlacement_data();
    void labelPlacement();
    void labelTexts_data();
    void labelTexts();
    void usedArea();
    void bytesPastTheRoomTablesAreNoRoom();
    void lowestCombinedColours_data();
    void lowestCombinedColours();
    void configVectorThroughTheDriver();
    void xmlReadAndWritten();
    void answersAndLinks();
    void partitionToggleGoesToTheConsole();
};

void tst_RoomsWidget::newWidgetIsEmpty()
{
    cTestRooms rooms(1, mConfig);
    QCOMPARE(rooms.GetType(), QString("tsl_zknet_rooms"));
    QCOMPARE(rooms.roomTiles()->count(), 0);
    QCOMPARE(rooms.cellWidth(), 1.0f);
    QCOMPARE(rooms.cellHeight(), 1.0f);
    QCOMPARE(rooms.xOffset(), 0);
    // The configuration driver is missing until SetOnline, so the tests that feed it go online
    // first, even without a unit.
    QVERIFY(!rooms.GetConfigDriver());
    QVERIFY(rooms.IsSupportedUnitType("brix32"));
    QVERIFY(!rooms.IsSupportedUnitType("korvo"));
    QVERIFY(!rooms.IsSupportedUnitType("Brix64"));
    QCOMPARE(rooms.GetRoomColour(0), QColor("#a00000"));
    QCOMPARE(rooms.GetRoomColour(15), QColor("#ff51ce"));
    // Rooms count from 0 here, so 15 is the last. An index on either side gives an invalid colour
    // instead of reading past the table.
    QVERIFY(!rooms.GetRoomColour(16).isValid());
    QVERIFY(!rooms.GetRoomColour(-1).isValid());
    QVERIFY(rooms.showLinks());
    QCOMPARE(rooms.linkSize(), 0.05f);
}

// Two rooms of 8 by 16 cells share one border that runs from 8,0 down 16 cells. Its middle, 8,8,
// is where the button belongs.
void tst_RoomsWidget::twoRoomsSideBySide()
{
    cTestRooms rooms(1, mConfig);
    QSignalSpy config(&rooms, &cZKNetRoomsWidget::configChanged);
    rooms.SetCellGrid(Plan(Repeat("0000000011111111", 16)));
    // SetCellGrid rebuilds and notifies before it returns, so no event loop is needed here. Values
    // that come through the drivers are rebuilt later, from a timer.
    QCOMPARE(config.size(), 1);
    QCOMPARE(rooms.roomTiles()->count(), 256);
    const auto tiles = Items(rooms.roomTiles());
    // With all 256 cells in use, tile n stands at column n % 16 of row n / 16: tile 8 is the first
    // of room 1, tile 16 begins the second row.
    QCOMPARE(tiles[8]->x(), 8);
    QCOMPARE(tiles[8]->room(), 1);
    QCOMPARE(tiles[8]->colour(), QColor("#006e00"));
    QCOMPARE(tiles[16]->y(), 1);
    QCOMPARE(Links(rooms), QStringList {"0/1@8,8"});
    // A border is a rectangle without width or without height. The one between the two rooms comes
    // first, ahead of the outline.
    const auto borders = Items(rooms.roomBorders());
    QCOMPARE(Rect(borders.first()->extent()), QString("8,0,0,16"));
    // Then the outline: room 0's left, top and bottom, room 1's, with 255.
    QStringList rest;
    for (int i = 1; i < borders.size(); ++i)
        rest << Rect(borders[i]->extent());
    QCOMPARE(rest,
             (QStringList {"0,0,0,16", "0,0,8,0", "0,16,8,0", "16,0,0,16", "8,0,8,0", "8,16,8,0"}));
    QCOMPARE(rooms.roomLabels()->count(), 2);
}

// A button sits in the middle of the longest straight border two rooms share. In the second plan
// the vertical border at x 3 runs from y 0 to 4, which gives 3,2; the horizontal one is only 3
// long. In the square, rooms 0 and 3 touch at a corner alone and get no button.
void tst_RoomsWidget::buttonsOnTheLongestRun_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("links");
    // Room 1 is an L around room 0's corner: a horizontal run of 3 under room
    // 0 and a vertical run of 3 to its right: the horizontal one wins.
    QTest::newRow("L of 3 and 3") << "0001/0001/0001/1111" << QStringList {"0/1@1.5,3"};
    // Runs of 4 (vertical) and 3 (horizontal): the longer one.
    QTest::newRow("L of 4 and 3") << "0001/0001/0001/0001/1111" << QStringList {"0/1@3,2"};
    // Four rooms in a square: every pair of neighbours, ascending.
    QTest::newRow("square") << "0011/0011/2233/2233"
                            << QStringList {"0/1@2,1", "0/2@1,2", "1/3@3,2", "2/3@2,3"};
    // A no-room cell between rooms makes no button.
    QTest::newRow("gap") << "0.1" << QStringList {};
}

void tst_RoomsWidget::buttonsOnTheLongestRun()
{
    QFETCH(QString, plan);
    QFETCH(QStringList, links);
    cTestRooms rooms(1, mConfig);
    rooms.SetCellGrid(Plan(plan));
    QCOMPARE(Links(rooms), links);
}

// Extents are x, y, width and height in cells. The room six cells wide starts at column 1 and gets
// a label of 4, centred: 1 + (6 - 4) / 2 = 2. The one of 2 by 4 gets a height of 2 and moves down
// the same way, from row 1 to row 2.
void tst_RoomsWidget::labelPlacement_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("extent");
    QTest::newRow("one cell") << "/...3" << 3 << "3,1,1,1";
    // A single cell in the last row gets half the height, and one in the last column gets half of
    // both width and height.
    QTest::newRow("one cell in row 15") << Repeat("", 15) + "/..5" << 5 << "2,15,1,0.5";
    QTest::newRow("one cell in column 15") << "/...............7" << 7 << "15,1,0.5,0.5";
    QTest::newRow("4 x 2") << "/.2222/.2222" << 2 << "1,1,4,2";
    QTest::newRow("6 x 2") << "/.222222/.222222" << 2 << "2,1,4,2";
    QTest::newRow("2 x 4 is never taller than wide") << "/.11/.11/.11/.11" << 1 << "1,2,2,2";
}

void tst_RoomsWidget::labelPlacement()
{
    QFETCH(QString, plan);
    QFETCH(int, room);
    QFETCH(QString, extent);
    cTestRooms rooms(1, mConfig);
    rooms.SetCellGrid(Plan(plan));
    QCOMPARE(LabelOf(rooms, room), extent);
}

// Index 0 shows a part and index 1 hides it: "Room Labels" governs the number, "Zone Labels" the
// name. Numbers count from one, so rooms 0 and 2 show as 1 and 3. A room without a name keeps its
// label, with an empty text when only names show; with both parts hidden there are no labels at
// all.
void tst_RoomsWidget::labelTexts_data()
{
    QTest::addColumn<int>("roomLabels");
    QTest::addColumn<int>("zoneLabels");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("both") << 0 << 0 << QStringList {"1: Hall 50%", "3: "};
    QTest::newRow("numbers") << 0 << 1 << QStringList {"1", "3"};
    QTest::newRow("names") << 1 << 0 << QStringList {"Hall 50%", ""};
    QTest::newRow("none") << 1 << 1 << QStringList {};
}

void tst_RoomsWidget::labelTexts()
{
    QFETCH(int, roomLabels);
    QFETCH(int, zoneLabels);
    QFETCH(QStringList, texts);
    cTestRooms rooms(1, mConfig);
    rooms.SetOnline(); // no unit: the drivers exist, nothing is asked
    // The percent sign must come through as plain text and not be taken for a place marker when
    // the label is put together.
    rooms.GetNameDriver(0)->SetValueFromNetwork("Hall 50%");
    rooms.Setting<cComboProperty>("Room Labels")->SetComboIndex(roomLabels, false);
    rooms.Setting<cComboProperty>("Zone Labels")->SetComboIndex(zoneLabels, false);
    // The grid comes last because this call builds the labels at once, from the name and settings
    // already in place.
    rooms.SetCellGrid(Plan("0022/0022"));
    QStringList got;
    for (cRoomLabel *label : Items(rooms.roomLabels())) {
        got << label->text();
        QCOMPARE(label->colour(), QColor("#aaffffff"));
    }
    QCOMPARE(got, texts);
}

// The plan's rooms lie in columns 2 to 5 and rows 2 to 4. Offsets give the first used column and
// row, and the cell size is a share of the used area alone: 1/4 of the width and 1/3 of the
// height.
void tst_RoomsWidget::usedArea()
{
    cTestRooms rooms(1, mConfig);
    rooms.SetCellGrid(Plan("/../..0011/..0011/..2222"));
    QCOMPARE(rooms.xOffset(), 2);
    QCOMPARE(rooms.yOffset(), 2);
    QCOMPARE(rooms.cellWidth(), 0.25f);
    QCOMPARE(rooms.cellHeight(), 1.0f / 3);
    rooms.SetCellGrid(Plan(""));
    // With no room there are no columns to divide by, and the size goes back to the 1.0 of a new
    // widget.
    QCOMPARE(rooms.cellWidth(), 1.0f);
    QCOMPARE(rooms.roomTiles()->count(), 0);
    QCOMPARE(rooms.roomBorders()->count(), 0);
    QCOMPARE(rooms.roomLinks()->count(), 0);
}

// Index 3 is the end of row 0 and 19 the end of row 1; 20 and 32 lie outside the two rooms. If any
// of them counted, the used area would grow to as much as 5 columns and 3 rows, and the tile count
// and cell width below would differ.
void tst_RoomsWidget::bytesPastTheRoomTablesAreNoRoom()
{
    cTestRooms rooms(1, mConfig);
    std::vector<int> cells = Plan("0011/0011");
    cells[3] = 16;
    cells[19] = 200;
    cells[20] = 254;
    cells[32] = -3;
    rooms.SetCellGrid(cells);
    // The last column is dropped; rooms 0 and 1 keep two columns and one.
    QCOMPARE(rooms.roomTiles()->count(), 6);
    for (cRoomTile *tile : Items(rooms.roomTiles()))
        QVERIFY(tile->room() == 0 || tile->room() == 1);
    QCOMPARE(Links(rooms), QStringList {"0/1@2,1"});
    QCOMPARE(rooms.cellWidth(), 1.0f / 3);
    // A whole plan of out-of-range bytes is empty.
    rooms.SetCellGrid(std::vector<int>(256, 100));
    QCOMPARE(rooms.roomTiles()->count(), 0);
    QCOMPARE(rooms.roomLabels()->count(), 0);
}

// Byte i names the lowest room that room i is combined with, and the tiles of room i take that
// room's colour. With 00 00 02 03 at the start, room 1 turns to the #a00000 of room 0. The row of
// five bytes must be ignored as a whole, or rooms 1 to 3 would all change.
void tst_RoomsWidget::lowestCombinedColours_data()
{
    QTest::addColumn<QByteArray>("lowest");
    QTest::addColumn<QStringList>("colours"); // rooms 0, 1, 2, 3
    const QStringList own {"#a00000", "#006e00", "#6e6e00", "#006396"};
    QTest::newRow("none yet") << QByteArray() << own;
    QTest::newRow("own rooms") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f") << own;
    QTest::newRow("0 and 1 combined") << QByteArray::fromHex("000002030405060708090a0b0c0d0e0f")
                                      << QStringList {"#a00000", "#a00000", "#6e6e00", "#006396"};
    QTest::newRow("all four into 0") << QByteArray::fromHex("000000000405060708090a0b0c0d0e0f")
                                     << QStringList {"#a00000", "#a00000", "#a00000", "#a00000"};
    // 255 and the bytes past the table keep the tile's colour (its own here).
    QTest::newRow("255 and out of range")
        << QByteArray::fromHex("00ff10fe0405060708090a0b0c0d0e0f") << own;
    QTest::newRow("wrong length") << QByteArray::fromHex("0000000004") << own;
}

void tst_RoomsWidget::lowestCombinedColours()
{
    QFETCH(QByteArray, lowest);
    QFETCH(QStringList, colours);
    cTestRooms rooms(1, mConfig);
    rooms.SetOnline();
    rooms.SetCellGrid(Plan("0011/0011/2233/2233"));
    rooms.GetLowestDriver()->SetValueFromNetwork(std::vector<UBYTE>(lowest.begin(), lowest.end()));
    // Calling the slot directly applies the vector at once, so the colours can be read without
    // waiting for the driver's notice.
    rooms.CheckLowestCombinedRoomsChangedSlot();
    // Every room has four tiles, and the last one in model order leaves its colour here.
    QStringList got(4);
    for (cRoomTile *tile : Items(rooms.roomTiles()))
        got[tile->room()] = tile->colour().name();
    QCOMPARE(got, colours);
}

void tst_RoomsWidget::configVectorThroughTheDriver()
{
    cTestRooms rooms(1, mConfig);
    rooms.SetOnline();
    QSignalSpy config(&rooms, &cZKNetRoomsWidget::configChanged);
    const std::vector<int> plan = Plan("0011/0011");
    // One byte short and one byte long must both be refused. The wait of 120 ms outlasts the 50 ms
    // delay, so a rebuild that was wrongly started would show.
    for (size_t length : {size_t(271), size_t(273)}) {
        rooms.GetConfigDriver()->SetValueFromNetwork(ConfigVector(plan, length));
        QTest::qWait(120);
        QCOMPARE(config.size(), 0);
        QCOMPARE(rooms.roomTiles()->count(), 0);
    }
    // A burst of notices gives one rebuild 50 ms later.
    rooms.GetConfigDriver()->SetValueFromNetwork(ConfigVector(plan));
    rooms.GetNameDriver(3)->SetValueFromNetwork("Foyer");
    rooms.GetNameDriver(4)->SetValueFromNetwork("Bar");
    QTRY_COMPARE(config.size(), 1);
    // A second rebuild from the same burst would come within this wait and raise the count to 2.
    QTest::qWait(120);
    QCOMPARE(config.size(), 1);
    QCOMPARE(rooms.roomTiles()->count(), 8);
    // An all-empty plan empties every model.
    rooms.GetConfigDriver()->SetValueFromNetwork(ConfigVector(Plan("")));
    QTRY_COMPARE(config.size(), 2);
    QCOMPARE(rooms.roomTiles()->count(), 0);
    QCOMPARE(rooms.roomLinks()->count(), 0);
    // A colour change rebuilds; the button size only notifies.
    QSignalSpy size(&rooms, &cZKNetRoomsWidget::linkSizeChanged);
    // Property names count rooms from one, so this is the colour of room 1. The blank at the end
    // belongs to the name.
    rooms.Setting<cProperty>("Room 2 Colour ")->setStringValue("#123456");
    rooms.Setting<cFloatProperty>("Combiner Size")->SetFloatValue(0.1f);
    QCOMPARE(size.size(), 1);
    QTRY_COMPARE(config.size(), 3);
}

// Keys are case sensitive: "OFF" is unknown and leaves index 0, while "off" gives 1. The colour
// attributes count from one, so roomColour_16 sets room 15 and roomColour_3 sets room 2. The
// numbers 0 and 17 and the letter x name no room and must change nothing.
void tst_RoomsWidget::xmlReadAndWritten()
{
    cTestRooms rooms(2, mConfig);
    ReadInto(rooms,
             "<Widget id=\"2\" type=\"tsl_zknet_rooms\" roomLabels=\"OFF\" "
             "zoneLabels=\"off\" roomLinks=\"off\" linkSize=\"0.125\" "
             "borderColour=\"#ff00ff\" roomColour_0=\"#111111\" roomColour_17=\"#111111\" "
             "roomColour_x=\"#111111\" roomColour_16=\"#222222\" roomColour_3=\"#333333\"/>");
    QCOMPARE(rooms.Setting<cComboProperty>("Room Labels")->GetComboIndex(), 0);
    QCOMPARE(rooms.Setting<cComboProperty>("Zone Labels")->GetComboIndex(), 1);
    QVERIFY(!rooms.showLinks());
    QCOMPARE(rooms.linkSize(), 0.125f);
    QCOMPARE(rooms.borderColour(), QColor("#ff00ff"));
    QCOMPARE(rooms.GetRoomColour(15), QColor("#222222"));
    QCOMPARE(rooms.GetRoomColour(2), QColor("#333333"));
    // These are the rooms at the ends of the table and beside the two that were set, where a
    // number wrongly let in would most likely land.
    for (int k : {0, 1, 3, 14})
        QVERIFY(rooms.GetRoomColour(k) != QColor("#111111"));
    QCOMPARE(WrittenAttribute(rooms, "linkSize"), QString("0.125"));
    QCOMPARE(WrittenAttribute(rooms, "roomLinks"), QString("off"));
    cTestRooms copy(3, mConfig);
    ReadInto(copy, Written(rooms));
    // The widgets were made with different ids, so the id is evened out before the texts are
    // compared; all the rest must survive the round trip.
    QCOMPARE(Written(copy).replace("id=\"3\"", "id=\"2\""), Written(rooms));
    cTestRooms fresh(4, mConfig);
    // 0.05 has no exact binary form, so the text must be the short number and not the digits of a
    // widened float.
    QCOMPARE(WrittenAttribute(fresh, "linkSize"), QString("0.05"));
}

void tst_RoomsWidget::answersAndLinks()
{
    // The fixture's kernel goes before the local one is made. The locals are destroyed in reverse
    // order, so the widget and the console object go while the kernel still stands.
    mKernel.reset();
    sKernel k;
    cRecordingObject console("Rooms", 18);
    cTestRooms rooms(5, mConfig);
    rooms.SetOnline();
    // Driver names are built from the widget type and id, and the name drivers count from one:
    // index 15 is called 16.
    QCOMPARE(QString(rooms.GetConfigDriver()->GetName()),
             QString("tsl_zknet_rooms5_config_driver"));
    QCOMPARE(QString(rooms.GetNameDriver(15)->GetName()),
             QString("tsl_zknet_rooms5_16_name_driver"));
    // Twenty entries: the two vectors and the sixteen names; the last two are left out.
    tNamesAndParameters answer;
    for (ZK_NET_DATA_SCALE p = 0; p < 20; ++p)
        answer.push_back({"Rooms", PARAMETER_BASE + p});
    rooms.NetObjectNamesAndParametersReceived(kOk, answer);
    QVERIFY(!rooms.disabled());
    QTRY_VERIFY(k.BuilderIdle());
    // Parameters 0 and 1 are the vectors and 2 to 17 the names of rooms 0 to 15, so publishing on
    // 2 names room 0. The builder links in its own time, hence the polling.
    for (ZK_NET_DATA_SCALE p = 0; p < 18; ++p)
        QTRY_COMPARE(Subscribers(console, p), 1);
    Publish(console, 0, ConfigVector(Plan("0011/0011")));
    Publish(console, 2, Text("Hall"));
    QTRY_COMPARE(rooms.roomTiles()->count(), 8);
    QTRY_COMPARE(LabelOf(rooms, 0), QString("0,0,2,2"));
    QCOMPARE(Items(rooms.roomLabels()).first()->text(), QString("1: Hall"));

    // A failed answer disables; a good one enables again.
    rooms.NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(2),
                                              answer);
    QVERIFY(rooms.disabled());
    QVERIFY(rooms.GetLinkedNames().empty());
    // A good status with no entries is not an error: the widget is enabled, merely without links.
    rooms.NetObjectNamesAndParametersReceived(kOk, {});
    QVERIFY(!rooms.disabled());
    // A link the builder cannot make disables the widget.
    rooms.NetObjectNamesAndParametersReceived(kOk, {{"Nobody Here", PARAMETER_BASE}});
    QTRY_VERIFY(rooms.disabled());
    // The builder must have finished with the widget before the locals are destroyed.
    QTRY_VERIFY(k.BuilderIdle());
}

// The button between rooms 0 and 1 is linked by hand to a console object with one parameter. The
// test covers a touch going out, a value coming back, and the two ways a link can fail.
void tst_RoomsWidget::partitionToggleGoesToTheConsole()
{
    mKernel.reset();
    sKernel k;
    cRecordingObject divider("Divider", 1);
    cTestRooms rooms(7, mConfig);
    rooms.SetCellGrid(Plan("0011/0011"));
    auto *link = Items(rooms.roomLinks()).first();
    // Without a driver a touch changes nothing.
    link->setValue(true);
    QVERIFY(!link->value());
    QCOMPARE(QString::fromStdString(link->LinkPath()), QString("roomdivider/0/1"));
    // The lock is held round the creation of the driver only, and released before the answer sets
    // the builder to work.
    LockRegistryRouter();
    link->CreateLinkDriver("tsl_zknet_rooms7_link");
    UnlockRegistryRouter();
    QCOMPARE(QString(link->GetDriver()->GetName()), QString("tsl_zknet_rooms7_link0_1"));
    link->NetObjectNamesAndParametersReceived(kOk, {{"Divider", PARAMETER_BASE}});
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(Subscribers(divider, 0), 1);
    QSignalSpy changed(link, &cRoomLink::valueChanged);
    link->setValue(true);
    QTRY_COMPARE(Received(divider, 0).size(), size_t(1));
    QCOMPARE(Received(divider, 0).back(), tBytes {1});
    QVERIFY(link->value());
    Publish(divider, 0, {0});
    QTRY_VERIFY(!link->value());
    // One notice came from the touch and one from the console's 0, so the value sent must not be
    // reported twice.
    QTRY_COMPARE(changed.size(), 2);
    // A failed answer withdraws the link.
    link->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(1), {});
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(Subscribers(divider, 0), 0);
    // A failed answer for one button costs only that button its link; the widget stays in use.
    QVERIFY(!rooms.disabled());
    // A divider the builder cannot link to disables the rooms widget, as any
    // failed link of a widget does.
    link->NetObjectNamesAndParametersReceived(kOk, {{"Nobody Here", PARAMETER_BASE}});
    QTRY_VERIFY(rooms.disabled());
    QTRY_VERIFY(k.BuilderIdle());
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_RoomsWidget)
#include "tst_roomswidget.moc"
