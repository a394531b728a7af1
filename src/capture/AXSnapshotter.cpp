/*
 * Walks the accessibility trees of the frontmost application's menu bar and of the target windows,
 * and returns their visible elements and the regions holding sensitive text, both normalized to
 * the capture rect. snapshot picks the roots, with findWindow matching each target to an
 * accessibility window and a scale; traverse then reads, clips, scans and records node by node.
 * One Traversal carries results, seen elements and limits through all walks, so the node and time
 * budgets cover the whole snapshot, not each window. Texts are masked before they are stored.
 */
#include "capture/AXSnapshotter.h"

#include "model/CaptureRects.h"

#include <QTextBoundaryFinder>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace pixoranda {

namespace {

using namespace Qt::StringLiterals;

constexpr qsizetype maxStoredCharacters = 120;
// Counted in UTF-16 units. Of a longer text only the start is searched for masking, and it adds no
// sensitive regions.
constexpr qsizetype maxScannedLength = 20000;
// A window that gave this many elements or fewer right after the switch is walked again; 15 count
// as a built tree.
constexpr int retryElementCount = 14;
constexpr double retryPause = 0.4;
// The differences in x, y, width and height are summed and must stay below this: a window off by
// 10 in all four scores 40 and no longer matches.
constexpr double windowMatchScore = 40;
constexpr double minimumVisibleSide = 2;
constexpr double smallElementShare = 0.15;
constexpr double regionTolerance = 0.002;

const QString secureTextField = u"AXSecureTextField"_s;
const QString unknownRole = u"AXUnknown"_s;
const QString mask = u"••••"_s;

// The visible rect of these becomes the clip of their children.
const std::array clippingRoles { u"AXWindow"_s, u"AXScrollArea"_s, u"AXWebArea"_s, u"AXList"_s, u"AXTable"_s,
    u"AXOutline"_s, u"AXBrowser"_s, u"AXSheet"_s };
// Walked with their children but never recorded.
const std::array unstoredRoles { u"AXScrollBar"_s, u"AXValueIndicator"_s, u"AXSplitter"_s, u"AXGrowArea"_s };
// Their texts are not scanned for sensitive text.
const std::array containerRoles { u"AXWindow"_s, u"AXApplication"_s, u"AXWebArea"_s, u"AXScrollArea"_s,
    u"AXSplitGroup"_s, u"AXList"_s, u"AXTable"_s, u"AXOutline"_s };

template <size_t N>
bool isIn(const std::array<QString, N>& roles, const QString& role)
{
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// Processes switched to manual accessibility, once each for the life of the application.
std::mutex manualAccessibilityLock;
std::unordered_set<std::int32_t>& manualAccessibilityPIDs()
{
    static std::unordered_set<std::int32_t> pids;
    return pids;
}

// Sides below 2 points count as invisible, so slivers left over by clipping are dropped.
bool isUsable(const Rect& rect)
{
    return !rect.isNull() && rect.width() >= minimumVisibleSide && rect.height() >= minimumVisibleSide;
}

// The origin is multiplied as well as the size, since the toolkit's logical pixels also stretch
// the distance from the global origin.
Rect scaled(const Rect& rect, double scale)
{
    if (scale == 1)
        return rect;
    return { rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale };
}

// The frame a walk goes by, in global points: none for a frame without area or with an infinite
// origin, whose element is then walked through without being recorded.
std::optional<Rect> walkedFrame(const Rect& frame, double scale)
{
    // A NaN width or height fails these comparisons too, so it counts as no area.
    if (frame.size.width > 0 && frame.size.height > 0 && std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y))
        return scaled(frame, scale);
    return std::nullopt;
}

std::vector<SensitiveMatch> matchesOf(const std::optional<QString>& text)
{
    if (!text)
        return {};
    // Only the end is cut off, so the ranges found still fit the full text.
    return SensitiveInfo::sensitiveMatches(text->size() > maxScannedLength ? text->left(maxScannedLength) : *text);
}

// Masking comes before trimming and shortening: the match ranges count from the start of the raw
// text, and removing leading spaces first would shift them.
std::optional<QString> storedText(const std::optional<QString>& raw, std::span<const SensitiveMatch> matches)
{
    if (!raw)
        return std::nullopt;
    return AXSnapshotter::cleanedAttributeText(matches.empty() ? *raw : AXSnapshotter::maskedText(*raw, matches));
}

}

