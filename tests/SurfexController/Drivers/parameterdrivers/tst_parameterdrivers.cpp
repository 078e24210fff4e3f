/*
 * Runs the console parameter drivers inside one process and checks what they store, signal and
 * send. A test builds an sKernel first, then its drivers, and feeds them through the console
 * object, a fake unit or a second thread; results are read from signal counts, recorded messages
 * and captured trace lines. Without a dispatch thread messages move only when ProcessAll is
 * called, so plain comparisons do; with one, the tests wait with the QTRY macros. The system
 * builder is process-wide, so two kernels must not live at the same time.
 */
#include "TraceCapture.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetDeviceControlSwitchDriver.h"
#include "ZKNetMessageData.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetStringDriver.h"
#include "ZKNetTestKit.h"
#include "ZKNetUBYTEDriver.h"
#include "ZKNetUWORDDriver.h"
#include "ZKNetVectorUBYTEDriver.h"

#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <thread>

using tBytes = std::vector<UBYTE>;
// Lets QVariant hold the vector, which QtTest needs to store a payload column in its tables and
// QFETCH needs to read it back.
Q_DECLARE_METATYPE(tBytes)

namespace {

// The number has to be the same in the fake unit, in AddConnection and in AttachUnit, and it comes
// back as the first half of a publisher's key.
constexpr UWORD kUnitConnection = 3;

// A kernel in the process with the process-wide system builder, a console-side
// object "Console Fader" (two parameters) that takes part in links like any
// net object, and an observer that can subscribe to a driver.
struct sKernel
{
    // The kernel is built in the initializer list, so it is there before the builder and the two
    // net objects are made in the body.
    explicit sKernel(bool dispatchThread)
        : kernel(Options(dispatchThread))
    {
        SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
        console.reset(new cRecordingObject("Console Fader", 2));
        observer.reset(new cRecordingObject("Observer", 1));
    }
    ~sKernel()
    {
        // Dispatching stops first, so that no message is being handled while the objects it might
        // be meant for are destroyed. The objects then go before the builder, and the kernel, as
        // the first declared member, goes last. Drivers that a test declares after its sKernel are
        // already gone by now.
        kernel.StopDispatch();
        console.reset();
        observer.reset();
        DestroySystemBuilder();
    }
    static cTestKernel::sOptions Options(bool dispatchThread)
    {
        cTestKernel::sOptions options;
        options.mDispatchThread = dispatchThread;
        return options;
    }
    // The console object publishes a value of its parameter 0, as a console does.
    void ConsolePublishes(const tBytes &payload)
    {
        // The destination stays ZK_NET_NO_HANDLE because the receivers come from the console
        // object's inform list; without a link nobody gets the value.
        cZKNetMessage message
            = MakeMessage(0, ZK_NET_NO_HANDLE, console->GetHandle(), PARAMETER_BASE, payload);
        // The tests hold the router lock for every direct use of an inform list, be it sending,
        // adding, reading or counting, because the dispatch thread may use the same lists.
        LockRegistryRouter();
        console->SendToInformList(message);
        UnlockRegistryRouter();
    }
    // Values the console object received on its parameter 0.
    std::vector<tBytes> ConsoleReceived() const
    {
        std::vector<tBytes> values;
        for (const cZKNetMessage &message : console->Messages()) {
            // Other traffic to the console object, such as that of linking, is left out, so a test
            // can compare the exact number of values.
            if (message.mMethod == PARAMETER_BASE)
                values.push_back(PayloadOf(message));
        }
        return values;
    }
    // Delivers a message from the console object to the driver (hand delivery).
    void Deliver(cNetObject &driver, ZK_NET_DATA_SCALE method, const tBytes &payload)
    {
        // Needs no link, since the message is addressed to the driver's handle. ProcessAll then
        // handles it on the calling thread, so the effect can be checked as soon as this returns.
        // It is used with kernels that have no dispatch thread.
        SendNetMessage(MakeMessage(0, driver.GetHandle(), console->GetHandle(), method, payload));
        kernel.ProcessAll();
    }
    void Observe(cNetObject &driver)
    {
        LockRegistryRouter();
        // Makes the driver send its parameter 0 to the observer's parameter 0. The observer's
        // count therefore shows what the driver sent out, whether or not it also signalled a
        // change.
        driver.AddObjectToInformList(0, observer->GetHandle(), PARAMETER_BASE, PARAMETER_BASE, 0, 0,
                                     false);
        UnlockRegistryRouter();
    }
    size_t ObserverValues() const
    {
        size_t count = 0;
        for (const cZKNetMessage &message : observer->Messages())
            count += message.mMethod == PARAMETER_BASE ? 1 : 0;
        return count;
    }
    bool BuilderIdle() const { return GetSystemBuilder()->IsIdle(); }

    // Declared before the objects so that it is built before them and destroyed after them.
    cTestKernel kernel;
    std::unique_ptr<cRecordingObject> console;
    std::unique_ptr<cRecordingObject> observer;
};

// One driver of any class behind a common face, for the tables.
struct sAnyDriver
{
    std::unique_ptr<cZKNetParameterDriver> mDriver;
    std::function<QString()> mValue;
    // Shared with the slot connected in MakeDriver, so the count stays valid wherever the struct
    // goes. It is a plain int: the slot runs on whichever thread signals, and the tests that use
    // it have no dispatch thread.
    std::shared_ptr<int> mSignals = std::make_shared<int>(0);
};

QString Hex(const tBytes &bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex());
}

