/*
 * Supplies the Korvo function and channel type tables to the button and adds one function of its
 * own, Action Recall. CreateProperties() makes the remaining settings and then runs the base
 * set-up steps in a fixed order. Action Recall works with a text id that is part of the parameter
 * path: a click sends it through one string driver, and a second one brings the answer back. Most
 * overrides call the base first and then add their part for that function.
 */
#include "ZKNetButtonWidgetKorvo.h"

#include "IntProperty.h"
#include "StringProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetStringDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace {

// Must stay equal to the key in the "Action Recall" row of FunctionTable(), which spells it out
// again.
const QString kActionRecall = QStringLiteral("actionrecall");

} // namespace

// Each row is the label shown and the key that the code compares. The row number is the combo
// index, so the first row, "Mute", is what a new button starts with.
const tComboOptionTable &cZKNetButtonWidgetKorvo::FunctionTable()
{
    static const tComboOptionTable table {
        {QStringLiteral("Mute"), QStringLiteral("mute")},
        {QStringLiteral("PAFL"), QStringLiteral("pafl")},
        {QStringLiteral("PAFL Clear"), QStringLiteral("paflclear")},
        {QStringLiteral("Scene Recall"), QStringLiteral("scenerecall")},
        {QStringLiteral("Talkback Assign"), QStringLiteral("talkbackassign")},
        {QStringLiteral("Mute Group"), QStringLiteral("mutegrp")},
        {QStringLiteral("Level Up"), QStringLiteral("levelup")},
        {QStringLiteral("Level Down"), QStringLiteral("leveldown")},
        {QStringLiteral("Send Level Up"), QStringLiteral("sendlevelup")},
        {QStringLiteral("Send Level Down"), QStringLiteral("sendleveldown")},
        {QStringLiteral("AMM Channel Active"), QStringLiteral("ammchactive")},
        {QStringLiteral("AMM In-Out"), QStringLiteral("amminout")},
        {QStringLiteral("Tap Tempo"), QStringLiteral("taptempo")},
        {QStringLiteral("Custom MIDI"), QStringLiteral("custmidi")},
        {QStringLiteral("Send Assign"), QStringLiteral("sendonoff")},
        {QStringLiteral("Action Recall"), QStringLiteral("actionrecall")},
        {QStringLiteral("Exit Screensaver"), QStringLiteral("exit_screensaver")},
    };
    return table;
}

cZKNetButtonWidgetKorvo::cZKNetButtonWidgetKorvo(int widgetId, QObject *parent,
                                                 const cConfigBase &config)
    : cZKNetButtonWidget(widgetId, parent, config)
{ }

cZKNetButtonWidgetKorvo::~cZKNetButtonWidgetKorvo() = default;

cWidget *cZKNetButtonWidgetKorvo::Create(int widgetId, QObject *parent, const cConfigBase &config)
{
    // The properties are made in a second step, when the object is complete, so virtual calls
    // reach the overrides of the most derived class. CreateProperties() returns the widget itself.
    return (new cZKNetButtonWidgetKorvo(widgetId, parent, config))->CreateProperties();
}

QString cZKNetButtonWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetButtonKorvo();
}

const tComboOptionTable &cZKNetButtonWidgetKorvo::GetFunctionTable() const
{
    return FunctionTable();
}

const tComboOptionTable &cZKNetButtonWidgetKorvo::GetChannelTypeTable() const
{
    return ControlWidgetTables::KorvoChannelTypes();
}

// The order matters. The keys and combos come first, because the later steps ask for the current
// function; the signals need mActionRecall to exist; and AddEditorProperties() leaves out
// properties that are still null.
cWidget *cZKNetButtonWidgetKorvo::CreateProperties()
{
    cZKNetWidget::CreateProperties();
    const tComboOptionTable &functions = GetFunctionTable();
    // Filled in table order, so position n in the key list belongs to entry n of the combo.
    mFunctionKeys.clear();
    for (const auto &row : functions)
        mFunctionKeys.append(row.second);
    mFunction = new cComboProperty(QStringLiteral("Function"), 0, functions, this);
    mPAFLNumber = new cIntProperty(QStringLiteral("PAFL Number"), 1, this, 1, 1000);
    const tComboOptionTable &channels = GetChannelTypeTable();
    mChannelType = new cComboProperty(QStringLiteral("Channel Type"), 0, channels, this);
    mDestChannelType = new cComboProperty(QStringLiteral("Dest Channel Type"), 0, channels, this);
    mSceneNumber = new cIntProperty(QStringLiteral("Scene Number"), 1, this, 1, 500);
    mActionRecall = new cStringProperty(QStringLiteral("Action Recall"), QString(), this, true);
    UpdateFunctionBehaviour();
    CreateDrivers();
    ConnectPropertySignals();
    AddEditorProperties();
    UpdatePropertyVisibility();
    return this;
}

bool cZKNetButtonWidgetKorvo::value() const
{
    return cZKNetButtonWidget::value();
}

void cZKNetButtonWidgetKorvo::UpdatePropertyVisibility()
{
    cZKNetButtonWidget::UpdatePropertyVisibility();
    // Shown for its own function only, as no other one uses the id.
    if (mActionRecall)
        mActionRecall->setVisible(GetFunctionKey() == kActionRecall);
}

void cZKNetButtonWidgetKorvo::ConnectPropertySignals()
{
    cZKNetButtonWidget::ConnectPropertySignals();
    connect(mActionRecall, &cProperty::valueChanged, this,
            &cZKNetButtonWidgetKorvo::PropertyActionRecallIDChanged);
}

// The id is part of the parameter path, so links made with the old id no longer fit. An online
// button goes online again; an offline one uses the new id when its path is next built.
void cZKNetButtonWidgetKorvo::PropertyActionRecallIDChanged()
{
    if (IsOnline())
        SetOnline();
}

