#pragma once

#include <QtCore/QObject>

// Connections between a property that names a configuration resource and the
// configuration that holds the resources. The configuration lives in a higher
// layer, so it is reached through its meta-object: its signals
// ResourceInserted(QString), ResourceRemoved(QString), ResourceChanged(QString)
// reach the property's slots of the same names, and the property's
// valueChanged reaches the configuration's slot ResourceIdChanged().
void ConnectPropertyToConfiguration(QObject *property, QObject *configuration);