// Builds the driver named by kind and joins its signals to one counter. The concrete pointer is
// used for the connection and the value reader before it passes to the base pointer in mDriver.
// The last branch takes every name not matched before it, so a misspelt kind gives a vector driver
// instead of an error.
sAnyDriver MakeDriver(const QString &kind)
{
    sAnyDriver any;
    auto count = any.mSignals;
    const auto counter = [count] { ++*count; };
    if (kind == QStringLiteral("bool")) {
        auto *d = new cZKNetBooleanSwitchDriver(nullptr, "Driver");
        QObject::connect(d, &cZKNetBooleanSwitchDriver::ValueChanged, counter);
        any.mValue = [d] { return d->GetValue() ? QStringLiteral("on") : QStringLiteral("off"); };
        any.mDriver.reset(d);
    } else if (kind == QStringLiteral("device")) {
        // Both signals feed the same counter, so one received message can count as 2 for this
        // kind.
        auto *d = new cZKNetDeviceControlSwitchDriver(nullptr, "Driver");
        QObject::connect(d, &cZKNetDeviceControlSwitchDriver::ValueChanged, counter);
        QObject::connect(d, &cZKNetDeviceControlSwitchDriver::HealthyChanged, counter);
        // Value and health are joined in one text: "1,0" means switched on but not healthy.
        any.mValue = [d] {
            return QStringLiteral("%1,%2").arg(d->GetValue() ? 1 : 0).arg(d->IsHealthy() ? 1 : 0);
        };
        any.mDriver.reset(d);
    } else if (kind == QStringLiteral("meter")) {
        auto *d = new cZKNetMeterDriver(nullptr, "Driver");
        QObject::connect(d, &cZKNetMeterDriver::ValueChanged, counter);
        any.mValue = [d] { return QString::number(double(d->GetValue())); };
        any.mDriver.reset(d);
    } else if (kind == QStringLiteral("string")) {
        auto *d = new cZKNetStringDriver(nullptr, "Driver");
        QObject::connect(d, &cZKNetStringDriver::ValueChanged, counter);
        any.mValue = [d] { return QString::fromStdString(d->GetValue()); };
        any.mDriver.reset(d);
    } else if (kind == QStringLiteral("ubyte")) {
        auto *d = new cZKNetUBYTEDriver(nullptr, "Driver");
        QObject::connect(d, &cZKNetUBYTEDriver::ValueChanged, counter);
        any.mValue = [d] { return QString::number(d->GetValue()); };
        any.mDriver.reset(d);
    } else if (kind == QStringLiteral("uword")) {
        auto *d = new cZKNetUWORDDriver(nullptr, "Driver");
        QObject::connect(d, &cZKNetUWORDDriver::ValueChanged, counter);
        any.mValue = [d] { return QString::number(d->GetValue()); };
        any.mDriver.reset(d);
    } else {
        auto *d = new cZKNetVectorUBYTEDriver(nullptr, "Driver");
        QObject::connect(d, &cZKNetVectorUBYTEDriver::ValueChanged, counter);
        any.mValue = [d] { return Hex(d->GetValue()); };
        any.mDriver.reset(d);
    }
    return any;
}

// A typed device-control payload: name, format marker, then (marker 1) a bool,
// the value and the health code.
tBytes DevicePayload(UBYTE marker, bool value, UBYTE health, bool complete = true)
{
    cZKNetMessage message;
    cMessageDataWriter writer(message, 64);
    writer.WriteQString(QStringLiteral("Amp 1"));
    writer.WriteUBYTE(marker);
    if (marker == 1) {
        writer.WriteBool(false);
        writer.WriteBool(value);
        // The bools are packed, so packing has to be closed before the health code for that to
        // start on a byte of its own.
        writer.StopBoolPacking();
        if (complete)
            writer.WriteUBYTE(health);
    }
    return PayloadOf(message);
}

} // namespace

// QtTest calls each private slot as a test and runs it once for each row of the slot with the same
// name and the ending _data. Each test makes its own sKernel, so handles, links and values do not
// carry over from one row to the next.
class tst_ParameterDrivers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receivedValues_data();
    void receivedValues();
    void initialValues();
    void sendOnChangeOnly_data();
    void sendOnChangeOnly();
    void forceValue_data();
    void forceValue();
    void slotMaySetAtOnce();
    void booleanRoundTrip();
    void meterArrivesOneWayAsDatagrams();
    void meterLevelsFromAnotherThreadGathered();
    void changesFromAnotherThreadPaced_data();
    void changesFromAnotherThreadPaced();
    void refusedMethod();
    void linkFailureCallback();
    void overlongPathRefused();
    void destroyedDriverLeavesNoSubscription();
};

