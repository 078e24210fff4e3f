#pragma once

#include "ConfigManagerProtocol.h"
#include "EmulatorObjects.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The whole-layout mode: every names-and-parameters path a layout's widgets ask
// is answered with an object the emulator makes and hosts for that path, with
// the value kinds and the number of entries the asking widget links.
//
// The answers come from a table of rules, one row per widget function: the
// widget type keys that ask such paths, a regular expression of the whole path,
// an example path and the answer. Most answers are a list of parameters written
// as "kind[=initial]|kind[=initial]|..." (see LayoutAnswer), each parameter one
// entry of the answer in that order; an answer that depends on the path (one
// entry per paging zone) or lists only some of its parameters (the source
// selector) is a function. The first rule whose expression matches the whole
// path answers it. To teach the emulator a new widget, add its rows to the
// table in EmulatorLayout.cpp.

// One parameter of a hosted object: its kind and its first value as text.
struct sLayoutParameter
{
    eEmulatorValueType mKind;
    QString mInitial;
    bool mEmpty = false; // no first value: an empty payload (a kind only sent to)
};

// What a path is answered with: the object's parameters and, in answer order,
// the parameter numbers (0-based) that the entries name.
struct sLayoutAnswer
{
    std::vector<sLayoutParameter> mParameters;
    std::vector<ZK_NET_DATA_SCALE> mEntries;
};

struct sLayoutRule
{
    QString mWidgets; // the type keys of the widgets that ask such paths, blank separated
    QString mFunction; // what they link there
    QString mExample; // one path of the form
    QRegularExpression mPattern; // of the whole path
    std::function<sLayoutAnswer(const QString &path, const QRegularExpressionMatch &match)> mAnswer;
};

// Parameters of the listed kinds, each one entry, in order. "{path}" in an
// initial value stands for the path asked. An unknown kind or a value the kind
// does not take is a programming error of the table: the tests parse every row.
sLayoutAnswer LayoutAnswer(const QString &spec, const QString &path = QString());
// The table.
const std::vector<sLayoutRule> &EmulatorLayoutRules();
// The rule that answers the path, or null.
const sLayoutRule *FindLayoutRule(const QString &path, QRegularExpressionMatch *match = nullptr);
// Checks a rule's answer: every kind known, every initial value taken by its
// kind, every entry a parameter; false with *error otherwise.
bool CheckLayoutAnswer(const sLayoutAnswer &answer, QString *error);

// Answers paths by the table, making one hosted object per path: named after
// the path with every '/' made ':' (a '/' in a name would send a peer's find to
// another unit) when the name fits (at most 63 bytes, not taken), else
// "layout-<n>". Dispatch thread (the registry lock held).
class cEmulatorLayout
{
public:
    explicit cEmulatorLayout(cEmulatorObjectStore *store)
        : mStore(store)
    { }

    // False when no rule answers the path (or its object could not be made).
    bool Answer(const std::string &path, SurfexController::tNameParamList *entries);

private:
    cEmulatorObjectStore *mStore;
    std::map<std::string, SurfexController::tNameParamList> mAnswered;
    int mNextNumber = 1;
};
