/*
 * Lays out the Updates and About panes, each built completely in its constructor from the view's
 * shared pieces. The Updates pane reads the update controller once, so what it shows is a snapshot
 * of that moment. Buttons and links hold no logic of their own: their clicks go back to the view,
 * which does the work.
 */
#include "settings/UpdatesPane.h"

#include "platform/ProductSettings.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/BrandLabel.h"
#include "settings/PixorandaLogo.h"
#include "settings/SettingsButtonStyle.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsLink.h"
#include "settings/SettingsView.h"
#include "update/UpdateController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pixoranda {

namespace {

QVBoxLayout* column(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}

UpdatesPane::UpdatesPane(SettingsView& view, QWidget* parent)
    : QWidget(parent)
{
    const UpdateController& updates = view.updateController();
    // Without a controller the pane shows a fixed note and no button.
    const bool on = updates.controller() != nullptr;
    QVBoxLayout* layout = column(this);
    layout->addWidget(SettingsView::paneHeader(QStringLiteral("Updates"), QStringLiteral("Keep Pixoranda up to date with new features and fixes.")));
    layout->addWidget(SettingsView::sectionLabel(QStringLiteral("SOFTWARE UPDATE")));

    auto* card = new SettingsCard(this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    card->setMinimumHeight(48);
    row->addWidget(new SettingsIconTile(QStringLiteral("arrow.clockwise"), card), 0, Qt::AlignVCenter);
    std::optional<QString> chip;
    // A waiting version "1.3" gives the chip "1.3 ready"; when the version is unknown it reads
    // "Update ready". With nothing waiting the chip stays empty and statusRow leaves it out.
    if (updates.isUpdateWaiting())
        chip = updates.waitingVersion().value_or(QStringLiteral("Update")) + QStringLiteral(" ready");
    const QString note = on ? view.updateStatusText() : QStringLiteral("Automatic updates are on in released builds.");
    QWidget* status = SettingsView::statusRow(QStringLiteral("Version ") + SettingsView::shortVersion(), chip,
        QColor(231, 246, 236), QColor(30, 122, 60), note);
    // statusRow returns a block without a parent; from here on the card owns it.
    status->setParent(card);
    // The stretch of 1 gives the text the row's spare width, which puts the button at the right
    // edge.
    row->addWidget(status, 1, Qt::AlignVCenter);
    if (on) {
        // The label follows the same waiting state that decides what checkNowOrRestart does, so
        // the two have to change together.
        auto* button = new SettingsButtonStyle(
            updates.isUpdateWaiting() ? QStringLiteral("Restart to Update") : QStringLiteral("Check Now"), false, false, card);
        // A fixed name to find the button by, since its visible text varies.
        button->setObjectName(QStringLiteral("updateButton"));
        button->setEnabled(!updates.activity()); // nothing to press while it installs
        connect(button, &QAbstractButton::clicked, &view, &SettingsView::checkNowOrRestart);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    layout->addWidget(card);
}

// Adds a link only when its address exists, in the order website, privacy policy, support. The
// list can therefore be empty, and the caller must allow for that.
std::vector<std::pair<QString, QUrl>> AboutPane::links(const QString& supportAddress)
{
    std::vector<std::pair<QString, QUrl>> result;
    if (const auto& website = SettingsView::websiteURL())
        result.emplace_back(QStringLiteral("Website"), *website);
    if (const auto& privacy = SettingsView::privacyPolicyURL())
        result.emplace_back(QStringLiteral("Privacy Policy"), *privacy);
    if (const auto mail = SettingsView::supportMailURL(supportAddress))
        result.emplace_back(QStringLiteral("Contact Support"), *mail);
    return result;
}

AboutPane::AboutPane(SettingsView& view, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = column(this);
    layout->addWidget(SettingsView::paneHeader(QStringLiteral("About")));
    // In the Updates pane the section caption's margins make this gap; there is no caption here,
    // so it is added by hand.
    layout->addSpacing(20);
    auto* card = new SettingsCard(this);
    auto* content = new QVBoxLayout(card);
    content->setContentsMargins(24, 28, 24, 28);
    content->setSpacing(0);
    content->addWidget(new PixorandaLogo(72, card), 0, Qt::AlignHCenter);
    content->addSpacing(14);
    content->addWidget(brandLabel(QStringLiteral("Pixoranda"), brandFont(22, QFont::Black, -0.6), brandInk(), card), 0, Qt::AlignHCenter);
    content->addSpacing(2);
    QLabel* version = brandLabel(QStringLiteral("Version ") + SettingsView::versionWithBuild(), brandFont(13, QFont::Normal), brandSecondary(), card);
    version->setObjectName(QStringLiteral("aboutVersion"));
    content->addWidget(version, 0, Qt::AlignHCenter);
    content->addSpacing(2);
    content->addWidget(brandLabel(QStringLiteral("Requires an X11 or XWayland desktop"), brandFont(12, QFont::Normal), brandSecondary(), card), 0, Qt::AlignHCenter);

    const auto linkList = links(ProductSettings::supportEmail());
    // With no links both the gap and the row are left out, so the card has no blank band above the
    // tour button.
    if (!linkList.empty()) {
        content->addSpacing(18);
        auto* row = new QHBoxLayout;
        row->setSpacing(18);
        // This stretch and the one after the loop share the spare width and so centre the links.
        row->addStretch();
        for (const auto& [title, url] : linkList) {
            auto* link = new SettingsLink(title, 13, brandInk(), card);
            // The address is captured by copy because linkList is gone by the time of a click.
            // With the view as context object, the connection ends when the view is destroyed, so
            // the captured reference is not used after that.
            connect(link, &QAbstractButton::clicked, &view, [&view, url] { view.openLink(url); });
            row->addWidget(link);
        }
        row->addStretch();
        content->addLayout(row);
    }
    content->addSpacing(16);
    auto* tour = new SettingsButtonStyle(QStringLiteral("Show Welcome Tour"), false, false, card);
    // The view passes the request on; the pane itself does not know how the tour is shown.
    connect(tour, &QAbstractButton::clicked, &view, &SettingsView::showOnboarding);
    content->addWidget(tour, 0, Qt::AlignHCenter);
    layout->addWidget(card);
}

}
