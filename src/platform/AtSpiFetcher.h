#pragma once
#include "platform/AtSpiObject.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QHash>
#include <QSet>
#include <deque>
#include <functional>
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
    // The parts of a node a walk reads (bits of `Parts`); a walk that needs less sends fewer calls
    // per object.
    using Parts = unsigned;
    struct Part {
        static constexpr Parts role = 1u << 0, name = 1u << 1, description = 1u << 2, accessibleId = 1u << 3,
                               states = 1u << 4, extents = 1u << 5, children = 1u << 6,
                               text = 1u << 7; // asked once the role says the object carries text
    };
    static constexpr Parts everyPart = Part::role | Part::name | Part::description | Part::accessibleId | Part::states
        | Part::extents | Part::children | Part::text;

    // A call's time-out when the caller names none: what a walk allows one answer.
    static constexpr int defaultTimeoutMs = 200;

    explicit AtSpiFetcher(QDBusConnection bus, int timeoutMs = defaultTimeoutMs, int maxCallsInFlight = 100);

    // Announces objects whose nodes will be wanted soon. With `wanted`, an object's extents are
    // asked first and the rest of its parts only when `wanted` accepts them (or it has none); a
    // node refused so holds its extents alone.
    using ExtentsTest = std::function<bool(const QRect& extents)>;
    void prefetch(const AtSpiObject& object, Parts parts = everyPart, ExtentsTest wanted = {});

    // The node of an object, read now (first in line) unless its calls are already under way; none
    // when its application stopped answering. A node is handed out once: asking again reads anew.
    // Parts left out stay absent.
    std::optional<AtSpiNode> node(const AtSpiObject& object, Parts parts = everyPart);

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
        Parts parts = everyPart;
        bool sent = false;
        int outstanding = 0;
        AtSpiNode node;
        ExtentsTest wanted; // set until the extents have decided on the other parts
    };

    QDBusPendingCall send(const AtSpiObject& object, const QString& interface, const QString& method, const QVariantList& arguments);
    void sendNode(const AtSpiObject& object, Entry& entry);
    void sendParts(const AtSpiObject& object, Entry& entry, Parts parts);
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
