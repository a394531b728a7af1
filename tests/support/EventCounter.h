#pragma once
#include <QEvent>
#include <QObject>

namespace pixoranda::test {

// Counts the events of one type that reach the objects it is the event filter of.
class EventCounter final : public QObject {
public:
    explicit EventCounter(QEvent::Type type)
        : m_type(type)
    {
    }
    EventCounter(QObject& watched, QEvent::Type type)
        : EventCounter(type)
    {
        watched.installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

}
