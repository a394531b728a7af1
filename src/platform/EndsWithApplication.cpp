#include "platform/EndsWithApplication.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <utility>

namespace pixoranda {

namespace {

QList<QPointer<QObject>>& ending()
{
    static QList<QPointer<QObject>> objects;
    return objects;
}

// Called first thing as the application object is destroyed, while its event loop is whole.
void endThem()
{
    const QList<QPointer<QObject>> objects = std::exchange(ending(), {});
    for (const QPointer<QObject>& object : objects)
        delete object.data();
}

}

void endWithApplication(QObject* object)
{
    // A post routine is called once and then forgotten: one is added with the first object of each
    // application object.
    if (ending().isEmpty())
        qAddPostRoutine(endThem);
    ending().append(object);
}

}
