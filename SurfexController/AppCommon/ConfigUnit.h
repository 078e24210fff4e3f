#pragma once

#include "ConnectionUnit.h"
#include "Property.h"
#include "QQmlObjectListModel.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QXmlStreamReader;
class QXmlStreamWriter;
class cConfigBase;

// A console unit as a configuration declares it: a connection unit together
// with its settings for QML, a selection flag and whether it is the
// configuration's primary unit (the one the user logs in to). Reads and writes
// the "Unit" element. A Qt child of its configuration, on the GUI thread.
class cConfigUnit : public cConnectionUnit
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ IsSelected NOTIFY selectedChanged)
    Q_PROPERTY(QQmlObjectListModel<cProperty> *properties READ GetProperties CONSTANT)
    Q_PROPERTY(bool isPrimaryUnit READ IsPrimaryUnit NOTIFY isPrimaryUnitChanged)

public:
    cConfigUnit(QObject *parent, int id, const QString &nameOrIpAddress, const QString &typeKey,
                bool isPrimaryUnit, const QString &unitFinderIpAddress, cConfigBase *configuration);
    ~cConfigUnit() override;

    // Reads the "Unit" element at which the reader stands and leaves the
    // reader at its end. Returns a new unit parented to the configuration, or
    // null (with an error line) when the element has no id or a bad password.
    // A valid password's 64 bytes are left in password.
    static cConfigUnit *CreateFromXML(QXmlStreamReader &reader, cConfigBase *configuration,
                                      QByteArray &password);
    // Writes the "Unit" element; password is the Base64 text to write, none
    // when empty.
    void WriteXml(QXmlStreamWriter &writer, const QString &password) const;

    bool IsPrimaryUnit() const { return mIsPrimaryUnit; }
    bool IsSelected() const { return mSelected; }
    QQmlObjectListModel<cProperty> *GetProperties() const { return mProperties; }
    cConfigBase *GetConfiguration() const { return mConfiguration; }

    void SetSelected(bool selected);
    void ClearPrimaryUnitFlag();
    void SetPrimaryUnitFlag();

Q_SIGNALS:
    void selectedChanged();
    void isPrimaryUnitChanged();

private Q_SLOTS:
    // After a change of this unit's primary flag: the primary unit's address
    // is not offered for editing, and no other unit stays primary.
    void IsPrimaryUnitChanged();

private:
    QQmlObjectListModel<cProperty> *mProperties;
    bool mSelected;
    bool mIsPrimaryUnit;
    cConfigBase *mConfiguration;
};
