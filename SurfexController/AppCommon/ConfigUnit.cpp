/*
 * Holds one unit of a configuration with its address and type properties and its selected and
 * primary flags, and reads and writes it as XML. The password is not kept in the unit:
 * CreateFromXML hands it back through a parameter and WriteXml gets it as ready text. Changes of
 * the listed properties are passed on to the configuration's UnitsListChanged. The primary flag
 * setters touch only their own unit, while IsPrimaryUnitChanged adjusts the name's visibility and
 * clears the flag of the other units.
 */
#include "ConfigUnit.h"

#include "ConfigBase.h"
#include "ZKNetTrace.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#define CONFIG_UNIT_ERROR(...)                                                                     \
    PrintErrorMessage("SurfexController/AppCommon/ConfigUnit", __LINE__, __PRETTY_FUNCTION__,      \
                      __VA_ARGS__)

namespace {

// Unit passwords are stored credentials of exactly this many bytes.
constexpr int kPasswordBytes = 64;

} // namespace

cConfigUnit::cConfigUnit(QObject *parent, int id, const QString &nameOrIpAddress,
                         const QString &typeKey, bool isPrimaryUnit,
                         const QString &unitFinderIpAddress, cConfigBase *configuration)
    : cConnectionUnit(parent, nameOrIpAddress, typeKey, unitFinderIpAddress, configuration, id)
    , mProperties(new QQmlObjectListModel<cProperty>(this))
    , mSelected(false)
    , mIsPrimaryUnit(isPrimaryUnit)
    , mConfiguration(configuration)
{
    if (cProperty *name = GetNameOrIpAddressProperty())
        mProperties->append(name);
    if (cProperty *typeProperty = GetUserFacingTypeProperty())
        mProperties->append(typeProperty);
    // Runs after the appends because it connects just the rows present now. Without a
    // configuration there is nobody to notify.
    if (mConfiguration) {
        for (int row = 0; row < mProperties->size(); ++row) {
            connect(static_cast<cProperty *>(mProperties->get(row)), &cProperty::valueChanged,
                    mConfiguration, &cConfigBase::UnitsListChanged);
        }
    }
}

cConfigUnit::~cConfigUnit() = default;

cConfigUnit *cConfigUnit::CreateFromXML(QXmlStreamReader &reader, cConfigBase *configuration,
                                        QByteArray &password)
{
    // -1 stands for "no id seen", so an explicit id of -1 is refused as well.
    int id = -1;
    QString nameOrIpAddress;
    QString typeKey;
    QString unitFinderIpAddress;
    bool primary = false;

    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        if (name == QLatin1String("id")) {
            bool ok = false;
            id = attribute.value().toInt(&ok, 10);
            if (!ok) {
                // Decided: a unit whose id is no number is not made; widgets
                // could not name it, and id 0 may belong to another unit.
                CONFIG_UNIT_ERROR("Error reading unit id '%s'",
                                  qPrintable(attribute.value().left(64).toString()));
                // Moves the reader to the end of this element, so the caller can go on with the
                // next one.
                reader.skipCurrentElement();
                return nullptr;
            }
        } else if (name == QLatin1String("nameOrIpAddress")) {
            nameOrIpAddress = attribute.value().toString();
        } else if (name == QLatin1String("type")) {
            typeKey = attribute.value().toString();
        } else if (name == QLatin1String("unitFinderIpAddress")) {
            unitFinderIpAddress = attribute.value().toString();
        } else if (name == QLatin1String("password")) {
            password = QByteArray::fromBase64(attribute.value().toString().toUtf8());
            // The length is checked after decoding. A unit without a password attribute is
            // accepted and leaves the caller's array as it was.
            if (password.size() != kPasswordBytes) {
                // Zeros go in first because clear alone would let go of the buffer with the
                // password bytes still in it.
                password.fill('\0');
                password.clear();
                CONFIG_UNIT_ERROR("Invalid password");
                reader.skipCurrentElement();
                return nullptr;
            }
        } else if (name == QLatin1String("primaryUnit")) {
            bool ok = false;
            // Only the number 1 marks a primary unit. Other values, including text such as "true",
            // give false, and the unit is still made.
            primary = attribute.value().toInt(&ok, 10) == 1 && ok;
        }
    }
    reader.skipCurrentElement();
    if (id == -1) {
        CONFIG_UNIT_ERROR("Unit id not found");
        password.fill('\0');
        password.clear();
        return nullptr;
    }
    // The configuration is passed twice: as the parent object and as the configuration the unit
    // reports to.
    return new cConfigUnit(configuration, id, nameOrIpAddress, typeKey, primary,
                           unitFinderIpAddress, configuration);
}

void cConfigUnit::WriteXml(QXmlStreamWriter &writer, const QString &password) const
{
    writer.writeStartElement(QStringLiteral("Unit"));
    writer.writeAttribute(QStringLiteral("id"), QString::number(GetUnitId()));
    writer.writeAttribute(QStringLiteral("nameOrIpAddress"), GetNameOrIpAddress());
    writer.writeAttribute(QStringLiteral("type"), GetType());
    // Left out when empty, because CreateFromXML refuses a unit whose password attribute does not
    // decode to 64 bytes. The text must therefore already be Base64.
    if (!password.isEmpty())
        writer.writeAttribute(QStringLiteral("password"), password);
    writer.writeAttribute(QStringLiteral("primaryUnit"),
                          mIsPrimaryUnit ? QStringLiteral("1") : QStringLiteral("0"));
    writer.writeEndElement();
}

void cConfigUnit::SetSelected(bool selected)
{
    if (mSelected == selected)
        return;
    mSelected = selected;
    Q_EMIT selectedChanged();
}

void cConfigUnit::ClearPrimaryUnitFlag()
{
    // Unlike SetSelected, the primary flag setters emit their signal even if the value stays the
    // same.
    mIsPrimaryUnit = false;
    Q_EMIT isPrimaryUnitChanged();
}

void cConfigUnit::SetPrimaryUnitFlag()
{
    mIsPrimaryUnit = true;
    Q_EMIT isPrimaryUnitChanged();
}

void cConfigUnit::IsPrimaryUnitChanged()
{
    cProperty *name = GetNameOrIpAddressProperty();
    if (mIsPrimaryUnit) {
        // The name property is hidden while the unit is primary and shown again in the other
        // branch.
        if (name)
            name->setVisible(false);
        if (mConfiguration) {
            QQmlObjectListModel<cConfigUnit> *units = mConfiguration->GetUnits();
            for (int row = 0; row < units->size(); ++row) {
                auto *other = static_cast<cConfigUnit *>(units->get(row));
                // Without this skip the loop would clear the flag that brought it here. Afterwards
                // no other unit in the list is marked primary.
                if (other == this)
                    continue;
                other->mIsPrimaryUnit = false;
                Q_EMIT other->isPrimaryUnitChanged();
            }
        }
    } else if (name) {
        name->setVisible(true);
    }
    Q_EMIT isPrimaryUnitChanged();
}
