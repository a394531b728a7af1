/*
 * Covers the updates pane and the about pane, using a fake updater and a fixed clock. The fixture
 * hands both to a settings view through its peers; the tests then play the updater by calling its
 * delegate and read the resulting texts and button from the view. A waiting update carries an
 * install operation, and the tests follow when that operation runs, that it runs once, and what
 * the pane shows after it fails.
 */
#include "settings/SettingsButtonStyle.h"
#include "settings/SettingsLink.h"
#include "settings/SettingsView.h"
#include "settings/UpdatesPane.h"
#include "support/FakePermissionProbe.h"
#include "support/FakeUpdates.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

// A fixed "now" keeps relative texts stable: a check 3600 seconds earlier always reads "1 hour
// ago".
const QDateTime fixedNow(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC);

// The view receives a raw pointer to the controller inside updates, so updates is declared first:
// it is built before the view and destroyed after it.
struct UpdatesFixture {
    FakeUpdates updates;
    std::unique_ptr<SettingsView> view;
    std::vector<QUrl> opened;

    explicit UpdatesFixture(bool on)
        : updates(on)
    {
        SettingsPeers peers;
        peers.updates = updates.controller.get();
        peers.now = [] { return fixedNow; };
        // Captures this, so the fixture must stay where it was constructed; a moved one would
        // leave the callback pointing at the old object.
        peers.openURL = [this](const QUrl& url) { opened.push_back(url); };
        view = std::make_unique<SettingsView>(std::function<void()> {},
            std::make_unique<FakePermissionProbe>(std::make_shared<FakePermissionProbe::Shared>()), PermissionActions {}, std::move(peers));
        view->setPane(SettingsView::Pane::updates);
    }

    // The texts the pane shows: its labels' and chips' accessible names and its button's title.
    QStringList texts() const
    {
        // A label with an accessible name can add two entries, so callers test whether a text is
        // present and do not count or rely on positions.
        QStringList list;
        for (const QWidget* widget : view->findChildren<QWidget*>())
            if (!widget->accessibleName().isEmpty())
                list << widget->accessibleName();
        for (const QLabel* label : view->findChildren<QLabel*>())
            list << label->text();
        return list;
    }
    // Null when the pane offers no button, as with updates switched off.
    SettingsButtonStyle* button() const { return view->findChild<SettingsButtonStyle*>(QStringLiteral("updateButton")); }
};

}

TEST(UpdatesPane, NoteChipAndButtonPerState)
{
    const QString plain = QStringLiteral("Pixoranda keeps itself up to date: new versions install automatically.");
    const QString away = QStringLiteral("Pixoranda installs it and relaunches the next time you’re away for a few minutes.");
    struct Case {
        const char* name;
        bool on;
        std::optional<QDateTime> checked;
        // Two kinds of "nothing" differ here: nullopt means no update was announced, while ""
        // means one was announced without a version and gives the chip "Update ready" instead of
        // "2.1 ready".
        std::optional<QString> waiting; // the announced version; "" announces none
        QString note;
        std::optional<QString> chip;
        std::optional<QString> button;
    };
    const Case cases[] = {
        { "off", false, {}, {}, QStringLiteral("Automatic updates are on in released builds."), {}, {} },
        { "never checked", true, {}, {}, plain, {}, QStringLiteral("Check Now") },
        { "checked an hour ago", true, fixedNow.addSecs(-3600), {}, plain + QStringLiteral(" Last checked 1 hour ago."), {}, QStringLiteral("Check Now") },
        { "waiting with a version", true, fixedNow.addSecs(-60), QStringLiteral("2.1"), away, QStringLiteral("2.1 ready"), QStringLiteral("Restart to Update") },
        { "waiting without a version", true, {}, QStringLiteral(""), away, QStringLiteral("Update ready"), QStringLiteral("Restart to Update") },
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so an announced update or a finished check does not carry
        // over.
        UpdatesFixture fixture(c.on);
        if (c.checked)
            fixture.updates.finishCheck(*c.checked);
        if (c.waiting)
            fixture.updates.delegate->willInstallUpdateOnQuit({ *c.waiting, false }, [] { });
        const QStringList texts = fixture.texts();
        EXPECT_TRUE(texts.contains(c.note)) << c.name << ": " << texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Version ") + SettingsView::shortVersion())) << c.name;
        // The leading space matters: the filter looks for a substring, and " ready" matches both
        // chip texts but not a word such as "already". The case without a chip is thereby checked
        // too.
        EXPECT_EQ(!texts.filter(QStringLiteral(" ready")).isEmpty(), c.chip.has_value()) << c.name;
        if (c.chip) {
            EXPECT_TRUE(texts.contains(*c.chip)) << c.name;
        }
        // An assertion rather than an expectation, because the button is dereferenced just below.
        ASSERT_EQ(fixture.button() != nullptr, c.button.has_value()) << c.name;
        if (c.button) {
            EXPECT_EQ(fixture.button()->text(), *c.button) << c.name;
        }
    }
}

