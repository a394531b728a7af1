/*
 * Opens picture files through the running shell and checks what each one leads to: an upright
 * picture in an editor, or a beep and no capture for a file cut short. One test writes the
 * fixtures, then walks a table whose rows name the files, a check on the result and, for the
 * largest picture, something to do during the read. open turns each row into an Opened value, and
 * the shared counters for the hot key and the memory peak are filled by callbacks along the way.
 * The test needs an X display and xdotool for the key press.
 */
#include "app/AppDelegate.h"
#include "editorwindow/EditorWindowController.h"
#include "platform/HotKeys.h"
#include "support/FakeShellServices.h"
#include "support/PictureFiles.h"
#include "support/ResidentMemory.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTransform>
#include <functional>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::PictureFiles;

namespace {

int largestChannelDifference(QColor a, QColor b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

// The picture matches `expected` at the middle of each quadrant, within what lossy codecs change.
void expectQuadrants(const QImage& image, QSize size, const std::function<QColor(QPoint)>& expected, const char* name)
{
    ASSERT_EQ(image.size(), size) << name;
    for (const double fx : { 0.25, 0.75 })
        for (const double fy : { 0.25, 0.75 }) {
            // For a 96 by 64 picture the probes fall at x 24 and 72 and y 16 and 48, far from the
            // quadrant borders where lossy codecs blend colours.
            const QPoint probe(int(fx * image.width()), int(fy * image.height()));
            EXPECT_LE(largestChannelDifference(image.pixelColor(probe), expected(probe)), 16)
                << name << " at " << probe.x() << "," << probe.y();
        }
}

void expectQuadrants(const QImage& image, const QImage& expected, const char* name)
{
    expectQuadrants(image, expected.size(), [&](QPoint p) { return expected.pixelColor(p); }, name);
}

struct Opened {
    std::vector<Capture> captures;
    int beeps = 0;
};

// Opens the files as the file manager hands them over and waits until each gave an editor or a beep.
Opened open(test::LaunchedShell& shell, const QStringList& paths, const std::function<void()>& whileReading = {})
{
    // Editors and beeps are counted from here, so what earlier rows left in the beep counter
    // doesn't matter.
    const size_t editorsBefore = shell.delegate->editors().size();
    const int beepsBefore = shell.services->beeps;
    shell.delegate->openFiles(paths);
    // Runs after openFiles has returned and before anything waits for the files, which is why the
    // large picture's row can press a key while the read is still going on.
    if (whileReading)
        whileReading();
    const auto done = [&] {
        // A file adds either an editor or a beep, so two files are done at two editors, two beeps
        // or one of each.
        return shell.delegate->editors().size() - editorsBefore + size_t(shell.services->beeps - beepsBefore) >= size_t(paths.size());
    };
    EXPECT_TRUE(QTest::qWaitFor(done, 120000));
    Opened opened;
    for (size_t i = editorsBefore; i < shell.delegate->editors().size(); ++i)
        opened.captures.push_back(shell.delegate->editors()[i]->capture());
    opened.beeps = shell.services->beeps - beepsBefore;
    // Walks a copy of the list, so that closing a window can't change the sequence under the loop.
    // The captures were taken out before this, and the next row starts without these windows.
    for (EditorWindowController* editor : std::vector(shell.delegate->editors()))
        editor->window()->close();
    return opened;
}

}

TEST(OpeningPicturesX11, EachKindOfFileOpensUprightOrNotAtAllAndALargeOneLeavesTheAppAnswering)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/opening");
    QDir().mkpath(folder);
    const auto path = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    const QImage picture = PictureFiles::quadrants(96, 64);
    for (const auto& [name, type] : { std::pair { "whole.heic", "image/heic" }, { "whole.heif", "image/heif" },
             { "whole.avif", "image/avif" }, { "whole.gif", "image/gif" }, { "whole.webp", "image/webp" },
             { "whole.tiff", "image/tiff" } })
        ASSERT_TRUE(PictureFiles::write(path(name), QLatin1String(type), picture)) << name;
    ASSERT_TRUE(PictureFiles::writeInterlacedPng(path("interlaced.png"), picture));
    for (const char* name : { "whole.gif", "whole.webp", "whole.tiff", "interlaced.png", "whole.heic", "whole.avif" })
        ASSERT_TRUE(PictureFiles::writeCut(path(name), path(name) + QStringLiteral(".cut"), 0.6)) << name;
    ASSERT_TRUE(PictureFiles::writeJpegWithOrientation(path("turned.jpg"), picture, 6));
    constexpr int largeSide = 16000;
    ASSERT_TRUE(PictureFiles::writeLargePng(path("large.png"), largeSide));

    test::LaunchedShell shell = test::launchedShell();
    int hotKeyPresses = 0;
    size_t editorsWhenTheHotKeyAnswered = 0;
    HotKeys hotKeys;
    // The handler notes how many editors exist at the moment it runs. Zero at that point proves
    // the key was answered before the first picture arrived, not merely at some time during the
    // row.
    hotKeys.registerHotKeys({ { 20, HotKeys::control | HotKeys::option | HotKeys::command, [&] {
        ++hotKeyPresses;
        editorsWhenTheHotKeyAnswered = shell.delegate->editors().size();
    } } });