void tst_ParameterDrivers::receivedValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<tBytes>("payload");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("signals");
    // Kept apart from the signal count because the two follow different rules: a readable message
    // is passed on even when it changes nothing, while a dropped one is neither signalled nor
    // passed on.
    QTest::addColumn<bool>("republished");
    QTest::addColumn<QString>("report"); // start of the error line, empty for none

    const QString tooShort = QStringLiteral("ERROR: Dropped ");
    // Any byte other than 0 means on. A 0 equals the initial value, so that row expects no signal
    // but still one republished message.
    QTest::newRow("bool 1") << "bool" << tBytes {1} << "on" << 1 << true << "";
    QTest::newRow("bool 2 is on") << "bool" << tBytes {2} << "on" << 1 << true << "";
    QTest::newRow("bool 0 unchanged") << "bool" << tBytes {0} << "off" << 0 << true << "";
    QTest::newRow("bool empty") << "bool" << tBytes {} << "off" << 0 << false << tooShort;
    // Only the first byte counts; the 7 after it is ignored and does not make the message an
    // error.
    QTest::newRow("ubyte 200") << "ubyte" << tBytes {200, 7} << "200" << 1 << true << "";
    QTest::newRow("ubyte empty") << "ubyte" << tBytes {} << "0" << 0 << false << tooShort;
    // 0x12 * 256 + 0x34 = 4660. In the one-byte row the driver must keep its initial 65535 and not
    // take half a word.
    QTest::newRow("uword big-endian")
        << "uword" << tBytes {0x12, 0x34} << "4660" << 1 << true << "";
    QTest::newRow("uword one byte")
        << "uword" << tBytes {0x12} << "65535" << 0 << false << tooShort;
    // The word is signed, big-endian and in steps of 1/256, with 18 added: 0xFF00 is -256, so -1 +
    // 18 = 17, and 0x8000 is -32768, so -128 + 18 = -110.
    QTest::newRow("meter 0x0000") << "meter" << tBytes {0x00, 0x00} << "18" << 1 << true << "";
    QTest::newRow("meter 0xFF00") << "meter" << tBytes {0xFF, 0x00} << "17" << 1 << true << "";
    QTest::newRow("meter 0x8000") << "meter" << tBytes {0x80, 0x00} << "-110" << 1 << true << "";
    QTest::newRow("meter one byte") << "meter" << tBytes {0x80} << "0" << 0 << false << tooShort;
    // The text ends at the first NUL and what follows is ignored. A payload without any NUL is
    // dropped whole, whereas a lone NUL is a valid empty text: it equals the initial value, so it
    // is republished without a signal.
    QTest::newRow("string") << "string" << tBytes {'M', 'i', 'x', 0} << "Mix" << 1 << true << "";
    QTest::newRow("string stops at NUL")
        << "string" << tBytes {'A', 0, 'B', 0} << "A" << 1 << true << "";
    QTest::newRow("string UTF-8") << "string" << tBytes {0xC3, 0xA9, 0} << "\xC3\xA9" << 1 << true
                                  << "";
    QTest::newRow("string empty text") << "string" << tBytes {0} << "" << 0 << true << "";
    QTest::newRow("string without NUL")
        << "string" << tBytes {'M', 'i', 'x'} << "" << 0 << false
        << QStringLiteral("ERROR: Dropped text for Driver: no terminating NUL in 3 payload bytes");
    QTest::newRow("string empty payload")
        << "string" << tBytes {} << "" << 0 << false << QStringLiteral("ERROR: Dropped text");
    QTest::newRow("vector") << "vector" << tBytes {1, 2, 3} << "010203" << 1 << true << "";
    QTest::newRow("vector empty, unchanged") << "vector" << tBytes {} << "" << 0 << true << "";
    // Health code 1 means healthy and 2 does not. The count is 2 even where only the value or only
    // the health differs from the initial "0,0", as in the two rows after this one.
    QTest::newRow("device on, healthy")
        << "device" << DevicePayload(1, true, 1) << "1,1" << 2 << true << "";
    QTest::newRow("device health only")
        << "device" << DevicePayload(1, false, 1) << "0,1" << 2 << true << "";
    QTest::newRow("device health code 2 is unhealthy")
        << "device" << DevicePayload(1, true, 2) << "1,0" << 2 << true << "";
    // Accepted and passed on, but it carries no value, so the driver stays as it was. The
    // truncated row differs: there marker 1 promises a health code that is not there, and even the
    // value that could be read is not taken over.
    QTest::newRow("device marker 0")
        << "device" << DevicePayload(0, true, 1) << "0,0" << 0 << true << "";
    QTest::newRow("device truncated")
        << "device" << DevicePayload(1, true, 1, false) << "0,0" << 0 << false
        << QStringLiteral("ERROR: Dropped device control value");
    QTest::newRow("device empty") << "device" << tBytes {} << "0,0" << 0 << false
                                  << QStringLiteral("ERROR: Dropped device control value");
}

void tst_ParameterDrivers::receivedValues()
{
    QFETCH(QString, kind);
    QFETCH(tBytes, payload);
    QFETCH(QString, value);
    QFETCH(int, signals);
    QFETCH(bool, republished);
    QFETCH(QString, report);

    sKernel k(false);
    sAnyDriver any = MakeDriver(kind);
    k.Observe(*any.mDriver);
    // Only trace lines written during the delivery are collected, so messages from setting up the
    // kernel and the driver cannot disturb the comparison.
    const QStringList messages
        = CaptureTraceMessages([&] { k.Deliver(*any.mDriver, PARAMETER_BASE, payload); });
    QCOMPARE(any.mValue(), value);
    QCOMPARE(*any.mSignals, signals);
    QCOMPARE(k.ObserverValues(), size_t(republished ? 1 : 0));
    if (report.isEmpty()) {
        QCOMPARE(messages, QStringList());
    } else {
        // A dropped message must give exactly one line. Only its start is compared, which leaves
        // the wording after it free.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(report), qPrintable(messages.first()));
    }
    if (republished) {
        // The republished copy is the message as received, from the driver.
        const cZKNetMessage copy = k.observer->Messages().back();
        QCOMPARE(PayloadOf(copy), payload);
        QCOMPARE(copy.mSource, any.mDriver->GetHandle());
        // The console object it came from is not sent its own value back.
        QVERIFY(k.ConsoleReceived().empty());
    }
}

void tst_ParameterDrivers::initialValues()
{
    sKernel k(false);
    // In the same order as the kinds in the loop, since the lists are compared as a whole. The
    // initial value matters to other tests: the first change is measured against it, so a word
    // driver set to 65535 has not changed.
    const QStringList expected {QStringLiteral("bool=off"), QStringLiteral("device=0,0"),
                                QStringLiteral("meter=0"),  QStringLiteral("string="),
                                QStringLiteral("ubyte=0"),  QStringLiteral("uword=65535"),
                                QStringLiteral("vector=")};
    QStringList seen;
    for (const char *kind : {"bool", "device", "meter", "string", "ubyte", "uword", "vector"}) {
        sAnyDriver any = MakeDriver(QString::fromLatin1(kind));
        seen.append(QString::fromLatin1(kind) + QLatin1Char('=') + any.mValue());
        // The address comparison after this is needed because the net object is a second base and
        // can lie at another address than the QObject. qt_metacast returns a void pointer, so an
        // unadjusted address would go unnoticed until it was used.
        QVERIFY(any.mDriver->IsRegistered());
        // QObject first, net object second; both casts work through the meta-object.
        QCOMPARE(static_cast<void *>(any.mDriver->qt_metacast("cNetObject")),
                 static_cast<void *>(static_cast<cNetObject *>(any.mDriver.get())));
    }
    QCOMPARE(seen, expected);
    cZKNetMeterDriver meter(nullptr, "Meter");
    cZKNetBooleanSwitchDriver button(nullptr, "Button");
    QCOMPARE(meter.GetNumberOfParameters(), ZK_NET_DATA_SCALE(7));
    QCOMPARE(button.GetNumberOfParameters(), ZK_NET_DATA_SCALE(2));
}

