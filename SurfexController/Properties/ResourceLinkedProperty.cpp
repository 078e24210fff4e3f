/*
 * Links a property and its configuration at run time by method signature, so neither class has to
 * be known here. Resource notices run from the configuration to the property, and value changes
 * run back.
 */
#include "ResourceLinkedProperty.h"

#include <QtCore/QMetaMethod>

namespace {

// Connects by signature when both ends have the method, so that a
// configuration object without one of them is simply not connected there.
void ConnectIfPresent(QObject *sender, const char *signal, QObject *receiver, const char *method)
{
    const QMetaObject *senderMeta = sender->metaObject();
    // The property classes call this from their constructor bodies, where metaObject() already
    // describes the class being built, so its own slots are found.
    const QMetaObject *receiverMeta = receiver->metaObject();
    // The lookup wants normalised signatures and gives -1 for an unknown one: a slot taking const
    // QString & is found as "(QString)".
    const int signalIndex = senderMeta->indexOfSignal(signal);
    const int methodIndex = receiverMeta->indexOfMethod(method);
    if (signalIndex < 0 || methodIndex < 0)
        return;
    QObject::connect(sender, senderMeta->method(signalIndex), receiver,
                     receiverMeta->method(methodIndex));
}

} // namespace

void ConnectPropertyToConfiguration(QObject *property, QObject *configuration)
{
    if (!property || !configuration)
        return;
    ConnectIfPresent(configuration, "ResourceInserted(QString)", property,
                     "ResourceInserted(QString)");
    ConnectIfPresent(configuration, "ResourceRemoved(QString)", property,
                     "ResourceRemoved(QString)");
    ConnectIfPresent(configuration, "ResourceChanged(QString)", property,
                     "ResourceChanged(QString)");
    ConnectIfPresent(property, "valueChanged()", configuration, "ResourceIdChanged()");
}
