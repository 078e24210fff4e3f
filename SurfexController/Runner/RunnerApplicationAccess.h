#pragma once

class QObject;
class cConnectionUnit;
class cMultiUnitFinder;

// What the configuration document and its connection interface use of the
// application object, reached through its Qt interface ("primaryUnit",
// "foundUnitsManager", "isDesktop" and the slot "LoginToPrimaryUnit"), so that
// both work with any object that offers it. Each answers null or false
// without an application.
namespace RunnerApplication {

cConnectionUnit *PrimaryUnit(const QObject *application);
cMultiUnitFinder *UnitFinder(const QObject *application);
bool IsPhone(const QObject *application);
// Asks the application to log the primary unit in with the user's credentials.
void LoginToPrimaryUnit(QObject *application);

} // namespace RunnerApplication