TEST(UpdatesPane, TheButtonChecksOrInstallsWhateverThePredicateSays)
{
    UpdatesFixture fixture(true);
    fixture.button()->click();
    EXPECT_EQ(fixture.updates.userChecks, 1);

    // With the predicate answering false, announcing the update must not install it, so installs
    // is still 0 afterwards. The user's own press goes ahead regardless.
    fixture.updates.controller->setIsSafeToRestart([] { return false; }); // an editor is open
    int installs = 0;
    fixture.updates.delegate->willInstallUpdateOnQuit({ QStringLiteral("2.0"), false }, [&] { ++installs; });
    ASSERT_EQ(installs, 0);
    fixture.button()->click();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(fixture.updates.userChecks, 1);
    fixture.view->checkNowOrRestart(); // the operation is taken: a second press asks for a check
    EXPECT_EQ(installs, 1);
}

TEST(UpdatesPane, OffButtonDoesNothing)
{
    UpdatesFixture fixture(false);
    // Called on the view directly, since there is no button to press while updates are off.
    fixture.view->checkNowOrRestart();
    EXPECT_EQ(fixture.updates.userChecks, 0);
}

TEST(AboutPane, VersionWithBuildAndLinks)
{
    // A missing build number is shown as "?", like a missing version.
    EXPECT_EQ(SettingsView::versionWithBuild(QStringLiteral("1.2"), QString()), QStringLiteral("1.2 (build ?)"));
    EXPECT_EQ(SettingsView::versionWithBuild(QStringLiteral("1.2"), QStringLiteral("345")), QStringLiteral("1.2 (build 345)"));

    EXPECT_TRUE(AboutPane::links(QString()).empty());
    // Addresses that must give no link at all: a domain without a dot, an appended query that
    // would add a cc field to the mail, a space, and angle brackets.
    for (const char* unsafe : { "a@b", "a@b.com?cc=x@y.com", "a b@c.com", "<a@b.com>" })
        EXPECT_TRUE(AboutPane::links(QString::fromLatin1(unsafe)).empty()) << unsafe;
    const auto links = AboutPane::links(QStringLiteral("help@pixoranda.example"));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].first, QStringLiteral("Contact Support"));
    EXPECT_EQ(links[0].second.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(links[0].second.path(), QStringLiteral("help@pixoranda.example"));
    // Read back fully decoded, so the check does not depend on how the space is encoded in the
    // URL.
    EXPECT_EQ(QUrlQuery(links[0].second).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Pixoranda Support"));
}

TEST(AboutPane, ShowsTheVersionLineAndTheRequirement)
{
    UpdatesFixture fixture(false);
    fixture.view->setPane(SettingsView::Pane::about);
    const QLabel* version = fixture.view->findChild<QLabel*>(QStringLiteral("aboutVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version ") + SettingsView::versionWithBuild());
    EXPECT_TRUE(version->text().endsWith(QStringLiteral(" (build ?)")));
    EXPECT_TRUE(fixture.texts().contains(QStringLiteral("Requires an X11 or XWayland desktop")));
    EXPECT_TRUE(fixture.view->findChildren<SettingsLink*>().isEmpty()); // no support address in this build
}

TEST(UpdatesPane, AFailedForcedInstallRebuildsThePaneOnceItsButtonsClickHasReturned)
{
    UpdatesFixture fixture(true);
    UpdaterDelegate* delegate = fixture.updates.delegate;
    // An operation that fails at once, as an install folder that cannot be replaced does.
    delegate->willInstallUpdateOnQuit({ QStringLiteral("2.0"), false }, [delegate] { delegate->didAbort(QStringLiteral("the install folder cannot be updated")); });
    QPointer<SettingsButtonStyle> restart = fixture.button();
    ASSERT_TRUE(restart);
    ASSERT_EQ(restart->text(), QStringLiteral("Restart to Update"));
    bool aliveAfterItsHandlers = false;
    // Connected after the pane's own handler, and Qt calls slots in connection order, so this runs
    // once the rebuild has happened.
    QObject::connect(restart, &QAbstractButton::clicked, [&] { aliveAfterItsHandlers = !restart.isNull(); });
    restart->click();
    EXPECT_TRUE(aliveAfterItsHandlers) << "deleted inside its own click";
    // The search must already find the new button although the old one still exists, so the old
    // pane has to be out of the view's reach by now.
    ASSERT_NE(fixture.button(), nullptr);
    EXPECT_EQ(fixture.button()->text(), QStringLiteral("Check Now"));
    // Delivers the deferred deletion that an event loop would otherwise carry out; only then may
    // the old button be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(restart);
}