void tst_ParameterDrivers::sendOnChangeOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<tBytes>("sent"); // payload of the first change

    QTest::newRow("bool") << "bool" << tBytes {1};
    QTest::newRow("ubyte") << "ubyte" << tBytes {9};
    QTest::newRow("uword") << "uword" << tBytes {0x01, 0x02};
    QTest::newRow("string") << "string" << tBytes {'o', 'n', 0};
    QTest::newRow("vector") << "vector" << tBytes {4, 5};
    // The payload here is not used: the test reads a device message field by field instead of
    // comparing its bytes.
    QTest::newRow("device") << "device" << tBytes {};
}

void tst_ParameterDrivers::sendOnChangeOnly()
{
    QFETCH(QString, kind);
    QFETCH(tBytes, sent);

    sKernel k(false);
    sAnyDriver any = MakeDriver(kind);
    k.Observe(*any.mDriver);
    // Sets the same value on each call, one that differs from the driver's initial value. The
    // first call is therefore a change and the second is not. qobject_cast gives null for a class
    // the driver does not have, so the chain finds the right setter.
    const auto set = [&] {
        cZKNetParameterDriver *d = any.mDriver.get();
        if (auto *b = qobject_cast<cZKNetBooleanSwitchDriver *>(d))
            b->SetValue(true);
        else if (auto *u = qobject_cast<cZKNetUBYTEDriver *>(d))
            u->SetValue(9);
        else if (auto *w = qobject_cast<cZKNetUWORDDriver *>(d))
            w->SetValue(0x0102);
        else if (auto *s = qobject_cast<cZKNetStringDriver *>(d))
            s->SetValue("on");
        else if (auto *v = qobject_cast<cZKNetVectorUBYTEDriver *>(d))
            v->SetValue({4, 5});
        else if (auto *c = qobject_cast<cZKNetDeviceControlSwitchDriver *>(d))
            c->SetValue(true);
    };
    set();
    set();
    k.kernel.ProcessAll();
    // One for the device driver too: setting its switch here leaves the health alone, unlike a
    // received message, which counts as 2.
    QCOMPARE(*any.mSignals, 1);
    QCOMPARE(k.ObserverValues(), size_t(1));
    const cZKNetMessage message = k.observer->Messages().back();
    QCOMPARE(message.mSource, any.mDriver->GetHandle());
    QCOMPARE(message.mMethod, PARAMETER_BASE);
    if (kind == QStringLiteral("device")) {
        // The message is const, so the reader works on a copy. What a device driver sends begins
        // with the byte 1 and then the bool; it has no leading name like the payloads it receives.
        cZKNetMessage copy = message;
        cMessageDataReader reader(copy);
        QCOMPARE(int(reader.ReadUBYTE()), 1);
        QCOMPARE(reader.ReadBool(), true);
        QVERIFY(!reader.HasError());
    } else {
        QCOMPARE(PayloadOf(message), sent);
    }
}

void tst_ParameterDrivers::forceValue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("string") << "string";
    QTest::newRow("uword") << "uword";
    QTest::newRow("vector") << "vector";
}

void tst_ParameterDrivers::forceValue()
{
    QFETCH(QString, kind);

    sKernel k(false);
    sAnyDriver any = MakeDriver(kind);
    k.Observe(*any.mDriver);
    // Forces the value the driver already has from the start, so whatever is sent cannot be
    // explained by a change.
    const auto force = [&] {
        cZKNetParameterDriver *d = any.mDriver.get();
        if (auto *w = qobject_cast<cZKNetUWORDDriver *>(d))
            w->ForceValue(65535); // the initial value
        else if (auto *s = qobject_cast<cZKNetStringDriver *>(d))
            s->ForceValue("");
        else if (auto *v = qobject_cast<cZKNetVectorUBYTEDriver *>(d))
            v->ForceValue({});
    };
    force();
    k.kernel.ProcessAll();
    // Forcing sends without signalling, because the value stays the same. The second round shows
    // that a repeat is sent as well, where SetValue would have stayed silent.
    QCOMPARE(*any.mSignals, 0);
    QCOMPARE(k.ObserverValues(), size_t(1));
    force();
    k.kernel.ProcessAll();
    QCOMPARE(k.ObserverValues(), size_t(2));
}

void tst_ParameterDrivers::slotMaySetAtOnce()
{
    // The value mutex is free while the signal runs: a slot reads and sets again.
    sKernel k(false);
    cZKNetUWORDDriver driver(nullptr, "Driver");
    k.Observe(driver);
    QList<int> seen;
    // SetValue(1) signals, the slot notes 1 and sets 2, and that signals again from inside the
    // first signal. The nested call notes 2 and fails the test for 1, which ends the recursion. If
    // the mutex were held during the signal, the first GetValue in the slot would block.
    QObject::connect(&driver, &cZKNetUWORDDriver::ValueChanged, [&] {
        seen.append(driver.GetValue());
        if (driver.GetValue() == 1)
            driver.SetValue(2);
    });
    driver.SetValue(1);
    k.kernel.ProcessAll();
    QCOMPARE(seen, (QList<int> {1, 2}));
    // Both values go out: the inner change does not replace the outer one.
    QCOMPARE(k.ObserverValues(), size_t(2));
}

