/*
 * Exercises the base behaviour of cWidget through cUnknownWidget, which shows just the geometry
 * properties. XML text goes through sElement into LoadBaseAttributes(), which yields id and type;
 * a widget built from them is then filled by ReadXml() from the same reader position, and
 * Written() turns it back into text for exact comparison. Other tests change the object directly,
 * counting signals with QSignalSpy or gathering error reports with CaptureTraceMessages(). The
 * force-completion handler is set outside the widget, so its test clears it again.
 */
#include "ConfigTestKit.h"
#include "FloatProperty.h"
#include "IntProperty.h"
#include "PropertyGroup.h"
#include "SizeFractionProperty.h"
#include "TraceCapture.h"
#include "UnknownWidget.h"
#include "WidgetFactoryBase.h"
#include "WidgetHooks.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QtTest>

#include <climits>
#include <memory>

namespace {

// A reader standing on the start of the first element of the text.
struct sElement
{
    // Moves past the document start to the first element, because the attribute readers expect to
    // stand on a start tag. The loop also ends when the text has no element or is malformed, as
    // atEnd() is true after an error too.
    explicit sElement(const QString &xml)
        : mText(xml)
        , mReader(mText)
    {
        while (!mReader.atEnd() && !mReader.isStartElement())
            mReader.readNext();
    }
    // Must stay declared before mReader: members are initialised in declaration order and the
    // reader is built from this text.
    QString mText;
    QXmlStreamReader mReader;
};

// No document start is written and automatic formatting is off by default, so the result is the
// bare element on one line and can be compared character by character.
QString Written(cWidget &widget)
{
    QString text;
    QXmlStreamWriter writer(&text);
    widget.WriteXml(writer);
    return text;
}

// Keeps the order of the list, so comparing names also checks the order in which properties are
// presented.
QStringList Names(const QList<cProperty *> &properties)
{
    QStringList names;
    for (const cProperty *property : properties)
        names.append(property->name());
    return names;
}

QStringList Texts(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Builds the widget with id 1 and key rect without looking for them in the XML, so rows that omit
// id and type are still written back with these two values.
std::unique_ptr<cUnknownWidget> ReadWidget(const QString &xml)
{
    sElement element(xml);
    auto widget = std::make_unique<cUnknownWidget>(1, nullptr, QStringLiteral("rect"));
    widget->ReadXml(element.mReader);
    return widget;
}

// A factory that only counts: the base reads no nested widgets.
class cCountingFactory : public cWidgetFactoryBase
{
public:
    cWidget *CreateWidgetFromXml(QXmlStreamReader &, QSet<int> &, const cConfigBase &,
                                 QObject *) const override
    {
        ++mCalls;
        return nullptr;
    }
    mutable int mCalls = 0;
};

} // namespace

class tst_Widget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void loadBaseAttributes_data();
    void loadBaseAttributes();
    void readAttributes_data();
    void readAttributes();
    void writeBack_data();
    void writeBack();
    void placeholderKeepsItsKey();
    void childElementsSkipped();
    void groupsFromString_data();
    void groupsFromString();
    void groupIds();
    void preserveAspect();
    void offlineClearsDisabled();
    void forceCompletionOnce();
    void groupRect_data();
    void groupRect();
    void propertyCategories();
    void comboByKey_data();
    void comboByKey();
    void loadFloatProperty();
    void qmlFacing();
};

