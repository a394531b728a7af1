/*
 * Reads accessible objects over D-Bus with many calls under way at once. prefetch only notes an
 * object in m_entries and m_queue; node() drives the work, as takeReply fills the pipeline, waits
 * for the oldest call and stores its reply until the asked object has nothing outstanding. The
 * other requests send their own calls and wait for them directly. An application that does not
 * answer goes into m_stalled, after which requests for it return nothing without a call. node()
 * hands an entry out once and erases it.
 */
#include "platform/AtSpiFetcher.h"

#include "platform/AtSpiReplies.h"
#include "platform/AtSpiRoles.h"

#include <QDBusMessage>
#include <utility>

namespace pixoranda {

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString documentInterface = QStringLiteral("org.a11y.atspi.Document");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// AT-SPI takes the coordinate type as an unsigned number, so this must stay uint: a signed value
// would change the signature of the call.
constexpr uint screenCoordinates = 0;

// Errors that mean the application did not answer at all, as opposed to refusing one request.
bool isSilence(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || name == QLatin1String("org.freedesktop.DBus.Error.TimedOut")
        || name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

}

AtSpiFetcher::AtSpiFetcher(QDBusConnection bus, int timeoutMs, int maxCallsInFlight)
    : m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs)
    , m_maxCallsInFlight(maxCallsInFlight)
{
}

void AtSpiFetcher::prefetch(const AtSpiObject& object, Parts parts, ExtentsTest wanted)
{
    // An object already noted keeps its first parts and test; a second prefetch changes nothing.
    if (m_stalled.contains(object.service) || m_entries.contains(object))
        return;
    // Kept without extents among the parts, the test would make sendNode fetch extents nobody
    // asked for.
    if (!(parts & Part::extents))
        wanted = {};
    m_entries.insert(object, Entry { parts, false, 0, {}, std::move(wanted) });
    m_queue.push_back(object);
}

std::optional<AtSpiNode> AtSpiFetcher::node(const AtSpiObject& object, Parts parts)
{
    if (m_stalled.contains(object.service))
        return std::nullopt;
    auto found = m_entries.find(object);
    if (found == m_entries.end())
        found = m_entries.insert(object, Entry { parts, false, 0, {}, {} });
    if (!found->sent) {
        // Parts can be added only before sending. An entry that was already sent gives what it was
        // prefetched with, whatever is asked here. Sending happens at once, past the queue and the
        // limit on calls.
        found->parts |= parts;
        sendNode(object, *found);
    }
    while (!m_stalled.contains(object.service)) {
        // Looked up anew in each round, because takeReply may have erased the entry through stall.
        // The reply taken may also belong to another object, whose entry is then filled on the
        // way.
        found = m_entries.find(object);
        if (found == m_entries.end() || found->outstanding == 0)
            break;
        if (!takeReply())
            break;
    }
    found = m_entries.find(object);
    if (found == m_entries.end())
        return std::nullopt;
    std::optional<AtSpiNode> node;
    if (!m_stalled.contains(object.service) && found->outstanding == 0)
        node = std::move(found->node);
    // The entry goes whether or not it gave a node, so a later request for the same object asks
    // the application afresh.
    m_entries.erase(found);
    return node;
}

std::optional<std::vector<AtSpiObject>> AtSpiFetcher::children(const AtSpiObject& object)
{
    if (m_stalled.contains(object.service))
        return std::nullopt;
    const std::optional<QDBusMessage> reply = awaitSingle(object, send(object, accessibleInterface, QStringLiteral("GetChildren"), {}));
    return reply ? AtSpiReplies::objectList(*reply) : std::nullopt;
}

std::vector<std::optional<QRect>> AtSpiFetcher::extents(const std::vector<AtSpiObject>& objects)
{
    std::vector<std::optional<QDBusPendingCall>> calls;
    for (const AtSpiObject& object : objects) {
        // A stalled application's object still takes an empty place, so that each frame has the
        // index of its object. The calls all go out before the first wait.
        if (m_stalled.contains(object.service))
            calls.emplace_back();
        else
            calls.emplace_back(send(object, componentInterface, QStringLiteral("GetExtents"), { QVariant::fromValue(screenCoordinates) }));
    }
    std::vector<std::optional<QRect>> frames;
    for (size_t i = 0; i < objects.size(); ++i) {
        const std::optional<QDBusMessage> reply = calls[i] ? awaitSingle(objects[i], *calls[i]) : std::nullopt;
        frames.push_back(reply ? AtSpiReplies::rect(*reply) : std::nullopt);
    }
    return frames;
}

std::optional<QRect> AtSpiFetcher::rangeExtents(const AtSpiObject& object, int startOffset, int endOffset)
{
    if (m_stalled.contains(object.service))
        return std::nullopt;
    const QDBusPendingCall pending = send(object, textInterface, QStringLiteral("GetRangeExtents"),
        { QVariant::fromValue(startOffset), QVariant::fromValue(endOffset), QVariant::fromValue(screenCoordinates) });
    const std::optional<QDBusMessage> reply = awaitSingle(object, pending);
    return reply ? AtSpiReplies::rect(*reply) : std::nullopt;
}

