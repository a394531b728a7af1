#pragma once
#include "capture/AXTreeSource.h"
#include "capture/AXWindowTarget.h"
#include "model/SensitiveRegion.h"
#include "model/UIElementSnapshot.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace pixoranda {

// Walks the element trees of the windows under a capture (and the frontmost application's menu
// bar) into a flat list of elements, and on the same walk records the text that should be hidden:
// password fields, and e-mail addresses, card numbers, IP addresses and secrets in element texts.
// Every element call may block, so the walk runs off the main thread within fixed limits: depth
// 60, 8000 elements, 500 children per element, a 1.5 s budget and a 0.2 s time-out per call.
// Stored element texts have every sensitive stretch replaced by "••••", so an address or token on
// screen reaches the element list (and the agent) only as its hidden region.
// One snapshotter per snapshot; any thread but the main one.
class AXSnapshotter final {
public:
    struct Limits {
        int maxDepth = 60;            // elements at this depth are recorded, their children not walked
        int maxNodes = 8000;          // the snapshot stops once this many elements were visited
        int maxChildrenPerNode = 500; // only the first 500 children of an element are walked
        double timeBudget = 1.5;      // seconds from the start
        double messagingTimeout = 0.2; // seconds per call
    };

    // Seconds of uptime and a blocking pause; tests give a fake one.
    struct Clock {
        std::function<double()> uptime;
        std::function<void(double)> sleep;
        static Clock system();
    };

    struct Result {
        std::vector<UIElementSnapshot> elements;
        std::vector<SensitiveRegion> sensitive;
    };

    AXSnapshotter(std::int32_t ownPID, AXTreeSource& source, Clock clock = Clock::system());

    // Targets front to back. Returns soon after the budget at the latest (a 0.4 s retry pause and
    // calls already under way can add to it).
    Result snapshot(std::span<const AXWindowTarget> targets, std::optional<std::int32_t> frontmostPID, const Rect& captureRect);

    // The frame of one element from its position and size, none when either is missing.
    static std::optional<Rect> axFrame(AXTreeSource& source, AXElement element);

    const Limits limits {};
    const std::int32_t ownPID;

    // A window of an application and the factor from the application's logical pixels to
    // global points (1 unless the application is scaled).
    struct FoundWindow {
        AXElement element;
        double scale = 1;
    };
    std::optional<FoundWindow> findWindow(AXElement application, const Rect& bounds);

    // Cleaned texts: trimmed, empty as none, cut to 120 characters.
    static std::optional<QString> cleanedAttributeText(const std::optional<QString>& text);
    // The text with each stretch `sensitiveMatches` finds replaced by "••••".
    static QString maskedText(const QString& text, std::span<const SensitiveMatch> matches);

private:
    struct Attributes;
    struct StoredKey;
    struct StoredKeyHash;
    struct Traversal;

    void traverse(Traversal& traversal, AXElement root, int layer, double scale);
    Attributes readAttributes(AXElement element, double scale);
    void scanSensitiveText(Traversal& traversal, AXElement element, const Attributes& attributes, const QString& role,
                           const Rect& visible, double scale);
    void addSensitiveRegion(Traversal& traversal, SensitiveRegion::Kind kind, const Rect& rect, const Rect& visible);
    bool pastDeadline(const Traversal& traversal) const;

    AXTreeSource& m_source;
    Clock m_clock;
};

}
