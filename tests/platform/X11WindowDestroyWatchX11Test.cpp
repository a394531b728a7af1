// A window of ours that another client destroys (xdotool windowclose) is closed as its close button
// would close it, and a window shown again afterwards shows in a native window of its own.
#include "platform/X11WindowDestroyWatch.h"

#include "support/Xdotool.h"
#include "support/Xwininfo.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Counts its close events and, when told to refuse, ignores them, as a window does that wants to
// stay open.
class CountingWindow final : public QWidget {
public:
    explicit CountingWindow(bool refusesToClose)
        : m_refuses(refusesToClose)
    {
        setGeometry(200, 200, 240, 160);
    }
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeEvents;
        if (m_refuses)
            event->ignore();
        else
            event->accept();
    }

private:
    bool m_refuses;
};

}

TEST(X11WindowDestroyWatch, AWindowDestroyedByAnotherClientIsClosedAndCanShowAgain)
{
    X11WindowDestroyWatch::install();
    struct Case {
        const char* name;
        bool refusesToClose;
        bool deletesOnClose;
    };
    for (const auto& [name, refuses, deletes] : std::initializer_list<Case> {
             { "a window that closes", false, false },
             { "a window that refuses to close", true, false },
             { "a window deleted when it closes", false, true },
         }) {
        SCOPED_TRACE(name);
        // Allocated on the heap because WA_DeleteOnClose makes Qt delete the widget; the QPointer
        // turns null when that happens.
        QPointer<CountingWindow> window = new CountingWindow(refuses);
        window->setAttribute(Qt::WA_DeleteOnClose, deletes);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data(), 5000));
        // Taken now, as the native window is about to go and its id is compared with the new one
        // later.
        const WId destroyed = window->windowHandle()->winId();

        test::xdotool({ QStringLiteral("windowclose"), QString::number(destroyed) });
        // The null check comes first, so a widget already deleted is not asked whether it is
        // visible.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 5000)) << "closed";
        if (deletes) {
            // Qt deletes a closed widget through the event loop, so it can be hidden a while
            // before it is gone.
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
            continue;
        }
        // Expected of the refusing window too: it is asked once, and is hidden even though it
        // ignored the event.
        EXPECT_EQ(window->closeEvents, 1);

        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data(), 5000));
        const WId shownAgain = window->windowHandle()->winId();
        EXPECT_NE(shownAgain, destroyed);
        EXPECT_EQ(window->winId(), shownAgain) << "the widget knows its new window";
        EXPECT_TRUE(test::isViewable(shownAgain));
        // The window has no parent, so the two cases that do not delete it on closing have to do
        // it here.
        delete window.data();
    }
}
