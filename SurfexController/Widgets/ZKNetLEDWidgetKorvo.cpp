/*
 * Supplies the Korvo family's tables, type key and path patterns to the shared LED code. Create
 * constructs the widget and then runs CreateProperties, which leaves all the wiring to
 * CreateFamilyProperties. The function table feeds both the combo and the patterns, so a new row
 * also needs a matching branch in GetParameterPathPatterns.
 */
#include "ZKNetLEDWidgetKorvo.h"

#include "WidgetTypeKeys.h"

const tComboOptionTable &cZKNetLEDWidgetKorvo::FunctionTable()
{
    static const tComboOptionTable table {
        {QStringLiteral("Mute"), QStringLiteral("mute")},
        {QStringLiteral("PAFL"), QStringLiteral("pafl")},
        {QStringLiteral("PAFL Clear"), QStringLiteral("paflclear")},
        {QStringLiteral("Scene Recall"), QStringLiteral("scenerecall")},
        {QStringLiteral("Talkback Assign"), QStringLiteral("talkbackassign")},
        {QStringLiteral("Mute Group"), QStringLiteral("mutegrp")},
        {QStringLiteral("AMM Channel Active"), QStringLiteral("ammchactive")},
        {QStringLiteral("AMM In-Out"), QStringLiteral("amminout")},
        {QStringLiteral("Tap Tempo"), QStringLiteral("taptempo")},
        {QStringLiteral("Send Assign"), QStringLiteral("sendonoff")},
        {QStringLiteral("Fader Start"), QStringLiteral("faderstart")},
        {QStringLiteral("Fader On Off"), QStringLiteral("faderonoff")},
    };
    return table;
}

cZKNetLEDWidgetKorvo::cZKNetLEDWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config)
    : cZKNetLEDIndicatorWidget(widgetId, parent, config)
{ }

cWidget *cZKNetLEDWidgetKorvo::Create(int widgetId, QObject *parent, const cConfigBase &config)
{
    // Creation takes two steps because the settings come from virtual table getters, which are
    // pure in the base and cannot be used from its constructor.
    return (new cZKNetLEDWidgetKorvo(widgetId, parent, config))->CreateProperties();
}

QString cZKNetLEDWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetLEDKorvo();
}

const tComboOptionTable &cZKNetLEDWidgetKorvo::GetFunctionTable() const
{
    return FunctionTable();
}

const tComboOptionTable &cZKNetLEDWidgetKorvo::GetChannelTypeTable() const
{
    return ControlWidgetTables::KorvoChannelTypes();
}

cWidget *cZKNetLEDWidgetKorvo::CreateProperties()
{
    CreateFamilyProperties(500);
    return this;
}

std::list<std::string> cZKNetLEDWidgetKorvo::GetParameterPathPatterns() const
{
    // Each pattern is a regular expression for the paths of one function, with \d+ standing for a
    // number. They have to keep the shape BuildParameterPath gives the path, for example
    // "faderstart/<channel>/\d+".
    std::list<std::string> patterns;
    const tComboOptionTable &channels = GetChannelTypeTable();
    for (const auto &row : GetFunctionTable()) {
        const std::string key = row.second.toStdString();
        if (key == "mute" || key == "talkbackassign" || key == "faderstart"
            || key == "faderonoff") {
            for (const auto &channel : channels)
                patterns.push_back(key + "/" + channel.second.toStdString() + "/\\d+");
        } else if (key == "pafl") {
            // PAFL carries a second number after the channel number.
            for (const auto &channel : channels)
                patterns.push_back(key + "/" + channel.second.toStdString() + "/\\d+/\\d+");
        } else if (key == "paflclear" || key == "scenerecall" || key == "mutegrp"
                   || key == "ammchactive" || key == "amminout") {
            patterns.push_back(key + "/\\d+");
        } else if (key == "taptempo") {
            // One pattern for each pair of source values, placed after the number.
            for (const auto &global : ControlWidgetTables::GlobalLocalSource()) {
                for (const auto &side : ControlWidgetTables::LeftRightSource()) {
                    patterns.push_back(key + "/\\d+/" + global.second.toStdString() + "/"
                                       + side.second.toStdString());
                }
            }
        } else if (key == "sendonoff") {
            // Every channel type can send to every other and to itself, so three channel types
            // would give nine patterns.
            for (const auto &channel : channels) {
                for (const auto &destination : channels) {
                    patterns.push_back(key + "/" + channel.second.toStdString() + "/\\d+/"
                                       + destination.second.toStdString() + "/\\d+");
                }
            }
        } else {
            // None of the twelve keys gets here; a key added without its own branch would be
            // matched as the bare key.
            patterns.push_back(key);
        }
    }
    return patterns;
}
