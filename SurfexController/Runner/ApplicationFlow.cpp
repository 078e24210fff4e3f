// Connection to the primary unit, the configuration download and demo mode,
// and what the application reads of the current configuration.
#include "Application.h"

#include "ConnectionUnit.h"

bool cApplication::HasConfiguration() const
{
    return false;
}

bool cApplication::ConfigScreensaverActive() const
{
    return false;
}

bool cApplication::ConfigAutoLogout() const
{
    return false;
}

double cApplication::ScreensaverTimeoutMinutes() const
{
    return 0.0;
}

double cApplication::AutoLogoutMinutes() const
{
    return 0.0;
}

bool cApplication::ScreensaverAutoExit() const
{
    return true;
}

bool cApplication::GetIsConnected() const
{
    const cConnectionUnit *unit = GetPrimaryUnit();
    return unit && unit->IsConnected();
}

QString cApplication::GetScreensaverPIN() const
{
    return QString();
}
