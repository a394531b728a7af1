/*
 * Gives a tree walker its elements as plain numbers and answers its questions about them with
 * calls on the accessibility bus. A number is an index into m_objects: intern hands it out, and
 * each read turns it back into the bus object and asks m_fetcher. Numbers come from application,
 * windows or the children of a node that was read, so a walk begins at application. A prefetch
 * asks for the same parts as the read it prepares, and attributesOf turns the fetched node into
 * the walker's attributes. Without a bus there is no fetcher, and the reads return nothing.
 */
#include "capture/AtSpiTreeSource.h"

#include "platform/AtSpiBus.h"
#include "platform/AtSpiRoles.h"
#include "platform/Permissions.h"

#include <cmath>

namespace pixoranda {

namespace {

// An empty string counts as no answer, so a nameless object and one that names itself "" read
// alike.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// AT-SPI counts text offsets in characters (code points), the sensitive scan in UTF-16 units.
int characterOffset(const QString& text, qsizetype utf16Offset)
{
    int characters = 0;
    // An offset past the end is cut to the length of the text.
    const qsizetype end = std::min(utf16Offset, text.size());
    for (qsizetype i = 0; i < end; ++i) {
        // A surrogate pair is one character: in an emoji followed by "a", offset 3 gives 2. An
        // offset inside the pair, 1 here, counts the pair whole and gives 1. A lone surrogate
        // counts as a character by itself.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++characters;
    }
    return characters;
}

// The smaller sets leave the states out: applications answer them slowest (Chromium takes longer
// for them than for the rest of a node together), and without them hidden elements, such as the
// entries of a closed menu, are walked like visible ones.
AtSpiFetcher::Parts partsOf(AXAttributeSet set)
{
    using Part = AtSpiFetcher::Part;
    switch (set) {
    case AXAttributeSet::all: return AtSpiFetcher::everyPart;
    case AXAttributeSet::structure: return Part::role | Part::children;
    case AXAttributeSet::labels: return Part::role | Part::children | Part::name | Part::description | Part::text;
    }
    // Reached only by a value that is none of the cases above; it reads everything rather than too
    // little.
    return AtSpiFetcher::everyPart;
}

Rect fromQt(const QRect& rect)
{
    return { double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height()) };
}

}

AtSpiTreeSource::AtSpiTreeSource()
    : AtSpiTreeSource(AtSpiBus::connection())
{
}

AtSpiTreeSource::AtSpiTreeSource(std::optional<QDBusConnection> bus)
    : m_bus(std::move(bus))
{
    // m_bus is set only here, so a fetcher exists exactly when a bus does, and the reads below
    // need to test only m_fetcher.
    if (m_bus)
        m_fetcher.emplace(*m_bus, m_timeoutMs);
}

bool AtSpiTreeSource::isTrusted()
{
    // The same test as the capture's note that asks for accessibility: with toolkit accessibility
    // off, a walk would find some applications' trees while the note says there are none.
    return m_bus && m_bus->isConnected() && isAccessibilityTrusted();
}

void AtSpiTreeSource::setMessagingTimeout(double seconds)
{
    // Whole milliseconds, at least 1: 0.25 seconds gives 250, while 0.0002 would round to 0 and is
    // raised to 1.
    m_timeoutMs = std::max(1, int(std::lround(seconds * 1000)));
    if (m_bus)
        m_fetcher.emplace(*m_bus, m_timeoutMs);
}

std::optional<AXElement> AtSpiTreeSource::application(std::int32_t pid)
{
    if (!m_bus)
        return std::nullopt;
    // Asked for once and kept as long as this source lives; an application that joins the bus
    // later is not found through it.
    if (!m_applications)
        m_applications = AtSpiBus::applications(*m_bus, m_timeoutMs);
    for (const AtSpiApplication& application : *m_applications)
        if (application.pid == pid)
            return intern(application.root);
    return std::nullopt;
}

void AtSpiTreeSource::setManualAccessibility(AXElement)
{
}

