// The editor window on a managed display: leaving it or closing it turns the clipboard's promise
// into real data, and its Copy action copies. openbox activates windows as xdotool asks.
#include "editorwindow/EditorWindowController.h"

#include "editor/EditorModel.h"
#include "support/SmallCapture.h"
#include "support/DesktopPeers.h"
#include "support/Xclip.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace pixoranda {

namespace {

void activate(QWidget& window)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId()) }),
        0);
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
}

bool holdsPlainData()
{
    const QStringList offered = test::clipboardTargets();
    return offered.contains(QStringLiteral("image/png")) && !offered.contains(QStringLiteral("org.nspasteboard.TransientType"));
}

Annotation redBox() { return Annotation::make(AnnotationKind::box, Rect(0.2, 0.2, 0.3, 0.3), AnnotationColor::red); }

class EditorWindowControllerX11 : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.isReady()); }

    test::WindowManagerProcess manager;
};

}

TEST_F(EditorWindowControllerX11, LeavingTheWindowAfterAnEditLeavesRealData)
{
    EditorWindowController controller(test::smallCapture());
    controller.showWindow();
    activate(*controller.window());
    EditorModel& model = controller.model();
    model.commitAnnotations({ redBox() });
    ASSERT_TRUE(model.liveOwnsClipboard());

    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window"));
    other.resize(200, 100);
    other.show();
    activate(other);
    ASSERT_TRUE(test::waitUntil([&] { return !model.liveOwnsClipboard(); })) << "finalized when left";
    EXPECT_TRUE(holdsPlainData());
    EXPECT_EQ(QImage::fromData(test::pasteFromClipboard("image/png"), "png").convertToFormat(QImage::Format_ARGB32_Premultiplied),
        model.outputImage());
}

TEST_F(EditorWindowControllerX11, CopyCopiesAndClosingFinalizes)
{
    auto controller = std::make_unique<EditorWindowController>(test::smallCapture());
    controller->showWindow();
    activate(*controller->window());
    EditorModel& model = controller->model();
    QAction* copy = nullptr;
    for (QAction* action : controller->window()->actions())
        if (action->objectName() == QLatin1String("copy"))
            copy = action;
    ASSERT_TRUE(copy);
    copy->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return !model.liveOwnsClipboard(); }));
    EXPECT_EQ(model.copyState(), EditorModel::CopyState::copied);
    EXPECT_TRUE(holdsPlainData());

    model.commitAnnotations({ redBox() });
    ASSERT_TRUE(model.liveOwnsClipboard());
    const QImage expected = model.outputImage();
    bool closed = false;
    controller->onClose = [&](EditorWindowController*) { closed = true; };
    controller->window()->close();
    ASSERT_TRUE(closed);
    controller.reset();
    ASSERT_TRUE(test::waitUntil(holdsPlainData)) << "the final copy outlives the window";
    EXPECT_EQ(QImage::fromData(test::pasteFromClipboard("image/png"), "png").convertToFormat(QImage::Format_ARGB32_Premultiplied),
        expected);
}

}