// Fixes the state of a fresh widget: the names and order of its geometry properties, and the
// defaults that remain when an attribute is missing from the XML.
void tst_Widget::construction()
{
    QObject owner;
    cUnknownWidget widget(7, &owner, QStringLiteral("zknet_fader"));
    QCOMPARE(widget.parent(), &owner);
    QCOMPARE(widget.widgetId(), 7);
    QCOMPARE(widget.GetType(), QStringLiteral("zknet_fader"));
    const QList<cProperty *> geometry = widget.GetPropertyCategory(ePropertyCategory::Geometry);
    QCOMPARE(Names(geometry),
             Texts({"X", "Y", "Width", "Height", "Z", "Content Size Mode", "PixelAspect",
                    "PositionLock"}));
    QList<bool> visible;
    for (const cProperty *property : geometry) {
        visible.append(property->visible());
        QVERIFY(property->editable());
        QCOMPARE(property->parent(), &widget);
    }
    // Z, PixelAspect and PositionLock are the hidden ones; they are still editable, as the loop
    // has checked.
    QCOMPARE(visible, (QList<bool> {true, true, true, true, false, true, false, false}));
    QCOMPARE(widget.GetAllProperties(), geometry);
    QCOMPARE(widget.GetWidthProperty()->GetMinimum(), 0.000999f);
    // The fractions start at -1, below the width minimum just checked, so the minimum does not act
    // on the initial value.
    QCOMPARE(widget.xFraction(), -1.0f);
    QCOMPARE(widget.widthFraction(), -1.0f);
    QCOMPARE(widget.z(), 0.0f);
    QCOMPARE(widget.pixelAspect(), -1.0f);
    QVERIFY(!widget.positionLocked());
    QVERIFY(!widget.disabled());
    QVERIFY(!widget.IsOnline());
    QVERIFY(widget.isVisible());
    QVERIFY(!widget.inGroup());
    QCOMPARE(widget.GetLowestGroupId(), INT_MAX);
    QCOMPARE(widget.GetVisualGroup()->name(), QStringLiteral("Visual"));
    QVERIFY(widget.GetVisualGroup()->expanded());
    // This is the measured ratio, 1 until pixel sizes are set. It differs from pixelAspect(), the
    // stored value, which is -1 here.
    QCOMPARE(widget.GetCurrentPixelAspect(), 1.0f);
    QCOMPARE(widget.CreateProperties(), &widget);
    QCOMPARE(cWidget::MultipleValuesText(), QStringLiteral("multiple"));
}

void tst_Widget::loadBaseAttributes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("report");

    const QString noId = QStringLiteral("ERROR: Error loading widget id");
    const QString noType = QStringLiteral("ERROR: Error loading widget type");
    QTest::newRow("both") << "<Widget id=\"4\" type=\"rect\"/>" << true << 4 << "rect"
                          << "";
    QTest::newRow("type first") << "<Widget type=\"text\" x=\"1\" id=\"12\"/>" << true << 12
                                << "text"
                                << "";
    // Text that is no int, or is too large for one, reads as 0, and 0 counts as a valid id.
    QTest::newRow("id abc reads 0") << "<Widget id=\"abc\" type=\"rect\"/>" << true << 0 << "rect"
                                    << "";
    QTest::newRow("id too large reads 0")
        << "<Widget id=\"99999999999\" type=\"rect\"/>" << true << 0 << "rect"
        << "";
    // -1 is the marker for a missing id, so writing it in the file gives the same failure as
    // leaving the id out.
    QTest::newRow("id -1 is missing")
        << "<Widget id=\"-1\" type=\"rect\"/>" << false << -1 << "rect" << noId;
    QTest::newRow("no id") << "<Widget type=\"rect\"/>" << false << -1 << "rect" << noId;
    // The id that was found is still handed out, although the call fails for want of a type.
    QTest::newRow("no type") << "<Widget id=\"3\"/>" << false << 3 << "" << noType;
    QTest::newRow("empty type") << "<Widget id=\"3\" type=\"\"/>" << false << 3 << "" << noType;
    // Matching goes by local name, so a:id counts as id; the prefix is what lets the XML carry two
    // of them. The type has not been seen yet, so the scan goes on and 5 replaces 1.
    QTest::newRow("second id before type replaces")
        << "<Widget xmlns:a=\"u\" id=\"1\" a:id=\"5\" type=\"rect\"/>" << true << 5 << "rect"
        << "";
    // Here the scan stops once both are found, so the a:id of 9 is not reached and the id stays 2.
    QTest::newRow("later attributes not examined")
        << "<Widget id=\"2\" type=\"rect\" xmlns:a=\"u\" a:id=\"9\"/>" << true << 2 << "rect"
        << "";
    QTest::newRow("names are case-sensitive")
        << "<Widget Id=\"2\" Type=\"rect\"/>" << false << -1 << "" << noId;
}

