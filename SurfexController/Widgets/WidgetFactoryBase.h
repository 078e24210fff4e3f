#pragma once

#include <QtCore/QSet>

class QObject;
class QXmlStreamReader;
class cConfigBase;
class cWidget;

// Turns one "Widget" element into a widget. Containers are handed the factory
// that created them so that they create their nested widgets the same way.
//
// The factory holds the limits of one configuration read, so that every
// container, whatever its class, is held to them:
// - Widgets nest at most kMaximumNestingDepth levels: a widget of a layout is
//   at level 1, a widget inside a container of it at level 2. An element one
//   level deeper is skipped whole with one error line; reading never recurses
//   further.
// - One factory is handed at most its widget budget of "Widget" elements
//   (kDefaultWidgetBudget unless set), kept or dropped, nested ones included.
//   The element that would exceed it is refused with one error line and the
//   reader is stopped with an error, so the read fails as a damaged document
//   does; WidgetBudgetExceeded tells the caller why.
// Use one instance for the whole configuration (all its layouts).
class cWidgetFactoryBase
{
public:
    static constexpr int kMaximumNestingDepth = 32;
    static constexpr int kDefaultWidgetBudget = 50000;

    virtual ~cWidgetFactoryBase() = default;

    // Called with the reader on a "Widget" start element. Returns the new
    // widget (a Qt child of parent) with the reader on the element's end, or
    // null with the element skipped (or the reader stopped with an error, when
    // the widget budget is spent). usedIds gains the element's id.
    cWidget *CreateFromXml(QXmlStreamReader &reader, QSet<int> &usedIds, const cConfigBase &config,
                           QObject *parent) const;

    // "Widget" elements handed to the factory so far (the deeper-than-allowed
    // ones excepted).
    int GetWidgetCount() const { return mWidgetCount; }
    int GetWidgetBudget() const { return mWidgetBudget; }
    // A lower budget lets tests reach it with small documents.
    void SetWidgetBudget(int budget) { mWidgetBudget = budget; }
    bool WidgetBudgetExceeded() const { return mBudgetExceeded; }

protected:
    // Creates the widget of one element within the limits; same contract as
    // CreateFromXml. Nested widgets go through CreateFromXml again.
    virtual cWidget *CreateWidgetFromXml(QXmlStreamReader &reader, QSet<int> &usedIds,
                                         const cConfigBase &config, QObject *parent) const = 0;

private:
    // Reading state of a const factory: a reader hands the factory on by const
    // reference, and these count what it has done.
    mutable int mDepth = 0;
    mutable int mWidgetCount = 0;
    mutable bool mBudgetExceeded = false;
    int mWidgetBudget = kDefaultWidgetBudget;
};