void tst_ParameterDrivers::booleanRoundTrip()
{
    sKernel k(true);
    cZKNetBooleanSwitchDriver driver(nullptr, "Mute Button");
    std::atomic<int> failures {0};
    // The third argument chooses between making the link (0) and taking it apart (1, as the meter
    // test does at its end). The link is made in the background, so the test has to wait for the
    // builder to be idle before it looks at the result.
    driver.CreateAssignment("Console Fader", int(PARAMETER_BASE), 0,
                            [&](sParameterLinkingCommand *) { ++failures; });
    QTRY_VERIFY(k.BuilderIdle());
    QCOMPARE(failures.load(), 0);
    // The link works in both directions but counts as one.
    QCOMPARE(GetSystemBuilder()->GetLinksMade(), ULONG(1));
    // Both ways, with Sync: the console object was asked for its value.
    QTRY_COMPARE(k.console->SyncUps().size(), size_t(1));
    LockRegistryRouter();
    // The driver's own inform list leads to the console object, which is the direction that
    // carries button presses.
    QVERIFY(driver.GetInformList(0) && driver.GetInformList(0)->mHandle == k.console->GetHandle());
    UnlockRegistryRouter();

    // As a widget does: an automatic connection to an object of the GUI thread,
    // so values from the network arrive queued.
    QObject widget;
    int changes = 0;
    QObject::connect(&driver, &cZKNetBooleanSwitchDriver::ValueChanged, &widget,
                     [&] { ++changes; });
    driver.SetValue(true);
    driver.SetValue(true);
    // Checked without waiting: the widget lives on the thread that called SetValue, so the
    // automatic connection calls the slot directly.
    QCOMPARE(changes, 1);
    QTRY_COMPARE(k.ConsoleReceived().size(), size_t(1));
    QCOMPARE(k.ConsoleReceived().front(), tBytes {1});

    // The console's own change arrives on the dispatch thread.
    k.ConsolePublishes({0});
    QTRY_COMPARE(changes, 2);
    QCOMPARE(driver.GetValue(), false);
    // 2 is on as well, so this is the third change. The value can be seen before its signal has
    // reached the widget, hence the separate wait for the count further down.
    k.ConsolePublishes({2});
    QTRY_VERIFY(driver.GetValue());
    driver.SetValue(true); // already on: nothing goes out
    QTest::qWait(0);
    k.ConsolePublishes({3}); // a later message marks the point by which an echo would be in
    QTRY_COMPARE(changes, 3);
    // Still only the first press: values that came from the console were not sent back to it.
    QCOMPARE(k.ConsoleReceived().size(), size_t(1));
}

void tst_ParameterDrivers::meterArrivesOneWayAsDatagrams()
{
    sKernel k(true);
    cFakeUnit unit(kUnitConnection, true);
    k.kernel.Hook().AddConnection(kUnitConnection, "Console", true);
    k.kernel.Hook().AttachUnit(kUnitConnection, &unit);
    // Seven parameters, as many as the meter driver has itself. The link uses the sixth, at index
    // 5, to show that source and destination parameter need not be the same.
    const ZK_NET_DATA_SCALE object = unit.AddObject("Input Meter", 7);

    cZKNetMeterDriver meter(nullptr, "Meter 1");
    std::atomic<int> failures {0};
    meter.CreateAssignment("Console/Input Meter", int(PARAMETER_BASE + 5), 0,
                           [&](sParameterLinkingCommand *) { ++failures; });
    QTRY_VERIFY(k.BuilderIdle());
    QCOMPARE(failures.load(), 0);
    QTRY_COMPARE(unit.Subscriptions().size(), size_t(1));
    const cFakeUnit::sSubscription subscription = unit.Subscriptions().front();
    QCOMPARE(subscription.mObject, object);
    QCOMPARE(subscription.mSourceMethod, PARAMETER_BASE + 5);
    QCOMPARE(subscription.mSubscriber, meter.GetHandle());
    QCOMPARE(subscription.mDestinationMethod, PARAMETER_BASE);
    // Unlike the button's link, this one asks for datagrams and for no sync, so the meter starts
    // with the first reading that arrives.
    QCOMPARE(int(subscription.mDatagram), 1);
    QCOMPARE(int(subscription.mSync), 0);
    // One way: the unit is not subscribed to the meter.
    LockRegistryRouter();
    QVERIFY(!meter.GetInformList(0));
    UnlockRegistryRouter();

    QObject widget;
    int changes = 0;
    QObject::connect(&meter, &cZKNetMeterDriver::ValueChanged, &widget, [&] { ++changes; });
    // Each reading is signalled (readings a frame apart; closer ones would
    // be signalled once, with the latest).
    unit.Publish(object, 5, {0xFF, 0x00});
    // The level is stored on arrival and signalled later on the main thread, so each needs its own
    // wait. Waiting for the signal before the next reading also keeps the two from being merged
    // into one.
    QTRY_COMPARE(meter.GetValue(), 17.0f);
    QTRY_COMPARE(changes, 1);
    unit.Publish(object, 5, {0x80, 0x00});
    QTRY_COMPARE(meter.GetValue(), -110.0f);
    QTRY_COMPARE(changes, 2);
    // A meter never sends a value.
    meter.SetValue(3.0f);
    QCOMPARE(meter.GetValue(), 3.0f);
    for (const auto &received : unit.Received())
        QVERIFY(received.mMessage.mMethod != PARAMETER_BASE);

    // Held (its meter hidden, the unlink asked but not yet done at the unit),
    // the unit's readings no longer move the level; released, they do again.
    meter.HoldReadings(true);
    meter.SetValue(-40.0f);
    unit.Publish(object, 5, {0xFF, 0x00});
    // That nothing happens cannot be waited for with a condition, so the test gives the reading
    // 100 ms to arrive. Taken over, it would have moved the level from -40 to 17.
    QTest::qWait(100);
    QCOMPARE(meter.GetValue(), -40.0f);
    meter.HoldReadings(false);
    // 0xF000 is -4096, so -16 + 18 = 2. This differs from the 17 published during the hold, so a
    // late held reading cannot pass for the new one.
    unit.Publish(object, 5, {0xF0, 0x00});
    QTRY_COMPARE(meter.GetValue(), 2.0f);

    // The 1 takes the link apart. It names the same path and parameter as the link that was made,
    // and the unit must see exactly one unsubscription for it.
    meter.CreateAssignment("Console/Input Meter", int(PARAMETER_BASE + 5), 1, nullptr);
    QTRY_VERIFY(k.BuilderIdle());
    QTRY_COMPARE(unit.Unsubscriptions().size(), size_t(1));
    QCOMPARE(unit.Unsubscriptions().front().mSourceMethod, PARAMETER_BASE + 5);
}