void tst_Widget::loadBaseAttributes()
{
    QFETCH(QString, xml);
    QFETCH(bool, ok);
    QFETCH(int, id);
    QFETCH(QString, type);
    QFETCH(QString, report);

    sElement element(xml);
    // The outputs and the result start with wrong values, so the test fails if the call leaves one
    // untouched: a missing id must give -1, and a missing type must clear the stale text.
    int readId = 77;
    QString readType = QStringLiteral("stale");
    bool result = !ok;
    const QStringList messages = CaptureTraceMessages(
        [&] { result = cWidget::LoadBaseAttributes(element.mReader, readId, readType); });
    QCOMPARE(result, ok);
    QCOMPARE(readId, id);
    QCOMPARE(readType, type);
    QCOMPARE(messages, report.isEmpty() ? QStringList() : QStringList {report});
    // The reader has not moved.
    QVERIFY(element.mReader.isStartElement());
    QCOMPARE(element.mReader.name(), QStringLiteral("Widget"));
}

// A missing attribute keeps its default, while one that is present but unreadable gives 0; the
// rows keep these two cases apart. Mode 0 is fill and mode 1 is a given aspect ratio.
void tst_Widget::readAttributes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QList<float>>("geometry"); // x, y, width, height, z
    QTest::addColumn<QString>("groups");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("pixelAspect");
    QTest::addColumn<int>("positionLock");

    QTest::newRow("all") << "<Widget id=\"1\" type=\"rect\" x=\"0.1\" y=\"0.2\" width=\"0.3\" "
                            "height=\"0.4\" z=\"0.5\" group=\"1,2\" "
                            "contentSizeMode=\"fill\" positionLock=\"1\"/>"
                         << QList<float> {0.1f, 0.2f, 0.3f, 0.4f, 0.5f} << "1,2" << 0 << -1.0f << 1;
    QTest::newRow("none") << "<Widget id=\"1\" type=\"rect\"/>"
                          << QList<float> {-1.f, -1.f, -1.f, -1.f, 0.f} << "" << 0 << -1.0f << 0;
    QTest::newRow("aspect 0.5625")
        << "<Widget width=\"0.5\" contentSizeMode=\"0.5625\"/>"
        << QList<float> {-1.f, -1.f, 0.5f, -1.f, 0.f} << "" << 1 << 0.5625f << 0;
    // The capital letter makes this a ratio that cannot be read as a number, so the result is mode
    // 1 with an aspect of 0 instead of fill.
    QTest::newRow("Fill is not fill")
        << "<Widget contentSizeMode=\"Fill\"/>" << QList<float> {-1.f, -1.f, -1.f, -1.f, 0.f} << ""
        << 1 << 0.0f << 0;
    QTest::newRow("not numbers read 0")
        << "<Widget x=\"a\" y=\"\" width=\"w\" height=\"0x1\" z=\"?\" positionLock=\"yes\"/>"
        << QList<float> {0.f, 0.f, 0.f, 0.f, 0.f} << "" << 0 << -1.0f << 0;
    // Reading does not clamp: width 0 is below the property's minimum of 0.000999 and is kept, and
    // so is positionLock 5.
    QTest::newRow("outside ranges applied")
        << "<Widget x=\"3.5\" width=\"0\" z=\"7\" positionLock=\"5\"/>"
        << QList<float> {3.5f, -1.f, 0.f, -1.f, 7.f} << "" << 0 << -1.0f << 5;
    QTest::newRow("names are case-sensitive")
        << "<Widget X=\"0.5\" Width=\"0.5\"/>" << QList<float> {-1.f, -1.f, -1.f, -1.f, 0.f} << ""
        << 0 << -1.0f << 0;
}