    // A positive angle turns clockwise in Qt's downward y axis, which is what Exif orientation 6
    // asks for. The 96 by 64 picture becomes 64 by 96, so a reader that ignores the tag already
    // fails the size check.
    const QImage upright = picture.transformed(QTransform().rotate(90));
    struct Row {
        const char* name;
        QStringList files;
        std::function<void(const Opened&)> check;
        std::function<void()> whileReading {};
    };
    // Name and expected picture are captured by value, because the returned check outlives this
    // call and runs only when its row is reached.
    const auto opensAs = [](const QImage& expected, const char* name) {
        return [expected, name](const Opened& opened) {
            ASSERT_EQ(opened.captures.size(), 1u) << name;
            EXPECT_EQ(opened.beeps, 0) << name;
            expectQuadrants(opened.captures[0].image, expected, name);
        };
    };
    // Exactly one beep and no capture: a decoder that hands over the part it could read would fail
    // here.
    const auto givesNoCapture = [](const char* name) {
        return [name](const Opened& opened) {
            EXPECT_TRUE(opened.captures.empty()) << name;
            EXPECT_EQ(opened.beeps, 1) << name;
        };
    };
    // 16000 × 16000 pixels at 4 bytes each are 1,024,000,000 bytes, or about 977 MiB.
    const double largeDecodedMegabytes = double(largeSide) * largeSide * 4 / (1 << 20);
    double residentBefore = 0;
    // The peak of the read alone, taken as the large picture arrives (what the editor then does
    // with it is the editor's own).
    double peakWhenRead = 0;
    // The width test keeps small pictures from overwriting the figure, among them the one that
    // follows the large picture in the same row.
    shell.services->pictureRead = [&](const std::optional<Capture>& capture) {
        if (capture && capture->image.width() == largeSide)
            peakWhenRead = test::peakResidentMegabytes() - residentBefore;
    };
    const std::vector<Row> rows {
        { "HEIC", { path("whole.heic") }, opensAs(picture, "HEIC") },
        { "HEIF", { path("whole.heif") }, opensAs(picture, "HEIF") },
        { "AVIF", { path("whole.avif") }, opensAs(picture, "AVIF") },
        { "cut GIF", { path("whole.gif.cut") }, givesNoCapture("cut GIF") },
        { "cut WebP", { path("whole.webp.cut") }, givesNoCapture("cut WebP") },
        { "cut TIFF", { path("whole.tiff.cut") }, givesNoCapture("cut TIFF") },
        { "cut interlaced PNG", { path("interlaced.png.cut") }, givesNoCapture("cut interlaced PNG") },
        { "cut HEIC", { path("whole.heic.cut") }, givesNoCapture("cut HEIC") },
        { "cut AVIF", { path("whole.avif.cut") }, givesNoCapture("cut AVIF") },
        { "JPEG with Exif orientation 6", { path("turned.jpg") }, opensAs(upright, "JPEG with Exif orientation 6") },
        { "16000² PNG, then a small picture",
            { path("large.png"), path("whole.heic") },
            [&](const Opened& opened) {
                ASSERT_EQ(opened.captures.size(), 2u);
                EXPECT_EQ(opened.captures[0].windowTitle, std::optional<QString>(QStringLiteral("large"))) << "in the order given";
                const QSize large(largeSide, largeSide);
                expectQuadrants(opened.captures[0].image, large, [&](QPoint p) { return PictureFiles::expectedAt(large, p); }, "16000² PNG");
                // The lower bound, about 879 MiB, shows that the measurement really caught the
                // decoded picture. The upper one, about 1270 MiB, leaves room for working buffers
                // but not for a second full copy.
                EXPECT_GT(peakWhenRead, 0.9 * largeDecodedMegabytes) << "the peak holds the picture itself";
                EXPECT_LT(peakWhenRead, 1.3 * largeDecodedMegabytes) << "the peak grew by " << peakWhenRead << " MiB";
                EXPECT_EQ(hotKeyPresses, 1);
                EXPECT_EQ(editorsWhenTheHotKeyAnswered, 0u) << "the hot key answered while the picture was read";
            },
            [&] {
                ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+alt+super+3") }), 0);
                EXPECT_TRUE(QTest::qWaitFor([&] { return hotKeyPresses == 1; }, 5000));
            } },
    };
    for (const Row& row : rows) {
        // The peak is reset and the baseline taken anew for each row, since a peak left from an
        // earlier row would count as growth in this one. open finishes before the check is called,
        // so the counters and the peak are final when the check reads them.
        test::resetPeakResidentMemory();
        residentBefore = test::residentMegabytes();
        row.check(open(shell, row.files, row.whileReading));
    }
}