void tst_ParameterDrivers::meterLevelsFromAnotherThreadGathered()
{
    // Levels that arrive on another thread (as datagrams do) reach the main
    // thread in one hand-off: every meter changed since signals once, with its
    // latest level, on the main thread.
    sKernel k(false);
    constexpr int kMeters = 20;
    std::vector<std::unique_ptr<cZKNetMeterDriver>> meters;
    std::vector<int> changes(kMeters, 0);
    std::vector<float> shown(kMeters, 0.0f);
    bool elsewhere = false;
    for (int i = 0; i < kMeters; ++i) {
        meters.emplace_back(
            new cZKNetMeterDriver(nullptr, qPrintable(QStringLiteral("Meter %1").arg(i))));
        cZKNetMeterDriver *meter = meters.back().get();
        QObject::connect(meter, &cZKNetMeterDriver::ValueChanged, meter, [&, i, meter] {
            ++changes[size_t(i)];
            shown[size_t(i)] = meter->GetValue();
            elsewhere |= QThread::currentThread() != QCoreApplication::instance()->thread();
        });
    }
    // The counter is shared by all meters and keeps counting across tests, so only its increase is
    // compared.
    const quint64 handOffs = cZKNetMeterDriver::GetHandOffs();
    // 20 meters get 3 levels each, 60 in all: 0, -256 and -512, which are 18, 17 and 16. Only the
    // 16 of the last round may be shown.
    std::thread feeder([&] {
        for (int round = 0; round < 3; ++round) {
            for (auto &meter : meters)
                meter->SetValueFromNetwork(SWORD(-256 * round));
        }
    });
    feeder.join();
    // All levels are in after the join, but the main thread has not run its event loop yet, so no
    // signal may have come.
    QCOMPARE(changes, std::vector<int>(kMeters, 0));
    // A meter deleted while it waits for the hand-off is left out of it.
    meters[3].reset();
    std::vector<int> once(kMeters, 1);
    once[3] = 0;
    QTRY_COMPARE(changes, once);
    QVERIFY(!elsewhere);
    for (int i = 0; i < kMeters; ++i) {
        if (i != 3)
            QCOMPARE(shown[size_t(i)], 16.0f);
    }
    // The 60 updates, and the meter that was removed meanwhile, made one hand-off together.
    QCOMPARE(cZKNetMeterDriver::GetHandOffs(), handOffs + 1);

    // A level set on the meter's own thread is signalled at once.
    meters[0]->SetValue(-5.0f);
    // No event loop runs between the call and this check, so the signal must have come from within
    // SetValue.
    QCOMPARE(changes[0], 2);
    QCOMPARE(shown[0], -5.0f);
}