void tst_Widget::readAttributes()
{
    QFETCH(QString, xml);
    QFETCH(QList<float>, geometry);
    QFETCH(QString, groups);
    QFETCH(int, mode);
    QFETCH(float, pixelAspect);
    QFETCH(int, positionLock);

    const auto widget = ReadWidget(xml);
    QCOMPARE(widget->xFraction(), geometry.at(0));
    QCOMPARE(widget->yFraction(), geometry.at(1));
    QCOMPARE(widget->widthFraction(), geometry.at(2));
    QCOMPARE(widget->heightFraction(), geometry.at(3));
    QCOMPARE(widget->z(), geometry.at(4));
    QCOMPARE(widget->GetGroupsString(), groups);
    QCOMPARE(widget->GetContentSizeModeProperty()->GetComboIndex(), mode);
    QCOMPARE(widget->pixelAspect(), pixelAspect);
    QCOMPARE(widget->GetPositionLockProperty()->GetIntValue(), positionLock);
    QVERIFY(!widget->IsLoading());
}

void tst_Widget::writeBack_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("written");

    QTest::newRow("full") << "<Widget id=\"1\" type=\"rect\" x=\"0.1\" y=\"0.25\" width=\"0.3\" "
                             "height=\"0.4\" z=\"0.5\" group=\"3,4\" positionLock=\"1\"/>"
                          << "<Widget id=\"1\" type=\"rect\" x=\"0.1\" y=\"0.25\" width=\"0.3\" "
                             "height=\"0.4\" z=\"0.5\" group=\"3,4\" contentSizeMode=\"fill\" "
                             "positionLock=\"1\"/>";
    QTest::newRow("defaults, empty group written")
        << "<Widget id=\"1\" type=\"rect\"/>"
        << "<Widget id=\"1\" type=\"rect\" x=\"-1\" y=\"-1\" width=\"-1\" height=\"-1\" z=\"0\" "
           "group=\"\" contentSizeMode=\"fill\" positionLock=\"0\"/>";
    QTest::newRow("aspect")
        << "<Widget contentSizeMode=\"0.5625\" x=\"0.123456789\"/>"
        << "<Widget id=\"1\" type=\"rect\" x=\"0.123457\" y=\"-1\" width=\"-1\" height=\"-1\" "
           "z=\"0\" group=\"\" contentSizeMode=\"0.5625\" positionLock=\"0\"/>";
    // The empty entry is read as group 0 and becomes a real 0 in the output, so 1,,2 turns into
    // 1,0,2 on the first save and stays that way.
    QTest::newRow("groups 1,,2")
        << "<Widget group=\"1,,2\"/>"
        << "<Widget id=\"1\" type=\"rect\" x=\"-1\" y=\"-1\" width=\"-1\" height=\"-1\" z=\"0\" "
           "group=\"1,0,2\" contentSizeMode=\"fill\" positionLock=\"0\"/>";
    QTest::newRow("large")
        << "<Widget x=\"1234567\" y=\"0.0000012\"/>"
        << "<Widget id=\"1\" type=\"rect\" x=\"1.23457e+06\" y=\"1.2e-06\" width=\"-1\" "
           "height=\"-1\" z=\"0\" group=\"\" contentSizeMode=\"fill\" positionLock=\"0\"/>";
}

void tst_Widget::writeBack()
{
    QFETCH(QString, xml);
    QFETCH(QString, written);

    const auto widget = ReadWidget(xml);
    QCOMPARE(Written(*widget), written);
}

// Follows the loading of a widget whose key nobody claims. The key ZKNET_BUTTON survives the round
// trip, while the attribute function and the child Extra are absent from the written text.
void tst_Widget::placeholderKeepsItsKey()
{
    sElement element(QStringLiteral("<Layout><Widget id=\"9\" type=\"ZKNET_BUTTON\" x=\"0.5\" "
                                    "function=\"mute\" width=\"0.1\"><Extra a=\"1\"/></Widget>"
                                    "<Widget id=\"10\" type=\"rect\"/></Layout>"));
    element.mReader.readNextStartElement();
    int id = 0;
    QString type;
    QVERIFY(cWidget::LoadBaseAttributes(element.mReader, id, type));
    cUnknownWidget widget(id, nullptr, type);
    widget.ReadXml(element.mReader);
    QCOMPARE(widget.GetType(), QStringLiteral("ZKNET_BUTTON"));
    QCOMPARE(widget.property("type").toString(), QStringLiteral("ZKNET_BUTTON"));
    QCOMPARE(Written(widget),
             QStringLiteral("<Widget id=\"9\" type=\"ZKNET_BUTTON\" x=\"0.5\" y=\"-1\" "
                            "width=\"0.1\" height=\"-1\" z=\"0\" group=\"\" "
                            "contentSizeMode=\"fill\" positionLock=\"0\"/>"));
    // Reading the children is skipping them: the reader lands on the element's end,
    // and the next sibling reads normally.
    element.mReader.skipCurrentElement();
    QVERIFY(element.mReader.isEndElement());
    QCOMPARE(element.mReader.name(), QStringLiteral("Widget"));
    QVERIFY(element.mReader.readNextStartElement());
    QVERIFY(cWidget::LoadBaseAttributes(element.mReader, id, type));
    QCOMPARE(id, 10);
}

