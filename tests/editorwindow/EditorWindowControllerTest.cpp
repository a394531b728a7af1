#include "editorwindow/EditorWindowController.h"

#include "editor/EditorModel.h"
#include "support/SmallCapture.h"

#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

namespace pixoranda {

namespace {

QAction* action(QWidget& window, const char* name)
{
    for (QAction* candidate : window.actions())
        if (candidate->objectName() == QLatin1String(name))
            return candidate;
    return nullptr;
}

TEST(EditorWindowController, OwnsTheModelOfItsCaptureAndUndoesThroughIt)
{
    EditorWindowController controller(test::smallCapture());
    EditorModel& model = controller.model();
    EXPECT_EQ(model.capture().image.size(), QSize(400, 300));
    EXPECT_EQ(&controller.capture(), &model.capture());
    const Annotation mark = Annotation::make(AnnotationKind::box, Rect(0.2, 0.2, 0.3, 0.3), AnnotationColor::red);
    model.commitAnnotations({ mark });
    ASSERT_NE(model.rendered().pixelColor(80 - 10, 100), QColor(200, 210, 220));

    QAction* undo = action(*controller.window(), "undo");
    QAction* redo = action(*controller.window(), "redo");
    ASSERT_TRUE(undo && redo);
    undo->trigger();
    EXPECT_TRUE(model.annotations().empty());
    EXPECT_EQ(model.rendered().pixelColor(80 - 10, 100), QColor(200, 210, 220));
    redo->trigger();
    EXPECT_EQ(model.annotations(), std::vector<Annotation> { mark });
}

TEST(EditorWindowController, ReportsItsCloseOnce)
{
    EditorWindowController controller(test::smallCapture());
    int closes = 0;
    controller.onClose = [&](EditorWindowController* closed) {
        EXPECT_EQ(closed, &controller);
        ++closes;
    };
    controller.showWindow();
    controller.window()->close();
    controller.window()->close();
    EXPECT_EQ(closes, 1);
}

}

}