std::optional<AXElement> AtSpiTreeSource::menuBar(AXElement)
{
    // Menu bars live inside the windows here and are walked with them.
    return std::nullopt;
}

std::optional<std::vector<AXElement>> AtSpiTreeSource::windows(AXElement application)
{
    if (!m_fetcher)
        return std::nullopt;
    const std::optional<std::vector<AtSpiObject>> children = m_fetcher->children(object(application));
    // A failed call gives nothing, which the caller can tell from the empty list of an application
    // without windows.
    if (!children)
        return std::nullopt;
    std::vector<AXElement> windows;
    for (const AtSpiObject& child : *children) {
        const AXElement window = intern(child);
        // attributesOf looks in this set to give the role "AXWindow", so windows has to run before
        // a top-level object is read.
        m_windows.insert(window);
        windows.push_back(window);
    }
    return windows;
}

std::optional<Rect> AtSpiTreeSource::frame(AXElement element)
{
    if (!m_fetcher)
        return std::nullopt;
    const std::optional<QRect> extents = m_fetcher->extents({ object(element) }).front();
    if (!extents)
        return std::nullopt;
    return fromQt(*extents);
}

std::optional<AXAttributes> AtSpiTreeSource::readAttributes(AXElement element)
{
    return readSelected(element, AXAttributeSet::all);
}

std::optional<AXAttributes> AtSpiTreeSource::readSelected(AXElement element, AXAttributeSet set)
{
    if (!m_fetcher)
        return std::nullopt;
    // Counts the reads asked for, including those the object does not answer.
    ++m_elementsRead;
    const std::optional<AtSpiNode> node = m_fetcher->node(object(element), partsOf(set));
    if (!node)
        return std::nullopt;
    return attributesOf(element, *node);
}

AXAttributes AtSpiTreeSource::attributesOf(AXElement element, const AtSpiNode& node)
{
    AXAttributes attributes;
    // Without states the role is mapped as if none were set, but enabled stays unset and the
    // object is not taken for hidden: unknown is not the same as off.
    const std::uint64_t states = node.states.value_or(0);
    if (node.role) {
        AtSpiRoles::AXRole mapped = AtSpiRoles::axRole(*node.role, states);
        // A role that already maps to "AXWindow" keeps its subrole. Another one is replaced whole,
        // so that no subrole of the old role is left on the window.
        if (m_windows.contains(element) && mapped.role != "AXWindow")
            mapped = { "AXWindow", {} };
        attributes.role = QString::fromLatin1(mapped.role.data(), qsizetype(mapped.role.size()));
        if (!mapped.subrole.empty())
            attributes.subrole = QString::fromLatin1(mapped.subrole.data(), qsizetype(mapped.subrole.size()));
    }
    attributes.title = nonEmpty(node.name);
    attributes.description = nonEmpty(node.description);
    attributes.identifier = nonEmpty(node.accessibleId);
    // The text of a password field is never passed on as a value. Without a role there is no
    // telling, so the text is left out then too; this is why partsOf asks for the role in each
    // set.
    if (node.role && !AtSpiRoles::isPassword(*node.role)) {
        attributes.value = nonEmpty(node.text);
        // A label's text is its name: keep it once, as the value, as the text of a static text.
        if (AtSpiRoles::isCaption(*node.role) && attributes.value && attributes.value == attributes.title)
            attributes.title.reset();
    }
    if (node.states)
        attributes.enabled = AtSpiRoles::hasState(states, AtSpiRoles::enabled) || AtSpiRoles::hasState(states, AtSpiRoles::sensitive);
    const bool hidden = node.states && !AtSpiRoles::hasState(states, AtSpiRoles::visible);
    // Leaving here keeps frame and children unset, so a walk does not go below a hidden object.
    // The role, title and value filled in above are still returned.
    if (hidden)
        return attributes;
    if (node.extents)
        attributes.frame = fromQt(*node.extents);
    // An object without children gets an empty list; the field stays unset only when the node came
    // without that part.
    if (node.children) {
        std::vector<AXElement> children;
        children.reserve(node.children->size());
        for (const AtSpiObject& child : *node.children)
            children.push_back(intern(child));
        attributes.children = std::move(children);
    }
    return attributes;
}

