/*
 * Defines the non-template base's constructor and destructor once, outside the header.
 */
#include "QQmlObjectListModel.h"

QQmlObjectListModelBase::QQmlObjectListModelBase(QObject *parent)
    : QAbstractListModel(parent)
{ }

QQmlObjectListModelBase::~QQmlObjectListModelBase() = default;
