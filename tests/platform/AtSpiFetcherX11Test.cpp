/*
 * Reads the accessibility tree of a running Qt fixture program over D-Bus and acts on its objects.
 * For each test the fixture class starts the bus, launches the program, waits until it can be
 * reached and finds its entry by process id. The tests then build their own fetcher and walk down
 * from that entry's root object. They cover full and partial reads, text extents, actions and an
 * application that stops answering.
 */
#include "AccessibilityHarness.h"
#include "platform/AtSpiBus.h"
#include "platform/AtSpiFetcher.h"
#include "platform/AtSpiRoles.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Keeps the object beside what was read from it, because later calls such as rangeExtents need the
// object and not the node.
struct Found {
    AtSpiObject object;
    AtSpiNode node;
};

// Matches by process id, since other applications may be registered on the same bus. Gives nothing
// if the process has no entry.
std::optional<AtSpiApplication> applicationOf(const QDBusConnection& bus, qint64 pid)
{
    for (const AtSpiApplication& application : AtSpiBus::applications(bus, AtSpiFetcher::defaultTimeoutMs))
        if (application.pid == pid)
            return application;
    return std::nullopt;
}

// Every node under the application, read breadth-first with each level prefetched.
std::vector<Found> readTree(AtSpiFetcher& fetcher, const AtSpiObject& root)
{
    std::vector<Found> found;
    std::vector<AtSpiObject> level { root };
    while (!level.empty()) {
        for (const AtSpiObject& object : level)
            fetcher.prefetch(object);
        std::vector<AtSpiObject> next;
        for (const AtSpiObject& object : level) {
            std::optional<AtSpiNode> node = fetcher.node(object);
            // An unreadable object is left out together with everything below it, and the walk
            // goes on with its siblings.
            if (!node)
                continue;
            if (node->children)
                next.insert(next.end(), node->children->begin(), node->children->end());
            // Moves the node away, so its children must already have been copied into the next
            // level.
            found.push_back({ object, std::move(*node) });
        }
        level = std::move(next);
    }
    return found;
}

class AtSpiFetcherX11Test : public testing::Test {
protected:
    // Each step needs the one before it. A failed ASSERT here also keeps the test body from
    // running, so the tests may dereference the optionals without checking them.
    void SetUp() override
    {
        ASSERT_TRUE(test::startAccessibilityBus());
        app = test::AccessibleApp::qtFixture({ QStringLiteral("--caption"), QStringLiteral("Fetcher Fixture") });
        ASSERT_TRUE(app->waitUntilAccessible());
        bus = AtSpiBus::connection();
        ASSERT_TRUE(bus);
        application = applicationOf(*bus, app->pid());
        ASSERT_TRUE(application);
    }

    std::unique_ptr<test::AccessibleApp> app;
    // Optional because a QDBusConnection has no default constructor and the bus is reached only in
    // SetUp.
    std::optional<QDBusConnection> bus;
    std::optional<AtSpiApplication> application;
};

}

TEST_F(AtSpiFetcherX11Test, ReadsTheFixtureTreeWithoutThePassword)
{
    AtSpiFetcher fetcher(*bus);
    const std::vector<Found> tree = readTree(fetcher, application->root);
    // The pointers lead into the tree, so they hold only while the tree is alive and unchanged.
    auto withRole = [&](std::uint32_t role) {
        std::vector<const AtSpiNode*> nodes;
        for (const Found& f : tree)
            if (f.node.role == role)
                nodes.push_back(&f.node);
        return nodes;
    };
    // The count is asserted first because the lines below index the first element.
    ASSERT_EQ(withRole(AtSpiRoles::pushButton).size(), 1u);
    EXPECT_EQ(withRole(AtSpiRoles::pushButton)[0]->name, QStringLiteral("Save Changes"));
    EXPECT_TRUE(withRole(AtSpiRoles::pushButton)[0]->extents.has_value());
    EXPECT_TRUE(AtSpiRoles::hasState(withRole(AtSpiRoles::pushButton)[0]->states.value_or(0), AtSpiRoles::enabled));

    ASSERT_EQ(withRole(AtSpiRoles::text).size(), 1u);
    EXPECT_EQ(withRole(AtSpiRoles::text)[0]->text, QStringLiteral("Ada Lovelace"));
    ASSERT_EQ(withRole(AtSpiRoles::passwordText).size(), 1u);
    // The password field itself is in the tree, but its text is absent, not merely empty.
    EXPECT_FALSE(withRole(AtSpiRoles::passwordText)[0]->text.has_value());
    EXPECT_EQ(withRole(AtSpiRoles::listItem).size(), 5u);

    // Set by a single hit anywhere in the tree. It shows that strings do come through, so the
    // check for the password is not passed by reading nothing.
    bool email = false;
    for (const Found& f : tree) {
        for (const std::optional<QString>& s : { f.node.name, f.node.description, f.node.text, f.node.accessibleId }) {
            EXPECT_FALSE(s && s->contains(QStringLiteral("hunter2")));
            email = email || (s && s->contains(QStringLiteral("jane.doe@example.com")));
        }
    }
    EXPECT_TRUE(email);
}