// The inner widget with id 2 must leave no trace: the factory is not called and the id is not
// added to usedIds, so it remains free.
void tst_Widget::childElementsSkipped()
{
    sElement element(QStringLiteral("<Layout><Widget id=\"1\" type=\"odd\" width=\"0.5\">"
                                    "<Tab name=\"a\"><Widget id=\"2\" type=\"rect\"/></Tab>"
                                    "text</Widget><Widget id=\"3\" type=\"rect\"/></Layout>"));
    element.mReader.readNextStartElement();
    cPlainTestConfig config;
    cCountingFactory factory;
    QSet<int> usedIds {1};
    cUnknownWidget widget(1, nullptr, QStringLiteral("odd"));
    widget.ReadXml(element.mReader);
    widget.ReadChildElements(element.mReader, usedIds, config, nullptr, factory);
    QVERIFY(element.mReader.isEndElement());
    QCOMPARE(element.mReader.name(), QStringLiteral("Widget"));
    QCOMPARE(factory.mCalls, 0);
    QCOMPARE(usedIds, QSet<int> {1});
    // This proves that the right end tag was reached, as inner and outer element are both called
    // Widget. Had the reader stopped at the inner one, the next token would be the end of Tab and
    // the call would return false.
    QVERIFY(element.mReader.readNextStartElement());
    int id = 0;
    QString type;
    QVERIFY(cWidget::LoadBaseAttributes(element.mReader, id, type));
    QCOMPARE(id, 3);
    QVERIFY(!element.mReader.hasError());
}

void tst_Widget::groupsFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("empty") << "" << QList<int> {};
    QTest::newRow("1,2,3") << "1,2,3" << QList<int> {1, 2, 3};
    // Parts that are empty or no number become 0 and are kept, so positions are not lost: 4,,x
    // gives 4, 0, 0.
    QTest::newRow("4,,x") << "4,,x" << QList<int> {4, 0, 0};
    QTest::newRow("trailing comma") << "5," << QList<int> {5, 0};
    QTest::newRow("negative") << "-2,7" << QList<int> {-2, 7};
}

// The widget starts with 8 and 9 so that replacing can be told from appending. No inGroupChanged
// is emitted, even in the row that leaves no ids; groupIds() shows the calls that do emit it.
void tst_Widget::groupsFromString()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, ids);

    cUnknownWidget widget(1, nullptr, QStringLiteral("rect"));
    widget.SetGroupsFromString(QStringLiteral("8,9"));
    QSignalSpy inGroup(&widget, &cWidget::inGroupChanged);
    widget.SetGroupsFromString(text);
    QCOMPARE(widget.GetGroupIds(), ids);
    QCOMPARE(inGroup.count(), 0);
}