void tst_ParameterDrivers::changesFromAnotherThreadPaced_data()
{
    QTest::addColumn<QString>("kind");
    // These names are matched only in the test below and are not the ones MakeDriver knows.
    for (const char *kind : {"boolean", "device control", "byte", "word", "bytes", "text", "meter"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Every kind of driver, its value changed thousands of times on another thread
// (as the dispatch thread does with a console's values): the changes reach the
// main thread paced, never two signalling rounds within one display frame, and
// the last value always arrives.
void tst_ParameterDrivers::changesFromAnotherThreadPaced()
{
    QFETCH(QString, kind);
    sKernel k(false);
    // What the main thread saw: when each change signal came, on which thread,
    // and the value the driver held then.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> times;
    QStringList seen;
    bool elsewhere = false;
    std::unique_ptr<QObject> owner;
    std::function<void(int)> set; // change i, on the feeding thread
    std::function<QString()> current;
    // Lets one test body serve classes that share no setter or reader: it takes ownership of the
    // driver, wraps both accesses in plain functions and records each signal. Driver, setter and
    // reader are captured by value because they are parameters of this lambda and gone once it
    // returns. The variadic slot accepts whatever arguments a signal has.
    const auto make = [&](auto *driver, auto signal, auto setter, auto reader) {
        owner.reset(driver);
        set = [driver, setter](int i) { setter(*driver, i); };
        current = [driver, reader] { return reader(*driver); };
        QObject::connect(driver, signal, driver, [&](auto &&...) {
            times.append(clock.elapsed());
            seen.append(current());
            elsewhere |= QThread::currentThread() != QCoreApplication::instance()->thread();
        });
    };
    using tBool = cZKNetBooleanSwitchDriver;
    using tDevice = cZKNetDeviceControlSwitchDriver;
    using tVector = cZKNetVectorUBYTEDriver;
    // A long text that costs something to copy. The digits in front contain no 'x', so the reader
    // gets the number back by cutting at the first one.
    const std::string filler(2000, 'x');
    // Each setter turns the running number into a value unlike the one before, so every call is a
    // change. The byte driver uses i % 251, which stays within 0 to 250: the last change, 3000,
    // gives 239.
    if (kind == QLatin1String("boolean"))
        make(
            new tBool(nullptr, "Paced"), &tBool::ValueChanged,
            [](tBool &d, int i) { d.SetValueFromNetwork(i % 2 == 1); },
            [](tBool &d) { return QString::number(d.GetValue()); });
    else if (kind == QLatin1String("device control"))
        make(
            new tDevice(nullptr, "Paced"), &tDevice::ValueChanged,
            [](tDevice &d, int i) { d.SetValueFromNetwork(i % 2 == 1, i % 3 != 0); },
            [](tDevice &d) {
                return QStringLiteral("%1 %2").arg(d.GetValue()).arg(d.IsHealthy());
            });
    else if (kind == QLatin1String("byte"))
        make(
            new cZKNetUBYTEDriver(nullptr, "Paced"), &cZKNetUBYTEDriver::ValueChanged,
            [](cZKNetUBYTEDriver &d, int i) { d.SetValueFromNetwork(UBYTE(i % 251)); },
            [](cZKNetUBYTEDriver &d) { return QString::number(d.GetValue()); });
    else if (kind == QLatin1String("word"))
        make(
            new cZKNetUWORDDriver(nullptr, "Paced"), &cZKNetUWORDDriver::ValueChanged,
            [](cZKNetUWORDDriver &d, int i) { d.SetValueFromNetwork(UWORD(i)); },
            [](cZKNetUWORDDriver &d) { return QString::number(d.GetValue()); });
    else if (kind == QLatin1String("bytes"))
        make(
            new tVector(nullptr, "Paced"), &tVector::ValueChanged,
            [](tVector &d, int i) {
                // Low byte first: 3000 is 0x0BB8 and becomes {0xB8, 0x0B}. The reader rebuilds it
                // as 184 + 11 * 256 = 3000.
                d.SetValueFromNetwork({UBYTE(i & 0xFF), UBYTE(i >> 8)});
            },
            [](tVector &d) {
                const tBytes value = d.GetValue();
                // The vector is still empty before the first change, so the size is checked before
                // the bytes are read.
                return value.size() == 2 ? QString::number(value[0] | value[1] << 8) : QString();
            });
    else if (kind == QLatin1String("text"))
        make(
            new cZKNetStringDriver(nullptr, "Paced"), &cZKNetStringDriver::ValueChanged,
            [filler](cZKNetStringDriver &d, int i) {
                d.SetValueFromNetwork(std::to_string(i) + filler);
            },
            [](cZKNetStringDriver &d) {
                const std::string value = d.GetValue();
                return QString::fromStdString(value.substr(0, value.find('x')));
            });
    else
        make(
            new cZKNetMeterDriver(nullptr, "Paced"), &cZKNetMeterDriver::ValueChanged,
            [](cZKNetMeterDriver &d, int i) { d.SetValueFromNetwork(SWORD(i)); },
            [](cZKNetMeterDriver &d) {
                // Undoes the meter's scale to get the number back: 3000 / 256 + 18 = 29.71875, and
                // (29.71875 - 18) * 256 = 3000.
                return QString::number(qRound((d.GetValue() - 18.0f) * 256.0f));
            });

    // Changes in bursts with short rests, over several frames, while the main
    // thread runs its loop.
    constexpr int kChanges = 3000;
    std::atomic<bool> fed {false};
    std::thread feeder([&] {
        for (int i = 1; i <= kChanges; ++i) {
            set(i);
            // 30 rests of at least 2 ms spread the changes over 60 ms or more; without them the
            // feeder might be done before a second round could come.
            if (i % 100 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        fed = true;
    });
    // Runs the main thread's event loop while the feeder works, so signals can be delivered during
    // the changes and not only after them.
    const bool done = QTest::qWaitFor([&] { return fed.load(); }, 30000);
    // Joined before the result is checked: a failing QVERIFY returns from the test, and destroying
    // a thread that is still joinable ends the program.
    feeder.join();
    QVERIFY(done);
    const QString last = current();
    // With no signal yet the index is -1, for which value() returns an empty string instead of
    // reading outside the list.
    QTRY_COMPARE(seen.value(seen.size() - 1), last);
    // Leaves time for rounds still to come, so the check after it would notice an older value
    // signalled after the last one.
    QTest::qWait(3 * cZKNetParameterDriver::kFrameIntervalMs);
    QCOMPARE(seen.value(seen.size() - 1), last);
    QVERIFY(!elsewhere);
    // A frame between rounds (a millisecond less for the clock's rounding).
    for (int i = 1; i < times.size(); ++i)
        QVERIFY2(times[i] - times[i - 1] >= cZKNetParameterDriver::kFrameIntervalMs - 1,
                 qPrintable(QStringLiteral("signals %1 and %2 came %3 ms apart")
                                .arg(i - 1)
                                .arg(i)
                                .arg(times[i] - times[i - 1])));
    qInfo("%d changes, %d signals", kChanges, int(times.size()));
}

void tst_ParameterDrivers::refusedMethod()
{
    sKernel k(false);
    cZKNetBooleanSwitchDriver button(nullptr, "Button");
    cZKNetDeviceControlSwitchDriver device(nullptr, "Device");
    cZKNetUBYTEDriver byte(nullptr, "Byte");
    // Lets the count at the end show that a refused message is not passed on either.
    k.Observe(button);
    const QStringList messages = CaptureTraceMessages([&] {
        k.Deliver(button, kDriverSwitchDeltaMethod, {1});
        k.Deliver(device, kDriverSwitchDeltaMethod, {1});
    });
    // One line per refusal. The list is compared whole, so any further line fails the test.
    QCOMPARE(messages,
             (QStringList {QStringLiteral("ERROR: M_SWITCH_DELTA not handled"),
                           QStringLiteral("ERROR: M_SWITCH_DELTA not handled")}));
    QCOMPARE(button.GetValue(), false);
    QCOMPARE(k.ObserverValues(), size_t(0));

    // For a byte driver 4097 is no switch delta: the net object's handling decides.
    const QStringList byteMessages
        = CaptureTraceMessages([&] { k.Deliver(byte, kDriverSwitchDeltaMethod, {1}); });
    // Other trace lines are allowed here; only the switch delta report must be absent.
    for (const QString &line : byteMessages)
        QVERIFY(!line.contains(QStringLiteral("M_SWITCH_DELTA")));
    QCOMPARE(int(byte.GetValue()), 0);
}

void tst_ParameterDrivers::linkFailureCallback()
{
    sKernel k(true);
    cZKNetBooleanSwitchDriver button(nullptr, "Button");
    std::atomic<int> failures {0};
    std::string failedPath;
    button.CreateAssignment("Nobody Here", int(PARAMETER_BASE), 0,
                            [&](sParameterLinkingCommand *command) {
                                // Stored before the counter goes up. The test reads the path only
                                // after it has seen the atomic counter at 1, so it cannot read a
                                // half-written string, whichever thread runs the callback.
                                failedPath = command->mSourcePath;
                                ++failures;
                            });
    QTRY_COMPARE(failures.load(), 1);
    QTRY_VERIFY(k.BuilderIdle());
    QCOMPARE(failedPath, std::string("Nobody Here"));
}

void tst_ParameterDrivers::overlongPathRefused()
{
    sKernel k(false);
    cZKNetMeterDriver meter(nullptr, "Meter");
    // The two lengths lie on either side of the limit: with the terminating NUL they need 128 and
    // 129 bytes. Different letters keep the accepted path from being mistaken for the refused one.
    const std::string path127(127, 'a');
    const std::string path128(128, 'b');
    const ULONG before = GetSystemBuilder()->GetLinksRequested();
    // Refused, and the caller hears of it through its failure callback, at once.
    int failures = 0;
    const auto failed = [&](sParameterLinkingCommand *) { ++failures; };
    QStringList messages = CaptureTraceMessages(
        [&] { meter.CreateAssignment(path128.c_str(), int(PARAMETER_BASE), 0, failed); });
    QCOMPARE(messages.size(), 1);
    QCOMPARE(failures, 1);
    QCOMPARE(GetSystemBuilder()->GetLinksRequested(), before);
    cZKNetBooleanSwitchDriver button(nullptr, "Button");
    CaptureTraceMessages(
        [&] { button.CreateAssignment(path128.c_str(), int(PARAMETER_BASE), 0, failed); });
    QCOMPARE(failures, 2);
    messages = CaptureTraceMessages(
        [&] { meter.CreateAssignment(path127.c_str(), int(PARAMETER_BASE), 0, failed); });
    QCOMPARE(failures, 2);
    // Only the 127-character path was counted; both refusals left the number of requests alone.
    QCOMPARE(GetSystemBuilder()->GetLinksRequested(), before + 1);
    // There is no dispatch thread and nothing calls ProcessAll, so the request is still waiting
    // and its fields can be read. The path given is the source, and the driver, under its own
    // name, is the destination.
    const sParameterLinkingCommand queued = GetSystemBuilder()->CopyCurrentLink();
    QCOMPARE(std::string(queued.mSourcePath), path127);
    QCOMPARE(std::string(queued.mDestinationPath), std::string("Meter"));
    QCOMPARE(queued.mDestParam, PARAMETER_BASE);
    QCOMPARE(int(queued.mDataGram), 1);
    QCOMPARE(int(queued.mSync), 0);
    QCOMPARE(int(queued.mBidirect), 0);
    // Takes the waiting link out before the meter it names goes out of scope.
    GetSystemBuilder()->ClearLinkList();
}

void tst_ParameterDrivers::destroyedDriverLeavesNoSubscription()
{
    sKernel k(true);
    cFakeUnit unit(kUnitConnection, true);
    k.kernel.Hook().AddConnection(kUnitConnection, "Console", true);
    k.kernel.Hook().AttachUnit(kUnitConnection, &unit);
    const ZK_NET_DATA_SCALE object = unit.AddObject("Input Meter", 7);

    auto local = std::make_unique<cZKNetBooleanSwitchDriver>(nullptr, "Button");
    auto remote = std::make_unique<cZKNetMeterDriver>(nullptr, "Meter");
    local->CreateAssignment("Console Fader", int(PARAMETER_BASE), 0, nullptr);
    remote->CreateAssignment("Console/Input Meter", int(PARAMETER_BASE), 0, nullptr);
    QTRY_VERIFY(k.BuilderIdle());
    // Noted now, since the handle is needed to recognise the meter's messages after the driver is
    // gone.
    const ZK_NET_DATA_SCALE remoteHandle = remote->GetHandle();
    const auto consoleSubscribers = [&] {
        LockRegistryRouter();
        const ZK_NET_DATA_SCALE n = k.console->GetNumberOfInformListItems(PARAMETER_BASE);
        UnlockRegistryRouter();
        return n;
    };
    QTRY_COMPARE(consoleSubscribers(), ZK_NET_DATA_SCALE(1));
    unit.Publish(object, 0, {0x00, 0x10});
    // The meter must have noted the unit's object as a publisher before it is destroyed, and a
    // received reading is what the test uses to bring that about.
    QTRY_VERIFY(remote->GetPublishers().count({kUnitConnection, object}) == 1);

    local.reset();
    remote.reset();
    // The console objects are told, and drop the gone driver from their lists.
    QTRY_COMPARE(consoleSubscribers(), ZK_NET_DATA_SCALE(0));
    const auto deletedFrom = [&] {
        int count = 0;
        for (const auto &received : unit.Received()) {
            // The source is compared as well, so only the notice from the meter counts. The unit
            // must get exactly one.
            if (received.mMessage.mMethod == M_OBJECT_DELETED
                && received.mMessage.mSource == remoteHandle)
                ++count;
        }
        return count;
    };
    QTRY_COMPARE(deletedFrom(), 1);
}

// Supplies a QCoreApplication without a GUI: the waits need its event loop, and the thread checks
// compare against its thread.
QTEST_GUILESS_MAIN(tst_ParameterDrivers)
#include "tst_parameterdrivers.moc"