void AtSpiTreeSource::prefetch(std::span<const AXElement> elements)
{
    prefetchSelected(elements, AXAttributeSet::all);
}

void AtSpiTreeSource::prefetchFramed(std::span<const AXElement> elements, FrameTest worthReading)
{
    if (!m_fetcher)
        return;
    // The fetcher tests integer rectangles and the walker's test takes Rect, so the lambda
    // converts between them. It owns the test, and one lambda serves all the elements.
    const auto wanted = [worthReading = std::move(worthReading)](const QRect& extents) { return worthReading(fromQt(extents)); };
    for (AXElement element : elements)
        m_fetcher->prefetch(object(element), AtSpiFetcher::everyPart, wanted);
}

void AtSpiTreeSource::prefetchSelected(std::span<const AXElement> elements, AXAttributeSet set)
{
    if (!m_fetcher)
        return;
    for (AXElement element : elements)
        m_fetcher->prefetch(object(element), partsOf(set));
}

std::optional<Rect> AtSpiTreeSource::boundsForRange(AXElement element, const QString& text, TextRange range)
{
    if (!m_fetcher)
        return std::nullopt;
    // Both offsets are counted from the start, so the text has to be the one the range was
    // measured in. With an emoji in front, a range from 2 to 5 is asked for as 1 to 4.
    const int start = characterOffset(text, range.location);
    const int end = characterOffset(text, range.end());
    const std::optional<QRect> bounds = m_fetcher->rangeExtents(object(element), start, end);
    if (!bounds)
        return std::nullopt;
    return fromQt(*bounds);
}

std::optional<QString> AtSpiTreeSource::url(AXElement element)
{
    if (!m_fetcher)
        return std::nullopt;
    return m_fetcher->documentAttribute(object(element), QStringLiteral("URI"));
}

bool AtSpiTreeSource::press(AXElement element)
{
    if (!m_fetcher)
        return false;
    const std::optional<std::vector<QString>> actions = m_fetcher->actionNames(object(element));
    if (!actions)
        return false;
    // The order of these names decides, not the order of the actions: an element that offers
    // "open" and then "press" gets action 1. The match is exact, case included, and the first hit
    // ends the search even if the action then fails.
    for (const char* name : { "press", "click", "open", "select" })
        for (size_t index = 0; index < actions->size(); ++index)
            if ((*actions)[index] == QLatin1String(name))
                return m_fetcher->doAction(object(element), int(index));
    return false;
}

bool AtSpiTreeSource::focus(AXElement element)
{
    return m_fetcher && m_fetcher->grabFocus(object(element));
}

void AtSpiTreeSource::beginWalk()
{
    // A new fetcher for each walk, so nothing the last one held is taken for current. The numbers,
    // the windows and the application list stay, and elements handed out earlier remain valid.
    if (m_bus)
        m_fetcher.emplace(*m_bus, m_timeoutMs);
}

AXElement AtSpiTreeSource::intern(const AtSpiObject& object)
{
    // An object met again, through another parent or in a later walk, gets the number it had.
    if (auto found = m_elements.constFind(object); found != m_elements.cend())
        return *found;
    // Taken before the push, so it is the index the object is about to get; the first is 0, which
    // is a valid element. Entries are never removed, but the push may move the vector, so a
    // reference from object() must not be held across it.
    const AXElement element = m_objects.size();
    m_objects.push_back(object);
    m_elements.insert(object, element);
    return element;
}

AXSnapshotter::Result snapshotAccessibility(std::int32_t ownPID, std::span<const AXWindowTarget> targets,
                                            std::optional<std::int32_t> frontmostPID, const Rect& captureRect,
                                            AXSnapshotter::Clock clock)
{
    // Declared before the snapshotter that works on it, so it is destroyed after it.
    AtSpiTreeSource source;
    AXSnapshotter snapshotter(ownPID, source, std::move(clock));
    return snapshotter.snapshot(targets, frontmostPID, captureRect);
}

}
