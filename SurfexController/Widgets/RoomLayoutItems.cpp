/*
 * Implements the objects behind the rooms view. Tiles, labels and borders only hold values, while
 * a link owns a driver for the switch between two rooms. For a link, CreateLinkDriver() comes
 * first, then BuildLinkPath() asks for the net object's name, and the answer is used to assign the
 * driver to it.
 */
#include "RoomLayoutItems.h"

#include "ConnectionUnit.h"
#include "SurfexControllerConfigClient.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetWidget.h"

cRoomTile::cRoomTile(int x, int y, int room, const QColor &colour, QObject *parent)
    : QObject(parent)
    , mX(x)
    , mY(y)
    , mRoom(room)
    , mColour(colour)
{ }

void cRoomTile::SetColour(const QColor &colour)
{
    mColour = colour;
    Q_EMIT colourChanged();
}

cRoomLabel::cRoomLabel(const QRectF &extent, int room, const QString &text, const QColor &colour,
                       QObject *parent)
    : QObject(parent)
    , mExtent(extent)
    , mRoom(room)
    , mText(text)
    , mColour(colour)
{ }

cRoomBorder::cRoomBorder(const QRectF &extent, QObject *parent)
    : QObject(parent)
    , mExtent(extent)
{ }

cRoomLink::cRoomLink(int roomLow, int roomHigh, float x, float y, cZKNetWidget *owner,
                     QObject *parent)
    : QObject(parent)
    , mRoomLow(roomLow)
    , mRoomHigh(roomHigh)
    , mX(x)
    , mY(y)
    , mOwner(owner)
{ }

// DeleteLinkDriver() needs the registry lock, and a destructor's caller cannot be counted on to
// hold it, so it is taken here.
cRoomLink::~cRoomLink()
{
    LockRegistryRouter();
    DeleteLinkDriver();
    UnlockRegistryRouter();
}

// Reads false while there is no driver; setValue() then does nothing.
bool cRoomLink::value() const
{
    return mDriver && mDriver->GetValue();
}

void cRoomLink::setValue(bool value)
{
    if (mDriver)
        mDriver->SetValue(value);
}

void cRoomLink::DeleteLinkDriver()
{
    delete mDriver;
    mDriver = nullptr;
}

void cRoomLink::CreateLinkDriver(const std::string &baseName)
{
    DeleteLinkDriver();
    // For rooms 1 and 2 the name is baseName followed by "1_2".
    const std::string name = baseName + std::to_string(mRoomLow) + "_" + std::to_string(mRoomHigh);
    mDriver = new cZKNetBooleanSwitchDriver(this, name.c_str());
    connect(mDriver, &cZKNetBooleanSwitchDriver::ValueChanged, this, &cRoomLink::valueChanged);
}

std::string cRoomLink::LinkPath() const
{
    return "roomdivider/" + std::to_string(mRoomLow) + "/" + std::to_string(mRoomHigh);
}

void cRoomLink::BuildLinkPath(cConnectionUnit *unit)
{
    if (!unit)
        return;
    if (cSurfexControllerConfigClient *client = unit->GetConfigClient())
        client->RequestNamesAndParameters(LinkPath(), this);
}

// Must run before the driver is deleted: without a driver the answer is forgotten but no command
// is sent.
void cRoomLink::WithdrawLink()
{
    if (!mAnswer.empty() && mDriver)
        mDriver->CreateAssignment(mAnswer.front().first.c_str(), int(mAnswer.front().second), 1,
                                  [](sParameterLinkingCommand *) {});
    mAnswer.clear();
}

void cRoomLink::NetObjectNamesAndParametersReceived(
    SurfexController::eRequestNameParamStatusCode status,
    const std::list<std::pair<std::string, unsigned long>> &namesAndParameters)
{
    // The earlier link goes first, even if the new answer is a failure.
    WithdrawLink();
    if (status != SurfexController::eRequestNameParamStatusCode(0)) {
        mAnswer.clear();
        return;
    }
    mAnswer = namesAndParameters;
    // Only the first entry is linked; an empty answer leaves the driver unassigned.
    if (!mAnswer.empty() && mDriver) {
        cZKNetWidget *owner = mOwner;
        mDriver->CreateAssignment(mAnswer.front().first.c_str(), int(mAnswer.front().second), 0,
                                  cZKNetWidget::LinkFailureReporter(owner));
    }
}