void cZKNetButtonWidgetKorvo::CreateDrivers()
{
    cZKNetButtonWidget::CreateDrivers();
    // Both drivers are deleted before the key is tested, so switching to another function removes
    // them as well.
    DeleteDriver(mStringDriver);
    DeleteDriver(mAltStringDriver);
    if (GetFunctionKey() != kActionRecall)
        return;
    mStringDriver = MakeDriver<cZKNetStringDriver>("_string_driver");
    mAltStringDriver = MakeDriver<cZKNetStringDriver>("_altstring_driver");
    // Only the answering driver reports changes. The sending driver carries the id itself, which
    // is no state to display.
    connect(mAltStringDriver, &cZKNetStringDriver::ValueChanged, this,
            &cZKNetControlWidgetBase::ValueChanged);
}

void cZKNetButtonWidgetKorvo::BuildParameterPath(std::string &path)
{
    cZKNetButtonWidget::BuildParameterPath(path);
    // The base adds no segments for this key, so the path is still the bare key here. An id of
    // Intro gives actionrecall/Intro, and an empty id gives actionrecall/ with nothing after the
    // slash.
    if (path == "actionrecall" && mActionRecall) {
        path += '/';
        path += mActionRecall->stringValue().toUtf8().toStdString();
    }
}

int cZKNetButtonWidgetKorvo::GetNumberOfEntriesNeeded() const
{
    // Sent to the first entry, answered by the last: one entry serves as both.
    if (GetFunctionKey() == kActionRecall)
        return 1;
    return cZKNetButtonWidget::GetNumberOfEntriesNeeded();
}

void cZKNetButtonWidgetKorvo::CreateAssignments(bool bidirectional)
{
    cZKNetButtonWidget::CreateAssignments(bidirectional);
    if (GetFunctionKey() != kActionRecall || mLinkedNames.empty())
        return;
    // The id goes out to the first entry and the answer comes in from the last. With two entries
    // these differ; with one, both links use it.
    LinkDriverToEntry(mStringDriver, FirstLinkedEntry(), false, false);
    LinkEntryToDriver(LastLinkedEntry(), mAltStringDriver, true, false);
}

void cZKNetButtonWidgetKorvo::clicked()
{
    cZKNetButtonWidget::clicked();
    // The base click has already toggled the boolean driver and started its pulse, since this key
    // is not latching. The id follows only if the string driver exists.
    if (mClickIgnored || GetFunctionKey() != kActionRecall || !mStringDriver)
        return;
    // Sent on every click, even when it is the id sent last time.
    mStringDriver->ForceValue(mActionRecall->stringValue().toUtf8().toStdString());
}

void cZKNetButtonWidgetKorvo::ReadXml(QXmlStreamReader &reader)
{
    cZKNetButtonWidget::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == u"actionRecallID" && mActionRecall)
            mActionRecall->setStringValue(attribute.value().toString());
    }
}

void cZKNetButtonWidgetKorvo::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetButtonWidget::WriteXmlAttributes(writer);
    // An empty id is not written, and ReadXml() then leaves the setting at its empty default.
    if (mActionRecall && !mActionRecall->stringValue().isEmpty())
        writer.writeAttribute(QStringLiteral("actionRecallID"), mActionRecall->stringValue());
}

void cZKNetButtonWidgetKorvo::AddEditorProperties()
{
    cZKNetButtonWidget::AddEditorProperties();
    AddPropertyToCategory(ePropertyCategory::Function, mActionRecall);
}

// Lists regular expressions for the paths this button can build, one branch per path shape. They
// must agree with BuildParameterPath(): a path shape changed there needs the same change here.
std::list<std::string> cZKNetButtonWidgetKorvo::GetParameterPathPatterns() const
{
    std::list<std::string> patterns;
    const tComboOptionTable &channels = GetChannelTypeTable();
    for (const auto &row : GetFunctionTable()) {
        const std::string key = row.second.toStdString();
        if (key == "mute" || key == "talkbackassign" || key == "levelup" || key == "leveldown") {
            for (const auto &channel : channels)
                patterns.push_back(key + "/" + channel.second.toStdString() + "/\\d+");
        } else if (key == "pafl") {
            for (const auto &channel : channels)
                patterns.push_back(key + "/" + channel.second.toStdString() + "/\\d+/\\d+");
        } else if (key == "sendlevelup" || key == "sendleveldown" || key == "sendonoff") {
            // Every source type is paired with every destination type, so with 5 channel types
            // each of these three keys gives 25 patterns.
            for (const auto &channel : channels) {
                for (const auto &destination : channels) {
                    patterns.push_back(key + "/" + channel.second.toStdString() + "/\\d+/"
                                       + destination.second.toStdString() + "/\\d+");
                }
            }
        } else if (key == "paflclear" || key == "scenerecall" || key == "mutegrp"
                   || key == "ammchactive" || key == "amminout") {
            patterns.push_back(key + "/\\d+");
        } else if (key == "taptempo") {
            for (const auto &global : ControlWidgetTables::GlobalLocalSource()) {
                for (const auto &side : ControlWidgetTables::LeftRightSource()) {
                    patterns.push_back(key + "/\\d+/" + global.second.toStdString() + "/"
                                       + side.second.toStdString());
                }
            }
        } else if (key == "actionrecall") {
            // The id is free text, so anything is accepted after the slash, including nothing.
            patterns.push_back(key + "/.*");
        } else {
            // Custom MIDI and Exit Screensaver end here with the bare key. A new function whose
            // path has further segments needs its own branch above.
            patterns.push_back(key);
        }
    }
    return patterns;
}
