#pragma once
#include "capture/AXSnapshotter.h"
#include "capture/AXTreeSource.h"

#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace pixoranda::test {

// An element tree held in memory, for walks whose every step is known. Elements are numbered as
// they are added; applications are found by process id and list their windows. Each read of an
// element's attributes advances the fake clock by `readCost` seconds.
class FakeAXTree final : public AXTreeSource {
public:
    struct Node {
        AXAttributes attributes;
        std::optional<Rect> rangeBounds; // what boundsForRange answers for any range
        std::optional<QString> url;
        bool pressable = false;          // whether press succeeds
    };

    AXElement add(AXAttributes attributes, std::optional<AXElement> parent = std::nullopt);
    // An element with a role and a frame under `parent`.
    AXElement add(const QString& role, std::optional<Rect> frame, std::optional<AXElement> parent = std::nullopt);
    AXElement addApplication(std::int32_t pid);
    // An element already in the tree as the application of that process.
    void setApplication(std::int32_t pid, AXElement application) { m_applications[pid] = application; }
    void addWindow(AXElement application, AXElement window);
    Node& node(AXElement element) { return m_nodes.at(element); }
    void setMenuBar(AXElement application, AXElement menuBar) { m_menuBars[application] = menuBar; }

    bool trusted = true;
    double readCost = 0;
    double now = 100;
    std::vector<double> sleeps;
    std::unordered_set<AXElement> read;      // elements whose attributes were read
    int reads = 0;
    std::vector<AXElement> manualAccessibility;
    std::vector<AXElement> pressed;
    std::vector<AXElement> focused;
    int walks = 0;
    // Called when the snapshot sleeps, so a test can change the tree for the retry.
    std::function<void()> onSleep;

    AXSnapshotter::Clock clock();

    bool isTrusted() override { return trusted; }
    void setMessagingTimeout(double seconds) override { messagingTimeout = seconds; }
    std::optional<AXElement> application(std::int32_t pid) override;
    void setManualAccessibility(AXElement application) override { manualAccessibility.push_back(application); }
    std::optional<AXElement> menuBar(AXElement application) override;
    std::optional<std::vector<AXElement>> windows(AXElement application) override;
    std::optional<Rect> frame(AXElement element) override;
    std::optional<AXAttributes> readAttributes(AXElement element) override;
    std::optional<Rect> boundsForRange(AXElement element, const QString& text, TextRange range) override;
    std::optional<QString> url(AXElement element) override { return m_nodes.at(element).url; }
    bool press(AXElement element) override;
    bool focus(AXElement element) override;
    void beginWalk() override { ++walks; }

    double messagingTimeout = 0;

private:
    std::unordered_map<AXElement, Node> m_nodes;
    std::map<std::int32_t, AXElement> m_applications;
    std::map<AXElement, std::vector<AXElement>> m_windows;
    std::map<AXElement, AXElement> m_menuBars;
    AXElement m_next = 1;
};

}