// Ids behave as a stack, added and removed at the end. inGroupChanged marks the step between no
// group and some group, so it fires for the first id added and the last one removed, not for those
// between. Shifting the ids from 5,2 to 15,12 keeps the membership and is silent too.
void tst_Widget::groupIds()
{
    cUnknownWidget widget(1, nullptr, QStringLiteral("rect"));
    QSignalSpy inGroup(&widget, &cWidget::inGroupChanged);
    QCOMPARE(widget.GetLastGroupId(), -1);
    QCOMPARE(widget.GetLastButOneGroupId(), -1);
    widget.RemoveLastGroupId();
    QCOMPARE(inGroup.count(), 0);

    widget.AddGroupId(5);
    QCOMPARE(inGroup.count(), 1);
    QCOMPARE(widget.GetLastButOneGroupId(), -1);
    widget.AddGroupId(2);
    QCOMPARE(inGroup.count(), 1);
    QCOMPARE(widget.GetLastGroupId(), 2);
    QCOMPARE(widget.GetLastButOneGroupId(), 5);
    // The first id, not the smallest.
    QCOMPARE(widget.GetLowestGroupId(), 5);
    widget.OffsetGroupIds(10);
    QCOMPARE(widget.GetGroupsString(), QStringLiteral("15,12"));
    QCOMPARE(inGroup.count(), 1);

    widget.RemoveLastGroupId();
    QCOMPARE(inGroup.count(), 1);
    QVERIFY(widget.inGroup());
    widget.RemoveLastGroupId();
    QCOMPARE(inGroup.count(), 2);
    QVERIFY(!widget.property("inGroup").toBool());
}

// Choosing mode 1 stores the current ratio of the widget, and going back to mode 0 resets it to
// -1.
void tst_Widget::preserveAspect()
{
    cUnknownWidget widget(1, nullptr, QStringLiteral("rect"));
    // The ratio is height over width from the first two sizes, 100 / 200 = 0.5; the fourth size is
    // the editor's height.
    widget.setCurrentEditorPixelSizes(200.f, 100.f, 1000.f, 800.f);
    QCOMPARE(widget.GetCurrentPixelAspect(), 0.5f);
    QCOMPARE(widget.GetEditorScreenHeight(), 800.f);
    QSignalSpy aspect(&widget, &cWidget::pixelAspectChanged);

    widget.GetContentSizeModeProperty()->SetComboIndex(1, false);
    QCOMPARE(widget.pixelAspect(), 0.5f);
    QCOMPARE(aspect.count(), 2); // once through the property, once from the slot

    widget.GetContentSizeModeProperty()->SetComboIndex(0, false);
    QCOMPARE(widget.pixelAspect(), -1.0f);
    QCOMPARE(aspect.count(), 4);

    // While reading, the value from the file stays.
    const auto read = ReadWidget(QStringLiteral("<Widget contentSizeMode=\"2.5\"/>"));
    QCOMPARE(read->pixelAspect(), 2.5f);
}

// Going offline also clears disabled and announces it once. The second SetOffline() finds it
// already false and emits nothing.
void tst_Widget::offlineClearsDisabled()
{
    cUnknownWidget widget(1, nullptr, QStringLiteral("rect"));
    widget.SetOnline();
    QVERIFY(widget.IsOnline());
    widget.setDisabled(true);
    QSignalSpy disabled(&widget, &cWidget::disabledChanged);
    widget.SetOffline();
    QVERIFY(!widget.IsOnline());
    QVERIFY(!widget.disabled());
    QCOMPARE(disabled.count(), 1);
    widget.SetOffline();
    QCOMPARE(disabled.count(), 1);
}

// A request is used up by the next change from hidden to visible. Setting the same visibility
// again is no change: it emits no signal and does not trigger the request.
void tst_Widget::forceCompletionOnce()
{
    QList<int> requests;
    // The handler is not tied to the widget and holds a reference to the local list, so it has to
    // be cleared before this function returns.
    SetForceCompletionHandler([&](int id) { requests.append(id); });
    cUnknownWidget widget(42, nullptr, QStringLiteral("rect"));
    QSignalSpy visible(&widget, &cWidget::isVisibleChanged);

    widget.SetIsVisible(false);
    widget.setForceCompletionOnVisible();
    widget.SetIsVisible(false);
    QCOMPARE(visible.count(), 1);
    QVERIFY(requests.isEmpty());
    widget.SetIsVisible(true);
    widget.SetIsVisible(false);
    widget.SetIsVisible(true);
    QCOMPARE(requests, QList<int> {42});
    QCOMPARE(visible.count(), 4);

    // A request made while visible waits for the next showing.
    widget.setForceCompletionOnVisible();
    widget.SetIsVisible(true);
    QCOMPARE(requests.size(), 1);
    SetForceCompletionHandler(nullptr);
    widget.SetIsVisible(false);
    widget.SetIsVisible(true); // no handler: nothing happens
    QCOMPARE(requests.size(), 1);
}