std::optional<QString> AtSpiFetcher::documentAttribute(const AtSpiObject& object, const QString& name)
{
    if (m_stalled.contains(object.service))
        return std::nullopt;
    const std::optional<QDBusMessage> reply = awaitSingle(object, send(object, documentInterface, QStringLiteral("GetAttributeValue"), { name }));
    std::optional<QString> value = reply ? AtSpiReplies::string(*reply) : std::nullopt;
    // An empty value counts as no attribute.
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<std::vector<QString>> AtSpiFetcher::actionNames(const AtSpiObject& object)
{
    if (m_stalled.contains(object.service))
        return std::nullopt;
    const std::optional<QDBusMessage> reply = awaitSingle(object, send(object, actionInterface, QStringLiteral("GetActions"), {}));
    std::optional<std::vector<QString>> names = reply ? AtSpiReplies::actionNames(*reply) : std::nullopt;
    if (!names)
        return std::nullopt;
    // GetActions gives the localised names, which some toolkits (Chromium) leave empty; GetName
    // gives the names actions are known by. All are asked at once.
    std::vector<QDBusPendingCall> calls;
    for (size_t index = 0; index < names->size(); ++index)
        calls.push_back(send(object, actionInterface, QStringLiteral("GetName"), { QVariant::fromValue(int(index)) }));
    for (size_t index = 0; index < calls.size(); ++index) {
        const std::optional<QDBusMessage> named = awaitSingle(object, calls[index]);
        const std::optional<QString> name = named ? AtSpiReplies::string(*named) : std::nullopt;
        // Where GetName fails or is empty, the name from GetActions stays. No entry is removed, so
        // a position in the list remains the index doAction takes.
        if (name && !name->isEmpty())
            (*names)[index] = *name;
    }
    return names;
}

bool AtSpiFetcher::doAction(const AtSpiObject& object, int index)
{
    if (m_stalled.contains(object.service))
        return false;
    const std::optional<QDBusMessage> reply = awaitSingle(object, send(object, actionInterface, QStringLiteral("DoAction"), { QVariant::fromValue(index) }));
    // Silence and a reply without a readable boolean both come out as false.
    return reply && AtSpiReplies::boolean(*reply).value_or(false);
}

bool AtSpiFetcher::grabFocus(const AtSpiObject& object)
{
    if (m_stalled.contains(object.service))
        return false;
    const std::optional<QDBusMessage> reply = awaitSingle(object, send(object, componentInterface, QStringLiteral("GrabFocus"), {}));
    return reply && AtSpiReplies::boolean(*reply).value_or(false);
}

QDBusPendingCall AtSpiFetcher::send(const AtSpiObject& object, const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    ++m_callsSent;
    return m_bus.asyncCall(message, m_timeoutMs);
}

void AtSpiFetcher::sendNode(const AtSpiObject& object, Entry& entry)
{
    // From here on node() and fillPipeline leave the entry alone, so its parts are not asked for
    // twice.
    entry.sent = true;
    // The other parts wait for the extents' verdict.
    sendParts(object, entry, entry.wanted ? Parts(Part::extents) : entry.parts);
}

void AtSpiFetcher::sendParts(const AtSpiObject& object, Entry& entry, Parts parts)
{
    // Text has no place in this list, as it waits for the role's reply in store(). Asking for text
    // without the role therefore gives no text.
    for (auto [part, field] : { std::pair { Part::role, Field::role }, std::pair { Part::name, Field::name },
             std::pair { Part::description, Field::description }, std::pair { Part::states, Field::states },
             std::pair { Part::extents, Field::extents }, std::pair { Part::children, Field::children } })
        if (parts & part)
            sendField(object, field, entry);
    if ((parts & Part::accessibleId) && !m_withoutAccessibleId.contains(object.service))
        sendField(object, Field::accessibleId, entry);
}

void AtSpiFetcher::sendField(const AtSpiObject& object, Field field, Entry& entry)
{
    auto property = [&](const char* name) {
        return send(object, propertiesInterface, QStringLiteral("Get"), { accessibleInterface, QString::fromLatin1(name) });
    };
    QDBusPendingCall pending = [&] {
        switch (field) {
        case Field::role: return send(object, accessibleInterface, QStringLiteral("GetRole"), {});
        case Field::name: return property("Name");
        case Field::description: return property("Description");
        case Field::accessibleId: return property("AccessibleId");
        case Field::states: return send(object, accessibleInterface, QStringLiteral("GetState"), {});
        case Field::extents: return send(object, componentInterface, QStringLiteral("GetExtents"), { QVariant::fromValue(screenCoordinates) });
        case Field::children: return send(object, accessibleInterface, QStringLiteral("GetChildren"), {});
        case Field::text: return send(object, textInterface, QStringLiteral("GetText"), { QVariant::fromValue(0), QVariant::fromValue(-1) });
        }
        Q_UNREACHABLE();
    }();
    // Counts up with each call and down in store(); node() takes zero to mean that the entry is
    // complete.
    ++entry.outstanding;
    m_inFlight.push_back({ object, field, std::move(pending) });
}

void AtSpiFetcher::fillPipeline()
{
    // The limit is tested before each object, not each call, so it can be passed: with a limit of
    // 10 and 9 calls under way, an object with six parts brings them to 15.
    while (!m_queue.empty() && int(m_inFlight.size()) < m_maxCallsInFlight) {
        const AtSpiObject object = std::move(m_queue.front());
        m_queue.pop_front();
        auto found = m_entries.find(object);
        // The queue may still name objects that node() has meanwhile sent itself or handed out;
        // those are skipped.
        if (found != m_entries.end() && !found->sent && !m_stalled.contains(object.service))
            sendNode(object, *found);
    }
}

// True means that one call was used up, even if the application stayed silent. False means that
// none is under way even after filling the pipeline, which ends the loop in node().
bool AtSpiFetcher::takeReply()
{
    fillPipeline();
    if (m_inFlight.empty())
        return false;
    Call call = std::move(m_inFlight.front());
    m_inFlight.pop_front();
    call.pending.waitForFinished();
    if (m_stalled.contains(call.object.service))
        return true;
    const QDBusMessage reply = call.pending.reply();
    if (isSilence(reply)) {
        stall(call.object.service);
        return true;
    }
    store(call, reply);
    return true;
}

void AtSpiFetcher::store(const Call& call, const QDBusMessage& reply)
{
    auto found = m_entries.find(call.object);
    if (found == m_entries.end())
        return;
    AtSpiNode& node = found->node;
    switch (call.field) {
    case Field::role:
        node.role = AtSpiReplies::unsignedNumber(reply);
        // The role decides whether text is worth a call: it must carry text, must not be a
        // password, and must not be a caption in an application known to give captions none. The
        // follow-up is counted before this reply is taken off, so outstanding goes from 1 to 2 and
        // back to 1, never through 0, and node() does not stop early.
        if ((found->parts & Part::text) && node.role && AtSpiRoles::carriesText(*node.role) && !AtSpiRoles::isPassword(*node.role)
            && !(AtSpiRoles::isCaption(*node.role) && m_withoutCaptionText.contains(call.object.service)))
            sendField(call.object, Field::text, *found);
        break;
    case Field::name: node.name = AtSpiReplies::stringProperty(reply); break;
    case Field::description: node.description = AtSpiReplies::stringProperty(reply); break;
    case Field::accessibleId:
        node.accessibleId = AtSpiReplies::stringProperty(reply);
        // Remembered for the whole application, so sendParts leaves this call out for its other
        // objects.
        if (AtSpiReplies::isUnsupported(reply))
            m_withoutAccessibleId.insert(call.object.service);
        break;
    case Field::states: node.states = AtSpiReplies::states(reply); break;
    case Field::extents:
        node.extents = AtSpiReplies::rect(reply);
        if (found->wanted) {
            // Emptied as it is taken, so the test runs once for an entry.
            const ExtentsTest wanted = std::exchange(found->wanted, {});
            // Extents that cannot be read count as wanted. When the test refuses, nothing more is
            // sent and the node ends with its extents alone. Extents are left out of the second
            // round, as they are already here.
            if (!node.extents || wanted(*node.extents))
                sendParts(call.object, *found, found->parts & ~Parts(Part::extents));
        }
        break;
    case Field::children: node.children = AtSpiReplies::objectList(reply); break;
    case Field::text:
        node.text = AtSpiReplies::string(reply);
        // Some toolkits give labels no Text interface; stop asking that application for them.
        if (AtSpiReplies::isUnsupported(reply) && node.role && AtSpiRoles::isCaption(*node.role))
            m_withoutCaptionText.insert(call.object.service);
        break;
    }
    --found->outstanding;
}

std::optional<QDBusMessage> AtSpiFetcher::awaitSingle(const AtSpiObject& object, QDBusPendingCall pending)
{
    // Waits for this call only; replies to the calls in m_inFlight stay there for takeReply.
    pending.waitForFinished();
    // An earlier call of the same batch may have stalled the application. Its later replies then
    // count as nothing, even those that did arrive.
    if (m_stalled.contains(object.service))
        return std::nullopt;
    QDBusMessage reply = pending.reply();
    if (isSilence(reply)) {
        stall(object.service);
        return std::nullopt;
    }
    return reply;
}

void AtSpiFetcher::stall(const QString& service)
{
    // Forgets all that was noted for the application, so its other pipelined calls are not waited
    // for one by one. Entries already partly filled are lost too. The argument must not refer to a
    // string inside these containers, since the erasing would destroy it while it is still being
    // compared.
    m_stalled.insert(service);
    std::erase_if(m_inFlight, [&](const Call& call) { return call.object.service == service; });
    std::erase_if(m_queue, [&](const AtSpiObject& object) { return object.service == service; });
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = it.key().service == service ? m_entries.erase(it) : std::next(it);
}

}