// One batched read, cleaned for storage and kept raw for the sensitive scan.
struct AXSnapshotter::Attributes {
    std::optional<QString> role, subrole, title, description, value, rawTitle, rawDescription, rawValue, identifier;
    bool enabled = true;
    // Already scaled to global points; none when the frame could not be read or has no usable
    // area.
    std::optional<Rect> frame;
    std::optional<std::vector<AXElement>> children;
    // These ranges index the raw texts, not the cleaned ones.
    std::vector<SensitiveMatch> titleMatches, descriptionMatches, valueMatches;
};

// The identity of a recorded element: its role and its visible rect in whole points.
struct AXSnapshotter::StoredKey {
    QString role;
    std::array<long long, 4> rect;
    friend bool operator==(const StoredKey&, const StoredKey&) = default;
};

struct AXSnapshotter::StoredKeyHash {
    size_t operator()(const StoredKey& key) const noexcept
    {
        return qHashMulti(0, key.role, key.rect[0], key.rect[1], key.rect[2], key.rect[3]);
    }
};

// The state of one snapshot, shared by the menu bar and all target windows. An element's id is its
// index in `elements`, so entries may only be removed from the end.
struct AXSnapshotter::Traversal {
    Limits limits;
    Rect captureRect;
    double deadline = 0;
    std::vector<UIElementSnapshot> elements;
    // Not wound back before a second look, so both walks of a window count towards maxNodes.
    int visitedNodes = 0;
    std::vector<SensitiveRegion> sensitive;
    // Keeps an element that is reached twice, or a tree that loops back on itself, from being
    // walked again.
    std::unordered_set<AXElement> visited;
    std::unordered_set<StoredKey, StoredKeyHash> storedKeys;
};