// The expected count covers both calls: a first rectangle that differs from the initial zero one
// gives 1, and a second one beyond the tolerance adds another.
void tst_Widget::groupRect_data()
{
    QTest::addColumn<QRectF>("first");
    QTest::addColumn<QRectF>("second");
    QTest::addColumn<int>("signals");

    QTest::newRow("zero to zero") << QRectF() << QRectF() << 0;
    QTest::newRow("new") << QRectF(0.1, 0.2, 0.3, 0.4) << QRectF(0.1, 0.2, 0.3, 0.4) << 1;
    // The second x differs from 0.1 by more than the precision of a double, so an exact comparison
    // would see a change; the setter allows for rounding and stays silent. At 1e-9 the difference
    // counts.
    QTest::newRow("relative 1e-14")
        << QRectF(0.1, 0.2, 0.3, 0.4) << QRectF(0.1 * (1 + 1e-14), 0.2, 0.3, 0.4) << 1;
    QTest::newRow("relative 1e-9")
        << QRectF(0.1, 0.2, 0.3, 0.4) << QRectF(0.1 * (1 + 1e-9), 0.2, 0.3, 0.4) << 2;
    // Against 0 a purely relative tolerance would see other values as a change, so near zero an
    // absolute one is needed: 1e-13 is ignored and 1e-11 is not.
    QTest::newRow("near zero") << QRectF(0.0, 0.2, 0.3, 0.4) << QRectF(1e-13, 0.2, 0.3, 0.4) << 1;
    QTest::newRow("away from zero")
        << QRectF(0.0, 0.2, 0.3, 0.4) << QRectF(1e-11, 0.2, 0.3, 0.4) << 2;
}

void tst_Widget::groupRect()
{
    QFETCH(QRectF, first);
    QFETCH(QRectF, second);
    QFETCH(int, signals);

    cUnknownWidget widget(1, nullptr, QStringLiteral("rect"));
    QSignalSpy changed(&widget, &cWidget::groupRectChanged);
    widget.setGroupRect(first);
    widget.setGroupRect(second);
    QCOMPARE(changed.count(), signals);
}

// The properties are added as Function, Appearance, Unit but listed by category: Unit, geometry,
// Appearance, Function. The order of the calls therefore does not decide the order shown.
void tst_Widget::propertyCategories()
{
    cUnknownWidget widget(1, nullptr, QStringLiteral("rect"));
    cIntProperty unit(QStringLiteral("Unit"), 0, &widget, 0, 1);
    cIntProperty colour(QStringLiteral("Colour"), 0, &widget, 0, 1);
    cIntProperty function(QStringLiteral("Function"), 0, &widget, 0, 1);
    widget.AddPropertyToCategory(ePropertyCategory::Function, &function);
    widget.AddPropertyToCategory(ePropertyCategory::Appearance, &colour);
    widget.AddPropertyToCategory(ePropertyCategory::Unit, &unit);
    QCOMPARE(widget.GetPropertyCategory(ePropertyCategory::Text), QList<cProperty *>());
    QCOMPARE(Names(widget.GetAllProperties()),
             Texts({"Unit", "X", "Y", "Width", "Height", "Z", "Content Size Mode", "PixelAspect",
                    "PositionLock", "Colour", "Function"}));

    // Holds an entry beforehand, so an empty list afterwards must come from the call. The cast 5
    // is a value the lookup does not handle, which has to be reported.
    QList<cProperty *> result {&unit};
    const QStringList messages = CaptureTraceMessages(
        [&] { result = widget.GetPropertyCategory(static_cast<ePropertyCategory>(5)); });
    QVERIFY(result.isEmpty());
    QCOMPARE(messages, QStringList {QStringLiteral("ERROR: Unhandled property category")});
}

