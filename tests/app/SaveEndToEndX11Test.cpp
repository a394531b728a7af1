// A picture opened from a file, dressed and saved with the keyboard and the pointer alone: the real
// application with its accessibility tree on, driven by xdotool, its controls found in the tree by
// the capture's own walk, the file read back by ImageMagick and the clipboard by xclip.
#include "AccessibilityHarness.h"
#include "model/CanvasLayout.h"
#include "platform/Preferences.h"
#include "support/AppWindows.h"
#include "support/ImageMagick.h"
#include "support/RunningPixoranda.h"
#include "support/TestEnvironment.h"
#include "support/Xclip.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

QSize identifiedSize(const QString& path)
{
    const QStringList size = runForOutput(QStringLiteral("identify"), { QStringLiteral("-format"), QStringLiteral("%w %h"), path }).split(u' ');
    return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
}

int channelDistance(QColor a, QColor b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

// The one window of the process that `before` did not list.
QString newWindow(qint64 pid, const QStringList& before)
{
    for (const QString& window : visibleWindows(pid))
        if (!before.contains(window))
            return window;
    return {};
}

}

TEST(AppEndToEnd, AFileDressedInSkyIsSavedToAChosenFolderWithTheClipboardsPixels)
{
    ASSERT_TRUE(startWindowManager());
    const QString folder = temporaryHome() + QStringLiteral("/end-to-end");
    const QString chosen = folder + QStringLiteral("/Chosen folder");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(chosen));
    const QString picture = folder + QStringLiteral("/Launch shot.png");
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("shot-2560x1600.png")), picture));
    Preferences::shared().setBool(QStringLiteral("showsInspector"), false);
    Preferences::shared().remove(QStringLiteral("editorWindowSize"));
    Preferences::shared().sync();

    RunningPixoranda app({ .arguments = { picture }, .accessibleTree = true });
    const std::optional<WindowInfo> editor = listedWindowOf(app.pid());
    ASSERT_TRUE(editor) << "the editor of the file";
    const Rect& bounds = editor->bounds;
    const QStringList editorWindows = visibleWindows(app.pid());
    ASSERT_EQ(editorWindows.size(), 1);
    const QString editorWindow = editorWindows.front();
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), editorWindow });
    ASSERT_TRUE(waitUntil([&] { return isActiveWindow(editorWindow); }, slowDeadlineMs));
    // The header is in the tree once the window has shown: keys reach the editor from here on.
    ASSERT_TRUE(findOnScreen(bounds, QStringLiteral("Rectangle")));
    EXPECT_FALSE(named(walkWindows(bounds), QStringLiteral("Colour"))) << "the inspector starts hidden";

    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+s") });
    const std::optional<QRectF> colour = findOnScreen(bounds, QStringLiteral("Colour"));
    ASSERT_TRUE(colour) << "Show Inspector shows the background's styles";
    clickAt(colour->center());
    // The gradients have a "Sky" too: wait for a swatch only the colours have.
    ASSERT_TRUE(findOnScreen(bounds, QStringLiteral("Soft white"))) << "the colour swatches";
    const std::optional<QRectF> sky = findOnScreen(bounds, QStringLiteral("Sky"));
    ASSERT_TRUE(sky) << "the colour swatches";
    clickAt(sky->center());

    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+s") });
    const std::optional<QRectF> nameField = findOnScreen(bounds, QStringLiteral("Name"), QStringLiteral("AXTextField"));
    ASSERT_TRUE(nameField) << "the export sheet";
    // The sheet gives the field the focus once its preview is made; a click there first keeps the
    // typing from reaching the canvas on a slow machine.
    clickAt(nameField->center());
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+a") });
    xdotool({ QStringLiteral("type"), QStringLiteral("Sky export") });
    ASSERT_TRUE(waitUntil([&] {
        const AXSnapshotter::Result walk = walkWindows(bounds);
        const UIElementSnapshot* name = named(walk, QStringLiteral("Name"), QStringLiteral("AXTextField"));
        return name && name->value == QStringLiteral("Sky export");
    }, slowDeadlineMs)) << "the typed name";

    const std::optional<QRectF> where = findOnScreen(bounds, QStringLiteral("Where"));
    ASSERT_TRUE(where);
    QStringList before = visibleWindows(app.pid());
    clickAt(where->center());
    QString menu;
    ASSERT_TRUE(waitUntil([&] { return !(menu = newWindow(app.pid(), before)).isEmpty(); }, slowDeadlineMs)) << "the folder menu";
    // "Other…" is its last row: Up from no row picks it.
    before = visibleWindows(app.pid());
    xdotool({ QStringLiteral("key"), QStringLiteral("Up") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });

    QString dialog;
    ASSERT_TRUE(waitUntil([&] {
        dialog = newWindow(app.pid(), before);
        return !dialog.isEmpty() && dialog != menu && isActiveWindow(dialog);
    }, slowDeadlineMs)) << "the folder dialog, active";
    // Its file name field has the focus; what it holds is replaced.
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+a") });
    xdotool({ QStringLiteral("type"), chosen });
    // Return accepts the folder; a first one may only close the field's completions.
    for (int press = 0; press < 3 && visibleWindows(app.pid()).contains(dialog); ++press) {
        xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
        (void)waitUntil([&] { return !visibleWindows(app.pid()).contains(dialog); }, 10000);
    }
    ASSERT_FALSE(visibleWindows(app.pid()).contains(dialog)) << "the dialog took the folder";
    ASSERT_TRUE(waitUntil([&] { return isActiveWindow(editorWindow); }, slowDeadlineMs));
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });

    const QString saved = chosen + QStringLiteral("/Sky export.png");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(saved); }, slowDeadlineMs)) << "saved";
    EXPECT_EQ(QDir(chosen).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Sky export.png") }) << "one file";

    FrameStyle style;
    style.kind = FrameStyle::Kind::color;
    style.colorIndex = 1;
    ASSERT_EQ(FrameStyle::colorPresets()[size_t(style.colorIndex)].name, "Sky");
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const Size shot { 2560, 1600 };
    const Size canvas = canvasLayout(style, Size { double(screen.width()), double(screen.height()) }, shot).canvas;
    const QSize expected(qRound(canvas.width), qRound(canvas.height));
    ASSERT_GT(expected.width(), 2560) << "the backdrop's padding";
    ASSERT_EQ(identifiedSize(saved), expected);
    const QImage file = readByImageMagick(saved, expected);
    ASSERT_FALSE(file.isNull());
    // Inside the canvas's rounded corner, clear of the shadow.
    const QColor corner = file.pixelColor(20, 20);
    EXPECT_EQ(corner.alpha(), 255);
    EXPECT_LE(channelDistance(corner, QColor(0xCF, 0xE3, 0xFF)), 2) << corner.name().toStdString();

    // The clipboard holds the edited picture as the file has it (it is written behind the edits).
    QImage pasted;
    EXPECT_TRUE(waitUntil([&] {
        pasted = QImage::fromData(pasteFromClipboard("image/png"), "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return pasted == file;
    }, slowDeadlineMs)) << pasted.width() << " × " << pasted.height();
}
