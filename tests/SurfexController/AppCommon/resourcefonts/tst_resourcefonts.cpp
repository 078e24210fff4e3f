// Configuration fonts: the built-in font table, the replies of the font
// manager for "fontres" URLs (data, headers, reads, a font that is missing),
// the refusal of every scheme but "qrc" and "fontres", and a QML FontLoader in
// a real engine reaching Ready with a configuration font and a built-in one.

#include "ConfigBase.h"
#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "ResourceFontManager.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using cTestConfig = cPlainTestConfig;
using cTestApplication = cConfigShowingApplication;

// Reads a font from the root of the resource system, where its code is its file name. The result
// is empty when there is no such file, and the assets must be registered first.
QByteArray BuiltInFont(const QString &code)
{
    QFile file(u":/"_s + code);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The cases share the application, its configuration and the font bytes that initTestCase sets up,
// and only read them. Each case makes its own manager, so no reply or engine carries over to the
// next.
class tst_ResourceFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fontTable();
    void fontReply();
    void missingFont_data();
    void missingFont();
    void shortReads();
    void otherSchemes_data();
    void otherSchemes();
    void factory();
    void fontLoader_data();
    void fontLoader();

private:
    cTestApplication mApplication;
    cTestConfig *mConfig = nullptr;
    // The bytes of the built-in "breeserif" font, stored in the configuration under id 12 and
    // expected back from "fontres:/12".
    QByteArray mFont;
};

void tst_ResourceFonts::initTestCase()
{
    RegisterEmbeddedAssets();
    mFont = BuiltInFont(u"breeserif"_s);
    // Rules out the empty result of a failed read and leaves shortReads more than the 1000 bytes
    // it takes first.
    QVERIFY(mFont.size() > 1000);
    mConfig = new cTestConfig(&mApplication);
    mApplication.mConfig = mConfig;
    // The font goes into the XML as Base64 text. The URLs address it by its id, not by the name
    // "bree.ttf".
    const QByteArray section = "<Resources><Resource id=\"12\" type=\"font\" name=\"bree.ttf\">"
        + mFont.toBase64() + "</Resource></Resources>";
    QXmlStreamReader reader(section);
    // Moves the reader onto the Resources element before the section is handed over.
    QVERIFY(reader.readNextStartElement());
    mConfig->ReadResourcesXml(reader, true);
    QVERIFY(mConfig->FindFontResource(u"12"_s));
}

void tst_ResourceFonts::fontTable()
{
    QCOMPARE(FontCodeToFamily.size(), 18);
    // The keys are sorted, so the first, the last and the count together notice a font added or
    // dropped.
    QCOMPARE(FontCodeToFamily.firstKey(), u"amaticsc"_s);
    QCOMPARE(FontCodeToFamily.lastKey(), u"shadowsintolight"_s);
    QCOMPARE(FontCodeToFamily.value(u"lato"_s), u"Lato"_s);
    // The family is not just the code with a capital letter, which is why a table is needed.
    QCOMPARE(FontCodeToFamily.value(u"koho"_s), u"Ko-Ho"_s);
    QCOMPARE(DefaultFontCode, u"lato"_s);
    QVERIFY(FontCodeToFamily.contains(DefaultFontCode));
}

void tst_ResourceFonts::fontReply()
{
    cResourceFontManager manager(&mApplication);
    // The manager is also the reply's parent. Declared later, the reply is destroyed first and
    // leaves its parent, so it is not deleted twice.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(u"fontres:/12"_s))));
    // The spy can only be attached once get() has returned, so finished must come later from the
    // event loop. The headers are there before that.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"font/ttf"_s);
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(),
             qint64(mFont.size()));
    QCOMPARE(reply->parent(), &manager);
    QVERIFY(finished.wait());
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->bytesAvailable(), qint64(mFont.size()));
    QCOMPARE(reply->readAll(), mFont);
    char byte = 0;
    // After the last byte a read returns -1, the end of the data, and not 0, which would mean that
    // more may follow.
    QCOMPARE(reply->read(&byte, 1), qint64(-1));
    // Gives a second finished signal the time to arrive before the count is checked.
    QTest::qWait(20);
    QCOMPARE(finished.count(), 1);
}

void tst_ResourceFonts::missingFont_data()
{
    QTest::addColumn<bool>("withConfig");
    QTest::addColumn<QString>("url");
    QTest::newRow("no such id") << true << u"fontres:/13"_s;
    QTest::newRow("empty id") << true << u"fontres:/"_s;
    QTest::newRow("no configuration") << false << u"fontres:/12"_s;
}