AXSnapshotter::Clock AXSnapshotter::Clock::system()
{
    // The steady clock does not jump when the system time is set, which would stretch or cut the
    // time budget.
    return {
        [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
        [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
    };
}

AXSnapshotter::AXSnapshotter(std::int32_t ownPID, AXTreeSource& source, Clock clock)
    : ownPID(ownPID)
    , m_source(source)
    , m_clock(std::move(clock))
{
}

// Walks the menu bar first and then the targets in the order given, so when a budget runs out it
// is the later targets that are missing. Windows of our own process are skipped, and so are
// targets whose application or window is not found.
AXSnapshotter::Result AXSnapshotter::snapshot(std::span<const AXWindowTarget> targets, std::optional<std::int32_t> frontmostPID,
                                              const Rect& captureRect)
{
    if (!m_source.isTrusted())
        return {};
    m_source.setMessagingTimeout(limits.messagingTimeout);
    // The deadline is fixed once here; the pause before a second look is taken out of the same
    // budget.
    Traversal traversal { limits, captureRect, m_clock.uptime() + limits.timeBudget, {}, 0, {}, {}, {} };

    if (frontmostPID && *frontmostPID != ownPID) {
        if (const std::optional<AXElement> application = m_source.application(*frontmostPID))
            if (const std::optional<AXElement> menuBar = m_source.menuBar(*application))
                traverse(traversal, *menuBar, 0, 1);
    }

    for (size_t index = 0; index < targets.size(); ++index) {
        const AXWindowTarget& target = targets[index];
        if (target.pid == ownPID)
            continue;
        const std::optional<AXElement> application = m_source.application(target.pid);
        if (!application)
            continue;
        bool switchedNow = false;
        {
            std::lock_guard lock(manualAccessibilityLock);
            // The insert tests and marks in one step, so of two snapshots running at once only one
            // makes the switch. The lock is let go before the source is called.
            switchedNow = manualAccessibilityPIDs().insert(target.pid).second;
        }
        if (switchedNow)
            m_source.setManualAccessibility(*application);

        std::optional<FoundWindow> window = findWindow(*application, target.bounds);
        if (!window)
            continue;
        // Marks where this window's results begin, so that a second look drops only these and
        // keeps those of earlier roots.
        const size_t elementCount = traversal.elements.size();
        const size_t regionCount = traversal.sensitive.size();
        traverse(traversal, window->element, target.layer, window->scale);

        // An application switched just now may still be building its tree: look once more.
        if (switchedNow && traversal.elements.size() - elementCount <= size_t(retryElementCount)) {
            m_clock.sleep(retryPause);
            traversal.elements.resize(elementCount);
            traversal.sensitive.resize(regionCount);
            // Without clearing this, the second walk would end at its root, which already counts
            // as visited; the stored keys would likewise keep out every element recorded before.
            traversal.visited.clear();
            traversal.storedKeys.clear();
            // The application may have replaced its window meanwhile; if none matches now, the
            // first find is walked again.
            if (std::optional<FoundWindow> again = findWindow(*application, target.bounds))
                window = again;
            traverse(traversal, window->element, target.layer, window->scale);
        }

        if (traversal.visitedNodes >= limits.maxNodes || index + 1 == targets.size() || pastDeadline(traversal))
            break;
    }
    return { std::move(traversal.elements), std::move(traversal.sensitive) };
}

std::optional<Rect> AXSnapshotter::axFrame(AXTreeSource& source, AXElement element)
{
    return source.frame(element);
}

// Finds the accessibility window for a target's bounds in two passes: first the closest frame at
// scale 1, then, if none is close enough, the frame that overlaps most after scaling. None when
// the application lists no windows or neither pass finds a match.
std::optional<AXSnapshotter::FoundWindow> AXSnapshotter::findWindow(AXElement application, const Rect& bounds)
{
    const std::optional<std::vector<AXElement>> windows = m_source.windows(application);
    if (!windows || windows->empty())
        return std::nullopt;
    std::vector<std::pair<AXElement, Rect>> framed;
    for (AXElement window : *windows)
        if (const std::optional<Rect> frame = m_source.frame(window))
            framed.emplace_back(window, *frame);

    std::optional<AXElement> best;
    double bestScore = 0;
    for (const auto& [window, frame] : framed) {
        const double score = std::fabs(frame.origin.x - bounds.origin.x) + std::fabs(frame.origin.y - bounds.origin.y)
            + std::fabs(frame.size.width - bounds.size.width) + std::fabs(frame.size.height - bounds.size.height);
        // Skips frames with infinite or NaN numbers. The first finite score is taken whatever its
        // size, and a tie keeps the earlier window.
        if (!std::isfinite(score) || (best && score >= bestScore))
            continue;
        best = window;
        bestScore = score;
    }
    if (best && bestScore < windowMatchScore)
        return FoundWindow { *best, 1 };

    // Toolkits differ in what their window's frame covers (with or without the window manager's
    // border and title bar) and report it in their own logical pixels: take the window that
    // overlaps the target most once scaled by the ratio of the two widths.
    std::optional<FoundWindow> overlapping;
    // The starting value is also the threshold: an overlap must exceed 0.6 to count at all.
    double bestOverlap = 0.6;
    for (const auto& [window, frame] : framed) {
        if (!(frame.width() > 0) || !(frame.height() > 0))
            continue;
        double scale = bounds.width() / frame.width();
        // Borders make the ratio slightly off, so one near a quarter step snaps to it: 1250 / 1010
        // is 1.238 and becomes 1.25, while 1.6 is 0.1 away from 1.5 and stays. A ratio that rounds
        // to 0 is left alone.
        const double quarter = std::round(scale * 4) / 4;
        if (std::fabs(scale - quarter) < 0.05 && quarter > 0)
            scale = quarter;
        const Rect mapped = scaled(frame, scale).standardized();
        const Rect common = mapped.intersected(bounds);
        if (common.isNull())
            continue;
        const double shared = common.width() * common.height();
        // Shared area over the area of both together: two 100 by 100 rects shifted by 20 share
        // 8000 of 12000, about 0.67, and pass.
        const double overlap = shared / (mapped.width() * mapped.height() + bounds.width() * bounds.height() - shared);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            overlapping = FoundWindow { window, scale };
        }
    }
    return overlapping;
}

bool AXSnapshotter::pastDeadline(const Traversal& traversal) const
{
    return m_clock.uptime() > traversal.deadline;
}

// Walks depth first with its own stack instead of recursion. Each entry carries the clip its
// ancestors leave visible and the id of the nearest recorded ancestor. When a budget runs out the
// walk just returns, and what was recorded so far stays.
void AXSnapshotter::traverse(Traversal& traversal, AXElement root, int layer, double scale)
{
    struct Entry {
        AXElement element;
        int depth;
        std::optional<int> parent;
        Rect clip;
    };
    std::vector<Entry> stack { { root, 0, std::nullopt, traversal.captureRect } };
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        if (traversal.visitedNodes >= traversal.limits.maxNodes || pastDeadline(traversal))
            return;
        if (!traversal.visited.insert(entry.element).second)
            continue;
        ++traversal.visitedNodes;

        const Attributes attributes = readAttributes(entry.element, scale);
        const QString role = attributes.role.value_or(unknownRole);
        std::optional<int> childParent = entry.parent;
        Rect childClip = entry.clip;

        if (attributes.frame) {
            const Rect visible = attributes.frame->intersected(entry.clip);
            // Leaves before the children are pushed, so the whole subtree goes. An element without
            // a frame skips this block and hands its parent's clip and id on to its children.
            if (!isUsable(visible))
                continue;
            // Other roles leave the clip as it was, since their children may reach beyond their
            // frame.
            if (isIn(clippingRoles, role))
                childClip = visible;
            // Comes before the storing test, so elements that are not recorded, by role or as
            // duplicates, are scanned all the same.
            scanSensitiveText(traversal, entry.element, attributes, role, visible, scale);
            // Whole points by dropping the fraction, as the role-and-rect key has always been written.
            StoredKey key { role, { (long long)std::trunc(visible.minX()), (long long)std::trunc(visible.minY()),
                                      (long long)std::trunc(visible.width()), (long long)std::trunc(visible.height()) } };
            // When the role is unstored or the key is already known, childParent stays the entry's
            // parent and the children attach there.
            if (!isIn(unstoredRoles, role) && traversal.storedKeys.insert(std::move(key)).second) {
                const int id = int(traversal.elements.size());
                traversal.elements.push_back({ id, entry.parent, role, attributes.subrole, attributes.title, attributes.description,
                    attributes.value, attributes.identifier, attributes.enabled, normalizedRect(visible, traversal.captureRect),
                    layer, entry.depth });
                childParent = id;
            }
        }

        // An element at maxDepth is itself recorded; only its children are left out.
        if (entry.depth >= traversal.limits.maxDepth || !attributes.children)
            continue;
        const std::vector<AXElement>& children = *attributes.children;
        // A negative limit becomes 0 before the cast, which would otherwise turn it into a huge
        // count.
        const size_t count = std::min(children.size(), size_t(std::max(0, traversal.limits.maxChildrenPerNode)));
        // An element whose frame lies outside the clip is dropped with all it holds: of those
        // only the frame is needed (the rows of a long list scrolled out of view).
        m_source.prefetchFramed(std::span(children).first(count), [childClip, scale](const Rect& frame) {
            // A frame that walkedFrame rejects must be kept, because such an element is walked
            // through for its children.
            const std::optional<Rect> walked = walkedFrame(frame, scale);
            return !walked || isUsable(walked->intersected(childClip));
        });
        // Pushed last to first, so the first child is popped first and elements are recorded in
        // tree order. With a count of 0 the loop does not start.
        for (size_t i = count; i-- > 0;)
            stack.push_back({ children[i], entry.depth + 1, childParent, childClip });
    }
}