TEST_F(AtSpiFetcherX11Test, RangeExtentsLieInsideTheField)
{
    AtSpiFetcher fetcher(*bus);
    for (const Found& f : readTree(fetcher, application->root)) {
        if (f.node.role != AtSpiRoles::text)
            continue;
        const std::optional<QRect> glyphs = fetcher.rangeExtents(f.object, 0, 3);
        ASSERT_TRUE(glyphs);
        EXPECT_GT(glyphs->width(), 0);
        // Allows one pixel of rounding on each side: with a field starting at x = 100, glyphs may
        // start at 99.
        EXPECT_TRUE(f.node.extents->adjusted(-1, -1, 1, 1).contains(*glyphs)) << glyphs->x() << "," << glyphs->y();
        // The first text field is enough. Falling out of the loop is a failure, so a tree without
        // such a field cannot pass.
        return;
    }
    FAIL() << "no text field";
}

TEST_F(AtSpiFetcherX11Test, AHungApplicationCostsOneTimeOut)
{
    AtSpiFetcher fetcher(*bus, 200);
    // Fetched while the application still answers, because the frozen one could not name its
    // windows.
    const std::optional<std::vector<AtSpiObject>> windows = fetcher.children(application->root);
    ASSERT_TRUE(windows && !windows->empty());
    app->freeze();
    QElapsedTimer timer;
    timer.start();
    // Every round makes two reads that must fail. If each waited out its 200 ms, the loop would
    // take 20 x 2 x 200 = 8000 ms; the limit of 450 ms holds only if the fetcher stops waiting
    // once the application has timed out.
    for (int i = 0; i < 20; ++i) {
        fetcher.prefetch(windows->front());
        EXPECT_FALSE(fetcher.node(windows->front()).has_value());
        EXPECT_FALSE(fetcher.children(application->root).has_value());
    }
    // The stall is looked up by service name, so it concerns the application and not a single
    // object.
    EXPECT_TRUE(fetcher.isStalled(application->root.service));
    EXPECT_LT(timer.elapsed(), 450);
    // Only EXPECT checks stand between the freeze and this line, so it is reached even when one of
    // them fails.
    app->thaw();
}

TEST_F(AtSpiFetcherX11Test, ReadsOnlyThePartsAskedForAndActsOnObjects)
{
    AtSpiFetcher fetcher(*bus);
    // The same parts go to prefetch and to node, so both ask for the same data.
    const AtSpiFetcher::Parts structure = AtSpiFetcher::Part::role | AtSpiFetcher::Part::children;
    std::vector<AtSpiObject> level { application->root };
    std::optional<AtSpiObject> button, field;
    int nodes = 0;
    while (!level.empty()) {
        std::vector<AtSpiObject> next;
        for (const AtSpiObject& object : level)
            fetcher.prefetch(object, structure);
        for (const AtSpiObject& object : level) {
            const std::optional<AtSpiNode> node = fetcher.node(object, structure);
            // Stricter than readTree: here one unreadable object ends the test.
            ASSERT_TRUE(node);
            ++nodes;
            EXPECT_TRUE(node->role);
            // Parts that were not asked for must be absent, not filled with empty values.
            EXPECT_FALSE(node->name || node->description || node->states || node->extents || node->text || node->accessibleId);
            if (node->role == AtSpiRoles::pushButton)
                button = object;
            if (node->role == AtSpiRoles::text)
                field = object;
            if (node->children)
                next.insert(next.end(), node->children->begin(), node->children->end());
        }
        level = std::move(next);
    }
    // Makes sure the walk went below the root, since the checks in the loop would also pass on a
    // tiny tree.
    EXPECT_GT(nodes, 5);
    ASSERT_TRUE(button && field);

    const std::optional<std::vector<QString>> actions = fetcher.actionNames(*button);
    ASSERT_TRUE(actions && !actions->empty());
    EXPECT_FALSE(actions->front().isEmpty());
    EXPECT_TRUE(fetcher.doAction(*button, 0));
    // An index with no action behind it is reported as a failure.
    EXPECT_FALSE(fetcher.doAction(*button, 99));
    EXPECT_TRUE(fetcher.grabFocus(*field));
    // A Qt window is no document: it has no address.
    EXPECT_FALSE(fetcher.documentAttribute(application->root, QStringLiteral("URI")));
}
