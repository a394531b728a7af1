/*
 * Sends key strokes through the X server and checks both ends: what a focused line edit in this
 * process receives, and which modifiers the server still holds down. The fixture activates and
 * focuses the field, then installs a recorder as its event filter. Strokes come back through the
 * event loop, so the tests wait on the recorder's list. Held modifiers belong to the whole
 * display, so a test must not leave any behind for the next.
 */
#include "platform/XTestKeySender.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using namespace pixoranda;

namespace {

constexpr Qt::KeyboardModifiers none {};

// What the focused widget was told: every key press with its modifiers, modifier keys left out.
class KeyRecorder final : public QObject {
public:
    struct Press {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const Press&) const = default;
    };
    std::vector<Press> presses;

protected:
    // Returns false in every case, so the field still gets the key and its text can be checked as
    // well.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta
            && key != Qt::Key_Super_L)
            presses.push_back({ key, press->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier) });
        return false;
    }
};

// The assertion returns only from this helper: the calling test is marked as failed but carries
// on.
void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

// Lets go of every modifier a test pressed through xdotool, also when the test fails.
struct ModifiersUpAfterwards {
    ~ModifiersUpAfterwards()
    {
        QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super+shift") });
    }
};

class XTestKeySenderX11 : public testing::Test {
protected:
    void SetUp() override
    {
        m_field.setWindowTitle(QStringLiteral("Key sender peer"));
        m_field.resize(300, 40);
        m_field.show();
        m_field.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_field));
        m_field.setFocus();
        m_field.installEventFilter(&m_recorder);
    }

    QLineEdit m_field;
    // Destroyed before the field it filters, which Qt allows: it drops a filter object that is
    // deleted.
    KeyRecorder m_recorder;
};

}

TEST_F(XTestKeySenderX11, StrokesReachTheFocusedWidgetWithExactlyTheirModifiers)
{
    ASSERT_TRUE(XTestKeySender::isAvailable());
    struct Case {
        uint32_t keySymbol;
        Qt::KeyboardModifiers modifiers;
        KeyRecorder::Press seen;
    };
    // The symbols are those of the unshifted letters, such as 0x62 for b, with Shift given as a
    // modifier; Qt names the key by its capital either way.
    const std::vector<Case> cases {
        { 0x61, none, { Qt::Key_A, none } },
        { 0x62, Qt::ShiftModifier, { Qt::Key_B, Qt::ShiftModifier } },
        { 0x69, Qt::ControlModifier | Qt::ShiftModifier, { Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier } },
        { 0x6d, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, { Qt::Key_M, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier } },
        { 0xff1b, none, { Qt::Key_Escape, none } },
    };
    for (const Case& c : cases) {
        m_recorder.presses.clear();
        EXPECT_TRUE(XTestKeySender::postKeyStroke(c.keySymbol, c.modifiers));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_recorder.presses.empty(); }, 2000)) << c.keySymbol;
        // Leaves time for a second, unwanted press to arrive, so that the comparison below would
        // catch it.
        QTest::qWait(50);
        EXPECT_EQ(m_recorder.presses, (std::vector { c.seen })) << std::hex << c.keySymbol;
        // Nothing the stroke pressed is left down.
        EXPECT_EQ(XTestKeySender::heldModifiers(), none) << std::hex << c.keySymbol;
    }
    // Only the first two strokes type anything: a, then b with Shift as B. The Control
    // combinations and Escape add no text.
    EXPECT_EQ(m_field.text(), QStringLiteral("aB"));
}

TEST_F(XTestKeySenderX11, HeldModifiersAreReadFromTheServerAndReleased)
{
    ModifiersUpAfterwards cleanup;
    struct Case {
        QString keys;
        Qt::KeyboardModifiers held;
    };
    for (const auto& [keys, held] : std::initializer_list<Case> {
             { QStringLiteral("ctrl+alt"), Qt::ControlModifier | Qt::AltModifier },
             { QStringLiteral("shift+super"), Qt::ShiftModifier | Qt::MetaModifier },
             { QStringLiteral("ctrl+alt+super"), Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier } }) {
        xdotool({ QStringLiteral("keydown"), keys });
        EXPECT_TRUE(QTest::qWaitFor([held = held] { return XTestKeySender::heldModifiers() == held; }, 2000)) << keys.toStdString();
        XTestKeySender::releaseHeldModifiers();
        // Read without waiting: the release must have taken effect by the time the call returns.
        EXPECT_EQ(XTestKeySender::heldModifiers(), none) << keys.toStdString();
    }

    // Once released, a stroke carries only its own modifiers.
    xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super") });
    ASSERT_TRUE(QTest::qWaitFor([] { return XTestKeySender::heldModifiers() != none; }, 2000));
    XTestKeySender::releaseHeldModifiers();
    m_recorder.presses.clear();
    ASSERT_TRUE(XTestKeySender::postKeyStroke(0x76, Qt::ControlModifier));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_recorder.presses.empty(); }, 2000));
    // A modifier left down by the release would show here, for example as Ctrl+Alt+V.
    EXPECT_EQ(m_recorder.presses, (std::vector<KeyRecorder::Press> { { Qt::Key_V, Qt::ControlModifier } }));
}

TEST_F(XTestKeySenderX11, AKeyTheKeyboardLacksSendsNothing)
{
    // A symbol of a script no key of the test keyboard carries (U+0D85, Sinhala A).
    EXPECT_FALSE(XTestKeySender::postKeyStroke(0x1000d85));
    // There is no event to wait for when none is expected, so a fixed pause gives a wrong one time
    // to show up.
    QTest::qWait(100);
    EXPECT_TRUE(m_recorder.presses.empty());
    EXPECT_EQ(XTestKeySender::heldModifiers(), none);
}