// Reads one element in a single call. A failed read leaves everything empty: the node counts as
// visited but is neither recorded nor followed.
AXSnapshotter::Attributes AXSnapshotter::readAttributes(AXElement element, double scale)
{
    Attributes attributes;
    const std::optional<AXAttributes> read = m_source.readAttributes(element);
    if (!read)
        return attributes;
    attributes.role = cleanedAttributeText(read->role);
    attributes.subrole = cleanedAttributeText(read->subrole);
    attributes.rawTitle = read->title;
    attributes.titleMatches = matchesOf(read->title);
    attributes.title = storedText(read->title, attributes.titleMatches);
    attributes.rawDescription = read->description;
    attributes.descriptionMatches = matchesOf(read->description);
    attributes.description = storedText(read->description, attributes.descriptionMatches);
    // The value of a secure field is not copied at all, neither raw nor masked.
    if (attributes.subrole != secureTextField) {
        attributes.rawValue = read->value;
        attributes.valueMatches = matchesOf(read->value);
        attributes.value = storedText(read->value, attributes.valueMatches);
    }
    // Identifiers are masked as well, but their matches are not kept and mark no region.
    attributes.identifier = storedText(read->identifier, matchesOf(read->identifier));
    attributes.enabled = read->enabled.value_or(true);
    if (read->frame)
        attributes.frame = walkedFrame(*read->frame, scale);
    attributes.children = read->children;
    return attributes;
}

