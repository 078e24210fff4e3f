#pragma once

// What the tests of the console-linked widgets share: a configuration with
// units, a kernel in the process with the process-wide system builder and a
// dispatch thread, console-side objects that take part in links like any net
// object, and XML helpers (with those of WidgetXml.h).
#include "ConfigBase.h"
#include "ConnectionUnit.h"
#include "Widget.h"
#include "WidgetXml.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTestKit.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QtTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ConsoleWidgetFixture {

using tBytes = std::vector<UBYTE>;

// A configuration holding connection units by id, listed in its "units" model.
class cUnitsConfig : public cConfigBase
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModelBase *units READ units CONSTANT)
public:
    cUnitsConfig()
        : cConfigBase(nullptr)
        , mUnits(new QQmlObjectListModel<cConnectionUnit>(this, QByteArray(), QByteArray()))
    { }
    // Unit 0, "Stage"; its configuration client is a net object, so only with a kernel.
    void AddUnit()
    {
        mUnits->append(new cConnectionUnit(this, QStringLiteral("Stage"), QStringLiteral("korvo"),
                                           QString(), this, 0));
    }
    cConnectionUnit *GetUnitForId(int unitId) override
    {
        for (int row = 0; row < mUnits->count(); ++row) {
            auto *unit = qobject_cast<cConnectionUnit *>(mUnits->get(row));
            if (unit && unit->GetUnitId() == unitId)
                return unit;
        }
        return nullptr;
    }
    bool IsEditorConfig() override { return false; }
    QQmlObjectListModelBase *units() const { return mUnits; }
    QQmlObjectListModel<cConnectionUnit> *mUnits;
};

// The kernel with its builder; declare the console objects after it.
struct sKernel
{
    sKernel()
        : kernel(Options())
    {
        SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
    }
    ~sKernel()
    {
        kernel.StopDispatch();
        DestroySystemBuilder();
    }
    static cTestKernel::sOptions Options()
    {
        cTestKernel::sOptions options;
        options.mDispatchThread = true;
        return options;
    }
    static bool BuilderIdle() { return GetSystemBuilder()->IsIdle(); }
    cTestKernel kernel;
};

// A console object publishes a value of one of its parameters (0-based), as a
// console does: to everything subscribed to that parameter.
inline void Publish(cNetObject &object, ZK_NET_DATA_SCALE parameter, const tBytes &payload)
{
    cZKNetMessage message
        = MakeMessage(0, ZK_NET_NO_HANDLE, object.GetHandle(), PARAMETER_BASE + parameter, payload);
    LockRegistryRouter();
    object.SendToInformList(message);
    UnlockRegistryRouter();
}

inline tBytes Text(const char *text)
{
    tBytes bytes(text, text + std::strlen(text));
    bytes.push_back(0);
    return bytes;
}

// Subscribers of a console object's parameter (0-based).
inline int Subscribers(cNetObject &object, ZK_NET_DATA_SCALE parameter)
{
    LockRegistryRouter();
    const ZK_NET_DATA_SCALE n = object.GetNumberOfInformListItems(PARAMETER_BASE + parameter);
    UnlockRegistryRouter();
    return int(n);
}

// The payloads a recording console object received on one of its parameters.
inline std::vector<tBytes> Received(const cRecordingObject &object, ZK_NET_DATA_SCALE parameter)
{
    std::vector<tBytes> values;
    for (const cZKNetMessage &message : object.Messages()) {
        if (message.mMethod == PARAMETER_BASE + parameter)
            values.push_back(PayloadOf(message));
    }
    return values;
}

inline void ReadInto(cWidget &widget, const QString &element)
{
    QXmlStreamReader reader(element);
    reader.readNextStartElement();
    widget.ReadXml(reader);
}

// The value of one attribute of the element a widget writes.
inline QString WrittenAttribute(cWidget &widget, const QString &name)
{
    QXmlStreamReader reader(Written(widget));
    reader.readNextStartElement();
    return reader.attributes().value(name).toString();
}

} // namespace ConsoleWidgetFixture
