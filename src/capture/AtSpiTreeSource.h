#pragma once
#include "capture/AXSnapshotter.h"
#include "capture/AXTreeSource.h"
#include "platform/AtSpiFetcher.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <optional>
#include <vector>

namespace pixoranda {

// The element trees of the desktop's applications, read over the accessibility bus (AT-SPI 2)
// with the calls pipelined. AT-SPI roles become the system's role strings through one table; a
// top-level object of an application is its window ("AXWindow") whatever role the toolkit gave
// it; in a whole read a hidden object reads as neither framed nor expandable. Text offsets are
// converted from UTF-16 units to the characters AT-SPI counts. AT-SPI has no per-application
// switch for a full tree, so `setManualAccessibility` does nothing. A press is the element's
// first action named "press", "click", "open" or "select", the names toolkits give it. One source
// per snapshot (or per run that drives an application), used by one thread.
class AtSpiTreeSource final : public AXTreeSource {
public:
    AtSpiTreeSource();
    explicit AtSpiTreeSource(std::optional<QDBusConnection> bus);

    bool isTrusted() override;
    void setMessagingTimeout(double seconds) override;
    std::optional<AXElement> application(std::int32_t pid) override;
    void setManualAccessibility(AXElement application) override;
    std::optional<AXElement> menuBar(AXElement application) override;
    std::optional<std::vector<AXElement>> windows(AXElement application) override;
    std::optional<Rect> frame(AXElement element) override;
    std::optional<AXAttributes> readAttributes(AXElement element) override;
    void prefetch(std::span<const AXElement> elements) override;
    void prefetchFramed(std::span<const AXElement> elements, FrameTest worthReading) override;
    std::optional<Rect> boundsForRange(AXElement element, const QString& text, TextRange range) override;
    std::optional<AXAttributes> readSelected(AXElement element, AXAttributeSet set) override;
    void prefetchSelected(std::span<const AXElement> elements, AXAttributeSet set) override;
    std::optional<QString> url(AXElement element) override;
    bool press(AXElement element) override;
    bool focus(AXElement element) override;
    void beginWalk() override;

    int callsSent() const { return m_fetcher ? m_fetcher->callsSent() : 0; }
    int elementsRead() const { return m_elementsRead; }

private:
    AXElement intern(const AtSpiObject& object);
    AXAttributes attributesOf(AXElement element, const AtSpiNode& node);
    const AtSpiObject& object(AXElement element) const { return m_objects[size_t(element)]; }

    std::optional<QDBusConnection> m_bus;
    std::optional<AtSpiFetcher> m_fetcher;
    int m_timeoutMs = 200;
    int m_elementsRead = 0;
    std::optional<std::vector<AtSpiApplication>> m_applications;
    std::vector<AtSpiObject> m_objects;
    QHash<AtSpiObject, AXElement> m_elements;
    QSet<AXElement> m_windows;
};

// A whole snapshot of the desktop's element trees over the accessibility bus, timed by `clock`.
AXSnapshotter::Result snapshotAccessibility(std::int32_t ownPID, std::span<const AXWindowTarget> targets,
                                            std::optional<std::int32_t> frontmostPID, const Rect& captureRect,
                                            AXSnapshotter::Clock clock = AXSnapshotter::Clock::system());

}
