/*
 * Presses the copy link of the settings view and reads the X11 clipboard back through a separate
 * xclip process, so the text must really be served to another client and not just be held by Qt.
 * The clipboard starts with unrelated text, and the link is pressed twice so that the copied state
 * and the contents are also checked on a repeat.
 */
#include "settings/AIConnection.h"
#include "settings/SettingsLink.h"
#include "settings/SettingsView.h"
#include "support/FakePermissionProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Returns an empty array on a timeout or when xclip cannot start. The setup text is not empty, so
// either case fails the comparison instead of passing unnoticed.
QByteArray clipboardFromAnotherClient()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), { QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard") });
    // Qt answers the selection request from this thread's event loop.
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 5000)) {
        xclip.kill(); // a hung xclip read nothing
        xclip.waitForFinished(1000);
        return {};
    }
    return xclip.readAllStandardOutput();
}

}

TEST(CopySetup, TheClipboardHoldsExactlyTheSetupAndTheLinkStaysCopied)
{
    QApplication::clipboard()->setText(QStringLiteral("something the user copied"));
    SettingsPeers peers;
    peers.ai.setupText = [] { return claudeDesktopConfigJSON(); };
    SettingsView view({}, std::make_unique<test::FakePermissionProbe>(std::make_shared<test::FakePermissionProbe::Shared>()),
        PermissionActions {}, std::move(peers));
    auto* link = view.findChild<SettingsLink*>(QStringLiteral("copySetup"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Copy Setup"));
    for (int press = 0; press < 2; ++press) {
        link->click();
        EXPECT_TRUE(view.state().copiedSetup);
        EXPECT_EQ(link->text(), QStringLiteral("Setup copied"));
        EXPECT_EQ(clipboardFromAnotherClient(), claudeDesktopConfigJSON().toUtf8());
    }
    EXPECT_TRUE(claudeDesktopConfigJSON().contains(QStringLiteral("\"--mcp\"")));
}
