#pragma once

#include "ConfigManagerProtocol.h"

#include <list>
#include <string>
#include <utility>

namespace SurfexController {

// Receives the answer to a names-and-parameters request of a unit's
// configuration client: status 0 means the list holds the console objects (unit
// path and parameter number) that the pattern resolved to; any other status
// that it was not resolved. Always called on the GUI thread.
class cZKNetWidgetClientInterface
{
public:
    virtual ~cZKNetWidgetClientInterface() = default;
    virtual void NetObjectNamesAndParametersReceived(
        eRequestNameParamStatusCode status,
        const std::list<std::pair<std::string, unsigned long>> &namesAndParameters)
        = 0;
};

} // namespace SurfexController
