// The real modal question, answered with keys as a user would.
#include "platform/DesktopDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

const DesktopDialogs::Question replaceQuestion {
    .message = QStringLiteral("“Shot.png” already exists. Replace it?"),
    .informativeText = QStringLiteral("Replacing it will overwrite its contents."),
    .buttons = { QStringLiteral("Cancel"), QStringLiteral("Replace") },
    .defaultButton = 0,
};

// Asks, and once the alert is up lets `answer` act on it.
int askAndAnswer(const std::function<void(QMessageBox&)>& answer)
{
    QString shownText;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 5000));
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        shownText = alert->text() + u'|' + alert->informativeText();
        answer(*alert);
    });
    const int chosen = DesktopDialogs::shared().ask(replaceQuestion);
    EXPECT_EQ(shownText, replaceQuestion.message + u'|' + replaceQuestion.informativeText);
    return chosen;
}

QPushButton* buttonTitled(QMessageBox& alert, const QString& title)
{
    for (QAbstractButton* button : alert.buttons())
        if (button->text() == title)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

}

TEST(DesktopDialogs, ReturnAndEscapeChooseTheSafeButton)
{
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape })
        EXPECT_EQ(askAndAnswer([key](QMessageBox& alert) { QTest::keyClick(&alert, key); }), 0) << key;
    EXPECT_EQ(askAndAnswer([](QMessageBox& alert) {
        QPushButton* replace = buttonTitled(alert, QStringLiteral("Replace"));
        ASSERT_TRUE(replace);
        replace->click();
    }),
        1);
}
