/*
 * Keeps a tree of accessibility elements in memory and answers queries about it, so that snapshot
 * code can be tested without real applications. A test builds the tree first, then hands out the
 * tree and its clock. Time is simulated: reads and sleeps move the same counter, and reads,
 * presses and focus calls are recorded for the test to check.
 */
#include "support/FakeAXTree.h"

namespace pixoranda::test {

// A parent must have been added before, as at() throws otherwise. Its child list is created with
// the first child, so a leaf keeps an absent list rather than an empty one.
AXElement FakeAXTree::add(AXAttributes attributes, std::optional<AXElement> parent)
{
    const AXElement element = m_next++;
    m_nodes[element].attributes = std::move(attributes);
    if (parent) {
        auto& children = m_nodes.at(*parent).attributes.children;
        if (!children)
            children.emplace();
        children->push_back(element);
    }
    return element;
}

AXElement FakeAXTree::add(const QString& role, std::optional<Rect> frame, std::optional<AXElement> parent)
{
    AXAttributes attributes;
    attributes.role = role;
    attributes.frame = frame;
    return add(std::move(attributes), parent);
}

AXElement FakeAXTree::addApplication(std::int32_t pid)
{
    const AXElement application = add(u"AXApplication"_qs, std::nullopt);
    m_applications[pid] = application;
    return application;
}

void FakeAXTree::addWindow(AXElement application, AXElement window)
{
    m_windows[application].push_back(window);
}

// The returned functions hold this tree's address, so the tree must outlive them. onSleep runs
// after the time has moved, which lets a test change the tree in mid-wait.
AXSnapshotter::Clock FakeAXTree::clock()
{
    return {
        [this] { return now; },
        [this](double seconds) {
            sleeps.push_back(seconds);
            now += seconds;
            if (onSleep)
                onSleep();
        },
    };
}

std::optional<AXElement> FakeAXTree::application(std::int32_t pid)
{
    const auto found = m_applications.find(pid);
    return found == m_applications.end() ? std::nullopt : std::optional(found->second);
}

std::optional<AXElement> FakeAXTree::menuBar(AXElement application)
{
    const auto found = m_menuBars.find(application);
    return found == m_menuBars.end() ? std::nullopt : std::optional(found->second);
}

// An application without any added window gives no list at all, not an empty one.
std::optional<std::vector<AXElement>> FakeAXTree::windows(AXElement application)
{
    const auto found = m_windows.find(application);
    return found == m_windows.end() ? std::nullopt : std::optional(found->second);
}

std::optional<Rect> FakeAXTree::frame(AXElement element)
{
    return m_nodes.at(element).attributes.frame;
}

std::optional<AXAttributes> FakeAXTree::readAttributes(AXElement element)
{
    ++reads;
    read.insert(element);
    // Each read costs simulated time, so a time limit can run out without real waiting.
    now += readCost;
    return m_nodes.at(element).attributes;
}

std::optional<Rect> FakeAXTree::boundsForRange(AXElement element, const QString&, TextRange)
{
    return m_nodes.at(element).rangeBounds;
}

bool FakeAXTree::press(AXElement element)
{
    pressed.push_back(element);
    return m_nodes.at(element).pressable;
}

bool FakeAXTree::focus(AXElement element)
{
    focused.push_back(element);
    return true;
}

}