void tst_ResourceFonts::missingFont()
{
    QFETCH(bool, withConfig);
    QFETCH(QString, url);
    cTestApplication empty;
    // The application without a configuration must give the same empty reply as an unknown id.
    cResourceFontManager manager(withConfig ? static_cast<QObject *>(&mApplication) : &empty);
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A missing font still finishes, with length 0 and an immediate end of data, so a waiting
    // loader is not left hanging.
    QVERIFY(finished.wait());
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(0));
    QCOMPARE(reply->bytesAvailable(), qint64(0));
    char byte = 0;
    QCOMPARE(reply->read(&byte, 1), qint64(-1));
}

void tst_ResourceFonts::shortReads()
{
    cResourceFontManager manager(&mApplication);
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(u"fontres:/12"_s))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait());
    QByteArray collected;
    collected += reply->read(1000);
    QCOMPARE(collected.size(), 1000);
    QCOMPARE(reply->bytesAvailable(), qint64(mFont.size() - 1000));
    // More asked than is left: only what is left comes.
    collected += reply->read(mFont.size());
    QCOMPARE(collected, mFont);
    QCOMPARE(reply->bytesAvailable(), qint64(0));
}

void tst_ResourceFonts::otherSchemes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("served");
    QTest::newRow("built-in font") << u"qrc:/lato"_s << true;
    // The error expected for the refused rows is that of an unknown protocol. A refused connection
    // would give another one, so the test notices if the manager tries the network.
    QTest::newRow("web") << u"http://127.0.0.1:9/font.ttf"_s << false;
    QTest::newRow("secure web") << u"https://127.0.0.1:9/font.ttf"_s << false;
    // Qt's own network manager would serve "file" and "data" URLs, so their refusal has to come
    // from this manager.
    QTest::newRow("local file") << u"file:///etc/hostname"_s << false;
    QTest::newRow("inline data") << u"data:font/ttf;base64,AAAA"_s << false;
}

void tst_ResourceFonts::otherSchemes()
{
    QFETCH(QString, url);
    QFETCH(bool, served);
    cResourceFontManager manager(&mApplication);
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A refused reply may already be finished when get() returns. Its signal would then be missed
    // and the wait would run out.
    if (!reply->isFinished())
        QVERIFY(finished.wait());
    if (served) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Cuts off the five characters of "qrc:/", which leaves the font code "lato".
        QCOMPARE(reply->readAll(), BuiltInFont(url.mid(5)));
    } else {
        QCOMPARE(reply->error(), QNetworkReply::ProtocolUnknownError);
        QVERIFY(reply->readAll().isEmpty());
    }
}

void tst_ResourceFonts::factory()
{
    cResourceFontManager manager(&mApplication);
    cResourceFontManagerFactory factory(&manager);
    QObject parent;
    QCOMPARE(factory.create(&parent), &manager);
    QCOMPARE(factory.create(nullptr), &manager);
    // The manager must not become a child of the given parent: it lives on the stack here, and a
    // parent that deleted it would break that.
    QCOMPARE(manager.parent(), nullptr);
}

void tst_ResourceFonts::fontLoader_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("family");
    // FontLoader.Status: Null 0, Ready 1, Loading 2, Error 3.
    QTest::newRow("configuration font") << u"fontres:/12"_s << 1 << u"Bree Serif"_s;
    QTest::newRow("built-in font") << u"qrc:/poiretone"_s << 1 << u"Poiret One"_s;
    QTest::newRow("missing configuration font") << u"fontres:/99"_s << 3 << QString();
    QTest::newRow("web font") << u"http://127.0.0.1:9/x.ttf"_s << 3 << QString();
}

void tst_ResourceFonts::fontLoader()
{
    QFETCH(QString, source);
    QFETCH(int, status);
    QFETCH(QString, family);

    cResourceFontManager manager(&mApplication);
    cResourceFontManagerFactory factory(&manager);
    {
        // The inner block destroys the engine before the factory and manager it uses, and lets the
        // check after it run without the engine.
        QQmlEngine engine;
        engine.setNetworkAccessManagerFactory(&factory);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nFontLoader { }\n", QUrl(u"qrc:/test.qml"_s));
        std::unique_ptr<QObject> loader(component.create());
        QVERIFY2(loader, qPrintable(component.errorString()));
        // The source is set after creation, so one QML text serves all rows and the load goes
        // through the factory's manager.
        loader->setProperty("source", QUrl(source));
        // Waits until the loader has left Loading (2); whether it ended in Ready or Error is
        // compared next.
        QTRY_VERIFY(loader->property("status").toInt() != 2);
        QCOMPARE(loader->property("status").toInt(), status);
        if (!family.isEmpty())
            QCOMPARE(loader->property("name").toString(), family);
    }
    // The engine did not take the manager with it.
    QCOMPARE(factory.create(nullptr), &manager);
}

// FontLoader registers its fonts with the GUI's font database, so this test needs more than a
// GUI-less main.
QTEST_MAIN(tst_ResourceFonts)
#include "tst_resourcefonts.moc"
