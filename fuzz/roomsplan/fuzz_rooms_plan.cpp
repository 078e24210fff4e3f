// Hostile floor-plan and lowest-combined-rooms vectors for the rooms widget,
// as a processor could send them. Input: one byte giving the length of the
// lowest-combined vector (0 to 255), that many bytes of it, then the
// configuration vector (any length; only 272 bytes make a plan). Every byte
// value reaches the cells and the vector, including 16..254, which must read
// as no room. After the rebuild every tile, label and button must name a room
// 0..15, and every tile's colour must be a room colour or none.

#include "ConfigBase.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetRoomsWidget.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetVectorUBYTEDriver.h"

#include <QtCore/QCoreApplication>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class cNoUnitsConfig : public cConfigBase
{
public:
    cNoUnitsConfig()
        : cConfigBase(nullptr)
    { }
    cConnectionUnit *GetUnitForId(int) override { return nullptr; }
    bool IsEditorConfig() override { return false; }
};

struct sWorld
{
    sWorld()
    {
        static int argc = 1;
        static char name[] = "fuzz_rooms_plan";
        static char *argv[] = {name, nullptr};
        mApplication = std::make_unique<QCoreApplication>(argc, argv);
        CreateRegistryRouter();
        SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
    }
    std::unique_ptr<QCoreApplication> mApplication;
    cNoUnitsConfig mConfig;
};

bool IsRoom(int room)
{
    return room >= 0 && room < cZKNetRoomsWidget::kRooms;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static sWorld world;
    if (size < 1)
        return 0;
    std::unique_ptr<cWidget> owner(cZKNetRoomsWidget::Create(1, nullptr, world.mConfig));
    auto *rooms = static_cast<cZKNetRoomsWidget *>(owner.get());
    rooms->SetOnline(); // no unit: the drivers exist, nothing is asked or linked
    const size_t lowestLength = std::min<size_t>(data[0], size - 1);
    const std::vector<UBYTE> lowest(data + 1, data + 1 + lowestLength);
    const std::vector<UBYTE> config(data + 1 + lowestLength, data + size);
    rooms->GetLowestDriver()->SetValueFromNetwork(lowest);
    rooms->GetConfigDriver()->SetValueFromNetwork(config);
    rooms->ConfigReceived();
    rooms->CheckLowestCombinedRoomsChangedSlot();

    for (int row = 0; row < rooms->roomTiles()->count(); ++row) {
        auto *tile = qobject_cast<cRoomTile *>(rooms->roomTiles()->get(row));
        if (!tile || !IsRoom(tile->room()) || tile->x() < 0 || tile->x() > 15 || tile->y() < 0
            || tile->y() > 15)
            std::abort();
        bool known = !tile->colour().isValid();
        for (int k = 0; k < cZKNetRoomsWidget::kRooms; ++k)
            known |= tile->colour() == rooms->GetRoomColour(k);
        if (!known)
            std::abort();
    }
    for (int row = 0; row < rooms->roomLabels()->count(); ++row) {
        auto *label = qobject_cast<cRoomLabel *>(rooms->roomLabels()->get(row));
        if (!label || !IsRoom(label->room()) || label->extent().right() > 16
            || label->extent().bottom() > 16 || label->extent().width() <= 0)
            std::abort();
    }
    for (int row = 0; row < rooms->roomLinks()->count(); ++row) {
        auto *link = qobject_cast<cRoomLink *>(rooms->roomLinks()->get(row));
        if (!link || !IsRoom(link->roomLow()) || !IsRoom(link->roomHigh())
            || link->roomLow() >= link->roomHigh())
            std::abort();
    }
    return 0;
}