// An unknown key selects entry 0. The single announcement in the last row shows that the index
// goes straight to 2 and not by way of 0.
void tst_Widget::comboByKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("announcements");

    QTest::newRow("first key") << "left" << 0 << 1;
    QTest::newRow("middle key") << "centre" << 1 << 1;
    // Right is the display text and right is the key; the match looks at the key and its case, so
    // this one falls back to 0.
    QTest::newRow("case differs") << "Right" << 0 << 1;
    QTest::newRow("unknown") << "up" << 0 << 1;
    QTest::newRow("last key") << "right" << 2 << 1;
}

void tst_Widget::comboByKey()
{
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(int, announcements);

    cUnknownWidget widget(1, nullptr, QStringLiteral("rect"));
    const tComboOptionTable options = {{QStringLiteral("Left"), QStringLiteral("left")},
                                       {QStringLiteral("Centre"), QStringLiteral("centre")},
                                       {QStringLiteral("Right"), QStringLiteral("right")}};
    cComboProperty combo(QStringLiteral("Alignment"), 5, options, &widget);
    QSignalSpy about(&combo, &cProperty::ValueAboutToChange);
    widget.SelectComboEntryByKey(key, options, &combo);
    QCOMPARE(combo.GetComboIndex(), index);
    QCOMPARE(about.count(), announcements);
    widget.SelectComboEntryByKey(key, options, nullptr); // ignored
}

// Unreadable text leaves the value alone and is reported, unlike ReadXml(), where a coordinate
// that is no number becomes 0. The trailing x makes the whole of 0.7x invalid, so not even 0.7 is
// taken.
void tst_Widget::loadFloatProperty()
{
    sElement element(QStringLiteral("<Widget good=\"0.75\" bad=\"0.7x\"/>"));
    const QXmlStreamAttributes attributes = element.mReader.attributes();
    QObject owner;
    cFloatProperty property(QStringLiteral("F"), 1.f, &owner, 0.f, 2.f);
    QStringList messages
        = CaptureTraceMessages([&] { cWidget::LoadFloatProperty(attributes.at(0), property); });
    QCOMPARE(property.GetFloatValue(), 0.75f);
    QVERIFY(messages.isEmpty());
    messages
        = CaptureTraceMessages([&] { cWidget::LoadFloatProperty(attributes.at(1), property); });
    QCOMPARE(property.GetFloatValue(), 0.75f);
    QCOMPARE(messages, QStringList {QStringLiteral("ERROR: Could not read float property")});
}

void tst_Widget::qmlFacing()
{
    cUnknownWidget widget(3, nullptr, QStringLiteral("rect"));
    QSignalSpy x(&widget, &cWidget::xFractionChanged);
    QSignalSpy height(&widget, &cWidget::heightFractionChanged);
    QSignalSpy z(&widget, &cWidget::zChanged);
    QSignalSpy locked(&widget, &cWidget::positionLockedChanged);
    QVERIFY(widget.setProperty("xFraction", 0.25f));
    QVERIFY(widget.setProperty("xFraction", 0.25f));
    widget.setHeightFraction(0.5f);
    widget.setZ(1.f);
    widget.GetPositionLockProperty()->SetIntValue(1);
    QCOMPARE(x.count(), 1);
    QCOMPARE(height.count(), 1);
    QCOMPARE(z.count(), 1);
    QCOMPARE(locked.count(), 1);
    QCOMPARE(widget.property("xFraction").toFloat(), 0.25f);
    QCOMPARE(widget.property("heightFraction").toFloat(), 0.5f);
    // Stored as a fraction but presented as a percentage: 0.25 is shown as 25.
    QCOMPARE(widget.GetXProperty()->stringValue(), QStringLiteral("25"));
    QVERIFY(widget.property("positionLocked").toBool());
    QCOMPARE(widget.property("widgetId").toInt(), 3);
    // Only the property writes move the fractions; the widget reads them back.
    QVERIFY(!widget.setProperty("z", 0.5f));
    QCOMPARE(widget.z(), 1.f);

    QSignalSpy selected(&widget, &cSelectable::selectedChanged);
    widget.setSelected(true);
    widget.setSelected(true);
    QCOMPARE(selected.count(), 1);
    QVERIFY(widget.property("selected").toBool());
}

QTEST_GUILESS_MAIN(tst_Widget)
#include "tst_widget.moc"
