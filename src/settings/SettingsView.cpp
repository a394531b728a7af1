#include "settings/SettingsView.h"

#include "platform/AppNotifications.h"
#include "platform/Permissions.h"
#include "platform/Preferences.h"
#include "settings/AIConnection.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pixoranda {

namespace {

constexpr SettingsView::Pane allPanes[] = { SettingsView::Pane::ai, SettingsView::Pane::permissions,
    SettingsView::Pane::updates, SettingsView::Pane::about };

}

QString SettingsView::title(Pane pane)
{
    switch (pane) {
    case Pane::ai:
        return QStringLiteral("AI Agent");
    case Pane::permissions:
        return QStringLiteral("Permissions");
    case Pane::updates:
        return QStringLiteral("Updates");
    case Pane::about:
        return QStringLiteral("About");
    }
    return {};
}

SettingsView::SettingsView(std::function<void()> onShowOnboarding, QWidget* parent)
    : QWidget(parent)
    , m_onShowOnboarding(std::move(onShowOnboarding))
{
    m_state.ai = isAIConnected() ? AI::on : AI::off;
    m_state.screenGranted = hasScreenRecordingAccess(int32_t(QCoreApplication::applicationPid()));
    m_state.accessGranted = isAccessibilityTrusted();
    m_state.screenRequested = Preferences::shared().boolValue(QStringLiteral("screenRecordingRequested"), false);

    m_sidebar = new QListWidget(this);
    m_panes = new QStackedWidget(this);
    for (Pane pane : allPanes) {
        m_sidebar->addItem(title(pane));
        auto* page = new QWidget(m_panes);
        auto* column = new QVBoxLayout(page);
        column->addWidget(new QLabel(title(pane), page));
        if (pane == Pane::about) {
            auto* tour = new QPushButton(QStringLiteral("Show Welcome Tour"), page);
            connect(tour, &QPushButton::clicked, this, &SettingsView::showOnboarding);
            column->addWidget(tour);
        }
        column->addStretch();
        m_panes->addWidget(page);
    }
    m_sidebar->setFixedWidth(200);
    auto* row = new QHBoxLayout(this);
    row->addWidget(m_sidebar);
    row->addWidget(m_panes, 1);
    m_sidebar->setCurrentRow(0);
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < int(std::size(allPanes)))
            setPane(allPanes[row]);
    });

    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &SettingsView::refreshPermissions);
    timer->start();
    connect(&AppNotifications::shared(), &AppNotifications::aiConnected, this, &SettingsView::handleAIConnected);
}

void SettingsView::setPane(Pane pane)
{
    m_state.pane = pane;
    const int row = int(pane);
    m_panes->setCurrentIndex(row);
    if (m_sidebar->currentRow() != row)
        m_sidebar->setCurrentRow(row);
}

void SettingsView::refreshPermissions()
{
    m_state.screenGranted = hasScreenRecordingAccess(int32_t(QCoreApplication::applicationPid()));
    m_state.accessGranted = isAccessibilityTrusted();
}

void SettingsView::showOnboarding()
{
    if (m_onShowOnboarding)
        m_onShowOnboarding();
}

void SettingsView::handleAIConnected()
{
    m_state.ai = AI::on;
    m_state.aiMessage.reset();
}

}
