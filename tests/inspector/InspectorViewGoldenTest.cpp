/*
 * Compares the whole inspector column with stored pictures, once fresh and once with the 3D mockup
 * on and the background off. Both pictures go through one helper, which shows the column in a
 * window, settles its layout and grabs it.
 */
#include "inspector/InspectorView.h"
#include "platform/ReduceMotion.h"
#include "support/EditorFixture.h"
#include "support/GoldenImage.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

// Gives a fixed answer, so the pictures do not depend on the setting of the machine that runs
// them.
class NoReduceMotion final : public ReduceMotion {
public:
    bool isOn() const override { return false; }
};

// The column as a fresh window shows it, tall enough for every section, without a text cursor.
QImage columnPicture(EditorModel& model)
{
    NoReduceMotion motion;
    QWidget window;
    // The window owns the view and deletes it on return. The motion object is declared before the
    // window, so it outlives the view that was given it.
    auto* view = new InspectorView(model, motion, &window);
    window.resize(InspectorView::width, 1240);
    view->setGeometry(0, 0, InspectorView::width, 1240);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    // Layout requests are posted events; delivering them between two rounds of event processing
    // lets the sections reach their final geometry before the grab.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    return view->grab().toImage();
}

}

TEST(InspectorViewGolden, AFreshColumnAndTheMockupOpenWithShadowDimmed)
{
    EditorFixture fixture;
    const auto fresh = fixture.makeModel(makeCapture(), withBackground(true));
    compareWithGolden(columnPicture(*fresh), QStringLiteral("inspector-column-fresh.png"));

    const auto tilted = fixture.makeModel(makeCapture(), withBackground(false));
    Mockup3D mockup = tilted->mockup();
    mockup.on = true;
    tilted->setMockup(mockup);
    tilted->setStyle(withBackground(false)); // the tilt turned the background on
    compareWithGolden(columnPicture(*tilted), QStringLiteral("inspector-column-mockup.png"));
}

}
