#pragma once
#include "platform/AtSpiObject.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QHash>
#include <QSet>
#include <deque>
#include <optional>
#include <vector>

namespace pixoranda {

// Reads accessible objects over the accessibility bus for one walk, with the calls pipelined: all
// of an object's calls go out together without waiting for each other, objects announced with
// `prefetch` follow in the order announced while fewer than `maxCallsInFlight` calls are
// outstanding, and replies are taken in the order sent. A walk that waits for one round trip per
// call spends most of its time idle; this keeps the application busy answering instead.
//
// Properties are read one at a time: Properties.GetAll on the Accessible interface crashes Qt 6.4
// applications. Each call gives up after `timeoutMs`; an application that lets one call time out
// (or leaves the bus) is asked nothing more by this fetcher, so a hung application costs a walk one
// time-out. A password field's text is never asked for.
//
// One thread uses a fetcher; the connection may be shared.
class AtSpiFetcher final {
public:
    explicit AtSpiFetcher(QDBusConnection bus, int timeoutMs = 200, int maxCallsInFlight = 100);

    // Announces objects whose nodes will be wanted soon.
    void prefetch(const AtSpiObject& object);

    // The node of an object, read now (first in line) unless its calls are already under way; none
    // when its application stopped answering. A node is handed out once: asking again reads anew.
    std::optional<AtSpiNode> node(const AtSpiObject& object);

    // Single reads, outside the pipeline's queue but behind the calls already sent.
    std::optional<std::vector<AtSpiObject>> children(const AtSpiObject& object);
    std::vector<std::optional<QRect>> extents(const std::vector<AtSpiObject>& objects);
    // Bounds of the characters [startOffset, endOffset) of an object's text, in screen coordinates.
    std::optional<QRect> rangeExtents(const AtSpiObject& object, int startOffset, int endOffset);
    // A document's attribute ("URI" is the address a web document shows); none when it has none.
    std::optional<QString> documentAttribute(const AtSpiObject& object, const QString& name);
    // The names of the object's actions in their order ("press", "click", …); none when it has none.
    std::optional<std::vector<QString>> actionNames(const AtSpiObject& object);
    // Performs the action at that index of `actionNames`; true when the application says it did.
    bool doAction(const AtSpiObject& object, int index);
    // Gives the object the keyboard focus; true when the application says it took it.
    bool grabFocus(const AtSpiObject& object);

    bool isStalled(const QString& service) const { return m_stalled.contains(service); }
    int callsSent() const { return m_callsSent; }

private:
    enum class Field { role, name, description, accessibleId, states, extents, children, text };
    struct Call {
        AtSpiObject object;
        Field field;
        QDBusPendingCall pending;
    };
    struct Entry {
        bool sent = false;
        int outstanding = 0;
        AtSpiNode node;
    };

    QDBusPendingCall send(const AtSpiObject& object, const QString& interface, const QString& method, const QVariantList& arguments);
    void sendNode(const AtSpiObject& object, Entry& entry);
    void sendField(const AtSpiObject& object, Field field, Entry& entry);
    void fillPipeline();
    bool takeReply();
    void store(const Call& call, const QDBusMessage& reply);
    std::optional<QDBusMessage> awaitSingle(const AtSpiObject& object, QDBusPendingCall pending);
    void stall(const QString& service);

    QDBusConnection m_bus;
    int m_timeoutMs;
    int m_maxCallsInFlight;
    int m_callsSent = 0;
    QHash<AtSpiObject, Entry> m_entries;
    std::deque<AtSpiObject> m_queue;
    std::deque<Call> m_inFlight;
    QSet<QString> m_stalled;
    QSet<QString> m_withoutAccessibleId;
    QSet<QString> m_withoutCaptionText;
};

}