// Marks where an element shows sensitive text: a secure field as a whole, other texts by the
// bounds of each match where the source can tell them, or else by the whole element if it is
// small.
void AXSnapshotter::scanSensitiveText(Traversal& traversal, AXElement element, const Attributes& attributes, const QString& role,
                                      const Rect& visible, double scale)
{
    if (attributes.subrole == secureTextField) {
        addSensitiveRegion(traversal, SensitiveRegion::Kind::password, visible, visible);
        return;
    }
    if (isIn(containerRoles, role))
        return;
    // Small means under 15% of the capture's area: in a 1000 by 1000 capture, 400 by 300 is small
    // and 500 by 400 is not.
    const bool small = visible.width() * visible.height() < smallElementShare * traversal.captureRect.width() * traversal.captureRect.height();
    struct Text {
        const std::optional<QString>& text;
        const std::vector<SensitiveMatch>& matches;
        bool withRangeBounds;
    };
    // Bounds of a range are asked for the value only; matches in a title or description go
    // straight to the whole-element rule.
    for (const Text& text : { Text { attributes.rawValue, attributes.valueMatches, true },
             Text { attributes.rawTitle, attributes.titleMatches, false },
             Text { attributes.rawDescription, attributes.descriptionMatches, false } }) {
        if (!text.text || text.text->size() > maxScannedLength)
            continue;
        for (const SensitiveMatch& match : text.matches) {
            Rect glyphs = Rect::null();
            if (text.withRangeBounds)
                if (const std::optional<Rect> bounds = m_source.boundsForRange(element, *text.text, match.range))
                    glyphs = scaled(*bounds, scale);
            // Bounds that are missing, a point or less across, or outside the visible part are not
            // believed, and the match falls through to the whole-element rule.
            if (!glyphs.isNull() && glyphs.width() > 1 && glyphs.height() > 1 && glyphs.intersects(visible)) {
                const Rect clipped = glyphs.intersected(visible);
                if (isUsable(clipped))
                    addSensitiveRegion(traversal, match.kind, clipped, visible);
                continue;
            }
            // A large element is not marked whole, since one match in a long text would cover much
            // of the picture.
            if (small)
                addSensitiveRegion(traversal, match.kind, visible, visible);
        }
    }
}

// Adds a region unless one with nearly the same frame exists. The kind is not compared, so the
// first kind found for a place stays.
void AXSnapshotter::addSensitiveRegion(Traversal& traversal, SensitiveRegion::Kind kind, const Rect& rect, const Rect& visible)
{
    const Rect r = rect.intersected(visible);
    if (!isUsable(r))
        return;
    const Rect frame = normalizedRect(r, traversal.captureRect);
    for (const SensitiveRegion& region : traversal.sensitive)
        if (rectsNearlyEqual(region.frame, frame, regionTolerance))
            return;
    traversal.sensitive.push_back({ kind, frame });
}

// Trims a text and cuts it to 120 characters; a blank text becomes none, the same as a missing
// one.
std::optional<QString> AXSnapshotter::cleanedAttributeText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString cleaned = text->trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    // A character takes at least one UTF-16 unit, so a text this short needs no counting.
    if (cleaned.size() <= maxStoredCharacters)
        return cleaned;
    // Characters as a reader counts them: an emoji or an accented letter is one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    qsizetype characters = 0;
    // toNextBoundary gives -1 past the end, which stops the loop.
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary())
        if (++characters == maxStoredCharacters)
            return cleaned.left(at);
    // Reached when the units exceed the limit but the characters do not: 70 emoji of two units
    // each make 140 units and are kept whole.
    return cleaned;
}

// Replaces each match with four dots whatever its length, so the length does not show. The ranges
// are expected in rising order: in "pin 1234 ok" a match from 4 to 8 leaves "pin ", the dots and "
// ok".
QString AXSnapshotter::maskedText(const QString& text, std::span<const SensitiveMatch> matches)
{
    QString masked;
    qsizetype from = 0;
    for (const SensitiveMatch& match : matches) {
        if (match.range.location < from || match.range.end() > text.size())
            continue;
        masked += QStringView(text).mid(from, match.range.location - from);
        masked += mask;
        from = match.range.end();
    }
    // The rest after the last match, or the whole text when nothing matched.
    masked += QStringView(text).mid(from);
    return masked;
}

}
