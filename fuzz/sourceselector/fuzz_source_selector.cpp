// Hostile answers and values for a source selector, as a console could send
// them. Input: one byte whose low 3 bits give the number of answer entries (0
// to 7) and whose bit 3 a failed status; two bytes per entry for its parameter
// (big-endian, added to 4096); then messages, each a byte whose low bit
// chooses the driver (number of sources or current source) and whose other
// bits the payload length, and the payload, delivered as the dispatch thread
// delivers them. After every message the entries and the source drivers must
// agree one to one.

#include "ConfigBase.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSourceSelectorWidget.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetUBYTEDriver.h"

#include <QtCore/QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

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
        static char name[] = "fuzz_source_selector";
        static char *argv[] = {name, nullptr};
        mApplication = std::make_unique<QCoreApplication>(argc, argv);
        CreateRegistryRouter();
        SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
    }
    std::unique_ptr<QCoreApplication> mApplication;
    cNoUnitsConfig mConfig;
};

void Deliver(cZKNetUBYTEDriver *driver, const uint8_t *payload, size_t length)
{
    // An exactly sized buffer, so any read beyond the payload is caught by ASan.
    cZKNetMessage message(static_cast<ULONG>(length));
    if (length)
        std::memcpy(message.mData, payload, length);
    message.mConnectionId = 0;
    message.mDestination = driver->GetHandle();
    message.mSource = 0x4001;
    message.mMethod = kDriverValueMethod;
    LockRegistryRouter();
    driver->EntrypointMessage(message);
    UnlockRegistryRouter();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static sWorld world;
    if (size < 1)
        return 0;
    std::unique_ptr<cWidget> owner(
        cZKNetSourceSelectorWidgetKorvo::Create(1, nullptr, world.mConfig));
    auto *widget = static_cast<cZKNetSourceSelectorWidget *>(owner.get());
    const size_t entries = data[0] & 7;
    const int status = (data[0] & 8) ? 1 : 0;
    size_t offset = 1;
    tNamesAndParameters answer;
    for (size_t i = 0; i < entries && offset + 1 < size; ++i, offset += 2)
        answer.emplace_back("Console Selector",
                            PARAMETER_BASE
                                + ((unsigned long)(data[offset]) << 8 | data[offset + 1]));
    widget->NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode(status), answer);
    const bool linked = status == 0 && answer.size() >= 4;
    if (linked != (widget->GetNumberOfSourcesDriver() != nullptr) || linked == widget->disabled())
        std::abort();
    while (linked && offset < size) {
        const uint8_t head = data[offset++];
        const size_t length = std::min(size_t(head >> 1), size - offset);
        cZKNetUBYTEDriver *driver
            = (head & 1) ? widget->GetCurrentSourceDriver() : widget->GetNumberOfSourcesDriver();
        Deliver(driver, data + offset, length);
        offset += length;
        // The queued change signals, as the GUI thread runs them.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const size_t sources = widget->GetSourceDrivers().size();
        if (int(sources) != widget->GetSourceInfoList()->count()
            || int(sources) != widget->GetNumberOfSourcesDriver()->GetValue())
            std::abort();
    }
    // Nothing of the widget may be left for the kernel: drop the queued links.
    GetSystemBuilder()->ClearLinkList();
    owner.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GetRegistryRouter()->ProcessMessageBuffer();
    return 0;
}
