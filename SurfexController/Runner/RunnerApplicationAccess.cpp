/*
 * Reads the application object by property and slot name, so no application class is needed here.
 * A missing property gives an invalid QVariant, which becomes a null pointer, and qobject_cast
 * turns null or an object of another class into null, so callers need to test only the result.
 */
#include "RunnerApplicationAccess.h"

#include "ConnectionUnit.h"
#include "FoundUnitsManager.h"

#include <QtCore/QMetaObject>
#include <QtCore/QVariant>

namespace RunnerApplication {

cConnectionUnit *PrimaryUnit(const QObject *application)
{
    if (!application)
        return nullptr;
    return qobject_cast<cConnectionUnit *>(application->property("primaryUnit").value<QObject *>());
}

cMultiUnitFinder *UnitFinder(const QObject *application)
{
    if (!application)
        return nullptr;
    auto *manager = qobject_cast<cFoundUnitsManager *>(
        application->property("foundUnitsManager").value<QObject *>());
    return manager ? manager->GetUnitFinder() : nullptr;
}

bool IsPhone(const QObject *application)
{
    if (!application)
        return false;
    const QVariant desktop = application->property("isDesktop");
    // An application without the property counts as no phone, hence the validity test.
    return desktop.isValid() && !desktop.toBool();
}

void LoginToPrimaryUnit(QObject *application)
{
    // The direct connection runs the slot in the caller's thread before this returns.
    if (application)
        QMetaObject::invokeMethod(application, "LoginToPrimaryUnit", Qt::DirectConnection);
}

} // namespace RunnerApplication
