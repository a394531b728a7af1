// The real modal question, answered with keys as a user would.
#include "platform/DesktopDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QTextLayout>
#include <cmath>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A button's position is the answer that ask() returns: 0 for Cancel, 1 for Replace.
const DesktopDialogs::Question replaceQuestion {
    .message = QStringLiteral("“Shot.png” already exists. Replace it?"),
    .informativeText = QStringLiteral("Replacing it will overwrite its contents."),
    .buttons = { QStringLiteral("Cancel"), QStringLiteral("Replace") },
    .defaultButton = 0,
};

// Asks, and once the alert is up lets `answer` act on it.
int askAndAnswer(const std::function<void(QMessageBox&)>& answer)
{
    // ask() returns only once the alert is answered, so the answer is queued before the call and
    // runs from the event loop that the alert keeps going. The references it captures stay valid
    // meanwhile.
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

// Gives null when no button has exactly this title, so callers check before they click.
QPushButton* buttonTitled(QMessageBox& alert, const QString& title)
{
    for (QAbstractButton* button : alert.buttons())
        if (button->text() == title)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

}

// Neither key may lead to the overwriting answer. The click on "Replace" shows that 1 does come
// back when chosen, so the zeros above it mean something.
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

namespace {

// The widest line a label shows of its text at its own width, as it breaks lines.
int widestLine(const QLabel& label)
{
    // Lays the text out anew with the label's font and width. Word wrap breaks only where the text
    // allows it, so a word too long for the line keeps its full width and the result exceeds the
    // label's. Fractions are rounded up.
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const int width = label.contentsRect().width();
    int widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width decides how much text this line takes, so it has to come before the
        // next line is created.
        line.setLineWidth(width);
        widest = std::max(widest, int(std::ceil(line.naturalTextWidth())));
    }
    layout.endLayout();
    return widest;
}

}

// In UTF-8 the names take 251 + 4 = 255 bytes, 125 × 2 + 4 = 254 and 36 + 70 × 3 + 4 = 250. The
// first two offer no space to break at.
TEST(DesktopDialogs, AnAlertWrapsNamesTooLongForOneLine)
{
    // File names of up to 255 bytes, in scripts with and without spaces between words.
    const QString names[] = {
        QString(251, u'x') + QStringLiteral(".png"),
        QString(125, QChar(0x0436)) + QStringLiteral(".png"),
        QStringLiteral("Screenshot 2026-12-24 at 5.20.46 PM ") + QString(70, QChar(0x6F22)) + QStringLiteral(".png"),
    };
    for (const QString& name : names) {
        QStringList shown;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 5000));
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            for (const QLabel* label : alert->findChildren<QLabel*>()) {
                // Labels without visible text are left out, so that the count below covers the
                // message and its details alone.
                if (label->text().isEmpty() || !label->isVisible())
                    continue;
                shown << label->text();
                EXPECT_LE(widestLine(*label), label->contentsRect().width()) << label->text().toStdString();
            }
            alert->accept();
        });
        DesktopDialogs::shared().showAlert(QStringLiteral("Couldn't save ") + name,
            QStringLiteral("Cannot create /home/someone/Desktop/") + name + QStringLiteral(": File exists"));
        // Without this count the test would also pass if no label had been measured.
        EXPECT_EQ(shown.size(), 2) << name.toStdString();
    }
}
