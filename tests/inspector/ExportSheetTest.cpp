// The export sheet over a real editor model: what it shows for each format, scale and folder, the
// debounced size estimate, and saves that land in real folders of a temporary home, read back by
// decoders other than ours.
#include "controls/ToggleSwitch.h"
#include "export/ExportFileName.h"
#include "inspector/ExportFormatTile.h"
#include "inspector/ExportSheet.h"
#include "inspector/ExportSheetValues.h"
#include "platform/XdgUserDirs.h"
#include "support/EditorFixture.h"
#include "support/FileEvents.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace pixoranda::test {

namespace {

// Takes the place of the folder dialog: it returns the prepared answer at once and counts how
// often it was asked, so a test can tell a choice that needs the dialog from one that does not.
class ScriptedChooser final : public ExportFolderChooser {
public:
    std::optional<QString> chooseFolder(QWidget*, const QString&) override
    {
        ++asked;
        return answer;
    }
    // Empty, as it starts out, means that the user cancelled.
    std::optional<QString> answer;
    int asked = 0;
};

// An encoder for the estimate that waits until released and counts how many run at once.
struct SlowEncoder {
    // The counters are atomic because an encode can run on another thread while the test reads
    // them and changes fail.
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<int> calls = 0;
    std::atomic<bool> fail = false;
    std::chrono::milliseconds duration { 0 };

    // The returned function holds a pointer to this object, so the object has to outlive each run
    // of it.
    ExportSizeEstimator::Encoder encoder()
    {
        return [this](const ExportSizeEstimator::Input& input) -> std::optional<qint64> {
            ++calls;
            const int now = ++running;
            int most = mostAtOnce;
            // Raises the maximum without a lock. If another thread changed it in between, the
            // failed exchange reloads most and the loop compares again, so a smaller count never
            // overwrites a larger one: with now 2 and most 1 it writes 2, with most already 2 it
            // does nothing.
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) { }
            std::this_thread::sleep_for(duration);
            // Counted down before the failure check, so that a failing encode also leaves running
            // at zero.
            --running;
            if (fail)
                return std::nullopt;
            // The size names the request it came from: quality 85 gives 85,000 bytes and quality
            // 50 gives 50,000. The tests use this to tell a new result from a stale one.
            return qint64(input.options.quality * 1000);
        };
    }
};

// A file that is missing or cannot be opened reads as empty, which then fails the comparisons with
// expected contents.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are listed too, so a leftover temporary file with a leading dot or a
// dangling link cannot go unnoticed.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

// Waits for the pool and then runs the event loop, where a worker's result is delivered. Handling
// that result may start more work, so the pair is repeated; a single round could stop halfway
// through a save.
void finishSaves()
{
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

class ExportSheetTest : public ::testing::Test {
protected:
    // Points the options at the temporary folder before the sheet is built, so the sheet starts
    // with a folder it can save to. The chooser is replaced whatever services the caller passes,
    // so no real dialog can open and block the test.
    void open(const CaptureSpec& spec = {}, ExportSheetServices services = {})
    {
        services.chooser = &chooser;
        model = fixture.makeModel(spec);
        model->openExport();
        ExportOptions options = model->exportOptions();
        options.folder = ExportFolder::other;
        options.otherFolderPath = folder.path();
        model->setExportOptions(options);
        sheet = std::make_unique<ExportSheet>(*model, nullptr, std::move(services));
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        QCoreApplication::processEvents();
    }
    void pressReturnIn(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Return); }
    // Built from the model's current export name, so call it after setExportName.
    QString savedPath(ExportFormat format) const
    {
        return QDir(folder.path()).filePath(exportFileName(model->exportName(), format));
    }

    // The order matters at the end of a test: members are destroyed from the last to the first, so
    // the sheet goes before the model it refers to, and the model before the fixture that made it.
    EditorFixture fixture;
    ScriptedChooser chooser;
    QTemporaryDir folder;
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<ExportSheet> sheet;
};

}

TEST_F(ExportSheetTest, EachFormatShowsItsTileExtensionNoteAndRows)
{
    struct Case {
        ExportFormat format;
        const char* tile;
        const char* extension;
        const char* caption;
        bool quality;
        bool transparency;
    };
    open();
    EXPECT_EQ(sheet->width(), ExportSheet::sheetWidth);
    EXPECT_LE(sheet->layout()->minimumSize().width(), ExportSheet::sheetWidth) << "everything fits the width";
    // All formats run through one open sheet, so each click also has to undo the rows and the
    // selection of the format before it.
    for (const auto& [format, tileName, extension, caption, quality, transparency] : std::initializer_list<Case> {
             { ExportFormat::png, "PNG", ".png", "Lossless, crisp", false, true },
             { ExportFormat::jpeg, "JPEG", ".jpg", "Best for photos", true, false },
             { ExportFormat::heic, "HEIC", ".heic", "Smallest size", true, true },
             { ExportFormat::webp, "WebP", ".webp", "Small, for web", true, true },
             { ExportFormat::avif, "AVIF", ".avif", "Newest for web", true, true },
             { ExportFormat::gif, "GIF", ".gif", "256 colours", false, true },
             { ExportFormat::tiff, "TIFF", ".tiff", "Print, archive", false, true },
             { ExportFormat::pdf, "PDF", ".pdf", "Documents", false, false },
             { ExportFormat::svg, "SVG", ".svg", "Vector shapes", false, true },
             { ExportFormat::bmp, "BMP", ".bmp", "Uncompressed", false, false },
         }) {
        ExportFormatTile* tile = sheet->tile(format);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->accessibleName(), QString::fromUtf8(tileName));
        EXPECT_EQ(tile->caption(), QString::fromUtf8(caption));
        EXPECT_EQ(tile->toolTip(), QString::fromUtf8(caption));
        // The sheet opens with PNG, so the first click lands on the tile that is already selected
        // and must not uncheck it.
        QTest::mouseClick(tile, Qt::LeftButton);
        EXPECT_EQ(model->exportOptions().format, format);
        EXPECT_TRUE(tile->isSelected() && tile->isChecked()) << tileName;
        EXPECT_EQ(sheet->extensionChip()->text(), QString::fromUtf8(extension));
        EXPECT_TRUE(sheet->sizeLine()->text().endsWith(QStringLiteral(" · ") + note(format))) << sheet->sizeLine()->text().toStdString();
        EXPECT_EQ(sheet->qualityRow()->isVisible(), quality) << tileName;
        EXPECT_EQ(sheet->transparencySwitch()->isVisible(), transparency) << tileName;
        // Rows come and go with the format, and the window has to follow in both directions,
        // without a gap left by a hidden row.
        EXPECT_EQ(sheet->height(), sheet->sizeHint().height()) << tileName;
        // Asks every tile, not just the clicked one: exactly one may be selected.
        EXPECT_EQ(std::ranges::count_if(exportFormatNames, [&](const auto& entry) { return sheet->tile(entry.first)->isSelected(); }), 1);
    }
}

TEST_F(ExportSheetTest, AFormatThisSystemCannotWriteIsDisabledAndSaysWhy)
{
    ExportSheetServices services;
    // Only WebP is refused, and independently of the codecs installed here. The last check uses
    // HEIC to show that the other tiles are not affected.
    services.isWritable = [](ExportFormat format) { return format != ExportFormat::webp; };
    open({}, services);
    ExportFormatTile* webp = sheet->tile(ExportFormat::webp);
    EXPECT_FALSE(webp->isEnabled());
    EXPECT_EQ(webp->caption(), QStringLiteral("Not on this system"));
    EXPECT_EQ(webp->toolTip(), QStringLiteral("This system can't write WebP files without an extra library"));
    // The click on the disabled tile must not reach the options, so the format stays PNG.
    QTest::mouseClick(webp, Qt::LeftButton);
    EXPECT_EQ(model->exportOptions().format, ExportFormat::png);
    EXPECT_TRUE(sheet->tile(ExportFormat::heic)->isEnabled());
}

TEST_F(ExportSheetTest, ScaleAndQualityWriteTheOptions)
{
    open({ .pixels { 800, 500 }, .density = 2 });
    EXPECT_EQ(sheet->oneTimesSegment()->text(), QStringLiteral("1×"));
    EXPECT_EQ(sheet->retinaSegment()->text(), QStringLiteral("2× Retina"));
    EXPECT_TRUE(sheet->retinaSegment()->isChecked());
    // The size at 2×, which is what the sheet opens with; the 1× size is derived from it below.
    const QSize output = sheet->outputPixels();
    ASSERT_FALSE(output.isEmpty());
    EXPECT_TRUE(sheet->sizeLine()->text().startsWith(QStringLiteral("%1 × %2 px").arg(output.width()).arg(output.height())));

    QTest::mouseClick(sheet->oneTimesSegment(), Qt::LeftButton);
    EXPECT_FALSE(model->exportOptions().retina);
    // Halves are rounded up: a side of 801 pixels becomes 401, not 400.
    const QSize half((output.width() + 1) / 2, (output.height() + 1) / 2);
    EXPECT_TRUE(sheet->sizeLine()->text().startsWith(QStringLiteral("%1 × %2 px").arg(half.width()).arg(half.height())))
        << sheet->sizeLine()->text().toStdString();

    // Quality has no row for PNG, so the sheet moves to a format that has one.
    QTest::mouseClick(sheet->tile(ExportFormat::jpeg), Qt::LeftButton);
    sheet->qualitySlider()->setValue(sheet->qualitySlider()->minimum());
    EXPECT_EQ(model->exportOptions().quality, 10);
    EXPECT_EQ(sheet->qualityText()->text(), QStringLiteral("10%"));
    ExportOptions options = model->exportOptions();
    // Shown as 99%, so the text cuts the fraction off instead of rounding to 100%. The slider
    // follows the model here and must not write its own coarser value back.
    options.quality = 99.6;
    model->setExportOptions(options);
    EXPECT_EQ(sheet->qualityText()->text(), QStringLiteral("99%"));
    EXPECT_EQ(model->exportOptions().quality, 99.6) << "showing a quality never rounds it";

    // Back to PNG, because JPEG hides the transparency switch.
    QTest::mouseClick(sheet->tile(ExportFormat::png), Qt::LeftButton);
    const bool kept = model->exportOptions().keepTransparency;
    EXPECT_EQ(sheet->transparencySwitch()->isChecked(), kept);
    EXPECT_EQ(sheet->transparencySwitch()->accessibleName(), QStringLiteral("Keep transparent corners"));
    QTest::mouseClick(sheet->transparencySwitch(), Qt::LeftButton);
    EXPECT_EQ(model->exportOptions().keepTransparency, !kept);
    // The other direction: the option is changed in the model, and the switch has to follow
    // without a click.
    options = model->exportOptions();
    options.keepTransparency = kept;
    model->setExportOptions(options);
    EXPECT_EQ(sheet->transparencySwitch()->isChecked(), kept) << "the switch shows the options";
}

TEST_F(ExportSheetTest, TheNameFieldTakesTheFocusWithItsTextSelected)
{
    open();
    // The window system may give the focus a little later than the window, so this waits up to two
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->nameField()->hasFocus(); }, 2000));
    EXPECT_EQ(sheet->nameField()->selectedText(), model->exportName());
    EXPECT_TRUE(sheet->thumbnail().has_value());
    // The thumbnail has to fit a box of 168 × 112, whatever the shape of the shot.
    EXPECT_LE(sheet->thumbnail()->width(), 168);
    EXPECT_LE(sheet->thumbnail()->height(), 112);
    // The typed text replaces the selected name. Without the selection the old name would still be
    // part of the result.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Release notes"));
    EXPECT_EQ(model->exportName(), QStringLiteral("Release notes"));
}

TEST_F(ExportSheetTest, OtherFolderAsksAndACancelKeepsTheFolder)
{
    open();
    // Takes back the folder that open() had set, path included, so that the sheet starts from
    // Desktop and has no other folder stored.
    model->setExportOptions([&] {
        ExportOptions o = model->exportOptions();
        o.folder = ExportFolder::desktop;
        o.otherFolderPath.reset();
        return o;
    }());
    EXPECT_EQ(sheet->whereButton()->text(), QStringLiteral("Desktop"));

    // The chooser has no answer yet, so this is the cancelled case: it was asked once, and neither
    // the options nor the button change.
    sheet->chooseFolder(ExportFolder::other);
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_EQ(model->exportOptions().folder, ExportFolder::desktop) << "cancelled";
    EXPECT_EQ(sheet->whereButton()->text(), QStringLiteral("Desktop"));

    chooser.answer = folder.path();
    sheet->chooseFolder(ExportFolder::other);
    EXPECT_EQ(model->exportOptions().folder, ExportFolder::other);
    // The button shows only the last part of the path.
    EXPECT_EQ(sheet->whereButton()->text(), QDir(folder.path()).dirName());

    sheet->chooseFolder(ExportFolder::desktop);
    EXPECT_EQ(sheet->whereButton()->text(), QStringLiteral("Desktop"));
    EXPECT_EQ(sheet->whereMenu()->actions().back()->text(), QStringLiteral("Other…"));
    EXPECT_EQ(model->exportOptions().otherFolderPath, folder.path()) << "the path stays stored";
    // Still two: Desktop is a known place and is chosen without the dialog.
    EXPECT_EQ(chooser.asked, 2);
}

TEST_F(ExportSheetTest, WithoutAFolderSaveIsDisabledAndReturnDoesNothing)
{
    open();
    model->setExportOptions([&] {
        ExportOptions o = model->exportOptions();
        // The choice stays on the other folder but loses its path, so there is nowhere to save to.
        o.otherFolderPath.reset();
        return o;
    }());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Return does not go through the disabled button, so it needs its own check. The sheet stays
    // open, and neither a question nor an alert appears.
    pressReturnIn(sheet->nameField());
    finishSaves();
    EXPECT_TRUE(model->showsExport());
    EXPECT_TRUE(fixture.dialogs().questions.empty());
    EXPECT_TRUE(fixture.dialogs().alerts.empty());
}

TEST_F(ExportSheetTest, ReturnSavesExactlyOneFileInEachFormatThatAnotherDecoderReads)
{
    struct Case {
        ExportFormat format;
        // The first entry is the program, the rest are its arguments with placeholders that are
        // filled in for each file. The programs have to be installed where the tests run.
        QStringList command; // %in, %out
    };
    const std::vector<Case> cases {
        { ExportFormat::png, { "convert", "%in", "png:%out" } },
        { ExportFormat::jpeg, { "convert", "%in", "png:%out" } },
        { ExportFormat::heic, { "heif-convert", "%in", "%out" } },
        { ExportFormat::webp, { "dwebp", "%in", "-o", "%out" } },
        { ExportFormat::avif, { "avifdec", "%in", "%out" } },
        { ExportFormat::gif, { "convert", "%in", "png:%out" } },
        { ExportFormat::tiff, { "convert", "%in", "png:%out" } },
        { ExportFormat::bmp, { "convert", "%in", "png:%out" } },
        // The page is the picture's size in points: read at 72 dots per inch for each pixel per point.
        { ExportFormat::pdf, { "pdftoppm", "-r", "%dpi", "-singlefile", "-png", "%in", "%outbase" } },
        { ExportFormat::svg, { "rsvg-convert", "-o", "%out", "%in" } },
    };
    open({ .pixels { 400, 250 }, .density = 2 });
    for (const bool retina : { true, false }) {
        for (const auto& [format, command] : cases) {
            // A new folder for each save, so that one entry in it means exactly one file was
            // written.
            QTemporaryDir target;
            // The previous round's save closed the export, so it has to be opened again before its
            // options are set.
            model->openExport();
            ExportOptions options = model->exportOptions();
            options.format = format;
            options.retina = retina;
            options.folder = ExportFolder::other;
            options.otherFolderPath = target.path();
            model->setExportOptions(options);
            model->setExportName(QStringLiteral("Shot"));
            auto shown = std::make_unique<ExportSheet>(*model, nullptr);
            shown->show();
            QCoreApplication::processEvents();
            // Cuts the line at " px" and keeps the "width × height" before it, the size the sheet
            // promised, to compare with the decoded picture at the end.
            const QString size = shown->sizeLine()->text().section(QStringLiteral(" px"), 0, 0);
            pressReturnIn(shown->nameField());
            finishSaves();
            EXPECT_FALSE(model->showsExport());
            // Checked before the decoder runs, because the decoder puts its own decoded.png into
            // the same folder.
            ASSERT_EQ(entries(target.path()), QStringList { exportFileName(QStringLiteral("Shot"), format) }) << rawValue(format);

            const QString decoded = QDir(target.path()).filePath(QStringLiteral("decoded.png"));
            QStringList arguments = command.mid(1);
            const double scale = retina ? 2 : 1;
            // The order of the replacements matters: "%out" is also the start of "%outbase", so
            // the longer one goes first, or a stray "base" would follow the file name. The base is
            // the path without its four characters ".png", which pdftoppm adds itself. With retina
            // the PDF is read at 144 dots per inch, otherwise at 72.
            for (QString& argument : arguments)
                argument.replace(QStringLiteral("%in"), QDir(target.path()).filePath(exportFileName(QStringLiteral("Shot"), format)))
                    .replace(QStringLiteral("%outbase"), decoded.chopped(4))
                    .replace(QStringLiteral("%out"), decoded)
                    .replace(QStringLiteral("%dpi"), QString::number(72 * scale));
            QProcess tool;
            tool.start(command.front(), arguments);
            // Also false when the program cannot be started, so a missing decoder fails here under
            // its name.
            ASSERT_TRUE(tool.waitForFinished(30000)) << command.front().toStdString();
            const QImage image(decoded);
            ASSERT_FALSE(image.isNull()) << rawValue(format) << tool.readAllStandardError().toStdString();
            EXPECT_EQ(QStringLiteral("%1 × %2").arg(image.width()).arg(image.height()), size) << rawValue(format) << " retina " << retina;
        }
    }
}

// The corners of the saved picture, read back by ImageMagick: the backdrop's colour with the
// background on; with it off, a window's rounded corners stay transparent in PNG and turn white in
// JPEG, which has no transparency.
TEST_F(ExportSheetTest, SavedCornersKeepTheBackdropOrTheWindowsTransparency)
{
    // A display capture fitted to the window in it: without a background and window frame its
    // rounded corners are cut out.
    CaptureSpec window;
    window.kind = Capture::Kind::display;
    window.windowFrame = Rect(0.1, 0.1, 0.8, 0.8);
    window.windowCornerRadius = 12;
    struct Case {
        const char* name;
        bool background;
        ExportFormat format;
        // Gets the pixel read back from the saved file and the one the model had drawn at the same
        // place.
        std::function<void(const QColor& corner, const QColor& rendered)> expect;
    };
    // Compares channel by channel, alpha included, because JPEG does not keep exact colours. The
    // backdrop may differ by 6 in each channel, the white corner by 12.
    const auto near = [](const QColor& a, const QColor& b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "backdrop, png", true, ExportFormat::png, [&](const QColor& corner, const QColor& rendered) {
                  EXPECT_EQ(corner, rendered);
                  EXPECT_EQ(corner.alpha(), 255);
              } },
             { "backdrop, jpeg", true, ExportFormat::jpeg, [&](const QColor& corner, const QColor& rendered) {
                  EXPECT_TRUE(near(corner, rendered, 6)) << corner.name(QColor::HexArgb).toStdString() << " for "
                                                         << rendered.name(QColor::HexArgb).toStdString();
              } },
             { "no backdrop, png", false, ExportFormat::png, [](const QColor& corner, const QColor&) { EXPECT_EQ(corner.alpha(), 0); } },
             { "no backdrop, jpeg", false, ExportFormat::jpeg, [&](const QColor& corner, const QColor&) {
                  EXPECT_TRUE(near(corner, Qt::white, 12)) << "JPEG blocks blur the window edge into it: " << corner.name(QColor::HexArgb).toStdString();
              } },
         }) {
        QTemporaryDir target;
        FrameStyle style = withBackground(c.background);
        // Without this a window frame would be drawn, and the cut corners would not show.
        style.setChromeMode(WindowChrome::Mode::off);
        model = fixture.makeModel(window, style);
        model->setFitToWindow(true);
        // The canvas's own outer corners are rounded off too: the backdrop is read at its top edge.
        const QPoint corner = c.background ? QPoint(model->outputImage().width() / 2, 2) : QPoint(0, 0);
        // Read from the model before the save, as the colour the file has to reproduce.
        const QColor rendered = model->outputImage().pixelColor(corner);
        if (!c.background) {
            ASSERT_EQ(rendered.alpha(), 0) << "the fixture's window has transparent corners";
        }
        model->openExport();
        ExportOptions options = model->exportOptions();
        options.format = c.format;
        options.folder = ExportFolder::other;
        options.otherFolderPath = target.path();
        model->setExportOptions(options);
        model->setExportName(QStringLiteral("Corner"));
        // Local to the round, so this sheet is gone before the next round replaces the model it
        // refers to.
        ExportSheet shown(*model, nullptr);
        shown.show();
        QCoreApplication::processEvents();
        pressReturnIn(shown.nameField());
        finishSaves();

        const QString saved = QDir(target.path()).filePath(exportFileName(QStringLiteral("Corner"), c.format));
        const QString decoded = QDir(target.path()).filePath(QStringLiteral("decoded.png"));
        QProcess tool;
        // The png32: prefix makes ImageMagick write an alpha channel in each case, so opaque and
        // transparent corners can be read in the same way.
        tool.start(QStringLiteral("convert"), { saved, QStringLiteral("png32:") + decoded });
        ASSERT_TRUE(tool.waitForFinished(30000));
        const QImage image(decoded);
        ASSERT_FALSE(image.isNull()) << c.name << tool.readAllStandardError().toStdString();
        SCOPED_TRACE(c.name);
        c.expect(image.pixelColor(corner), rendered);
    }
}

TEST_F(ExportSheetTest, AnExistingNameAsksAndADeclineLeavesFileSheetAndStoredOptions)
{
    open();
    model->setExportName(QStringLiteral("Taken"));
    const QString path = savedPath(ExportFormat::png);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed at the end of this block, so the old contents are on disk before the
        // sheet looks for the name.
        file.write("old picture");
    }
    // Taken before the save is tried. Return and the declined question must leave the preferences
    // equal to this.
    const ExportOptions stored = ExportOptions::load(fixture.preferences());
    QTest::mouseClick(sheet->tile(ExportFormat::png), Qt::LeftButton);
    fixture.dialogs().choices = { QStringLiteral("Cancel") };
    pressReturnIn(sheet->nameField());
    finishSaves();
    // Fatal, because the next line reads the first question.
    ASSERT_EQ(fixture.dialogs().questions.size(), 1u);
    EXPECT_EQ(fixture.dialogs().questions[0].message, QStringLiteral("“Taken.png” already exists. Replace it?"));
    EXPECT_EQ(contents(path), QByteArray("old picture"));
    EXPECT_TRUE(model->showsExport());
    EXPECT_EQ(ExportOptions::load(fixture.preferences()), stored) << "a declined save stores nothing";

    // The same save again, now through the button and with the other answer: the sheet closes and
    // the file is replaced.
    fixture.dialogs().choices = { QStringLiteral("Replace") };
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    finishSaves();
    EXPECT_FALSE(model->showsExport());
    // A PNG file starts with the byte 0x89 and the letters PNG. The escape ends before the P,
    // which is not a hexadecimal digit.
    EXPECT_TRUE(contents(path).startsWith("\x89PNG"));
    EXPECT_EQ(entries(folder.path()), QStringList { QStringLiteral("Taken.png") }) << "no temporary file left";
}

TEST_F(ExportSheetTest, ReplacingALinkReplacesTheFileItNamesAndKeepsTheLink)
{
    struct Case {
        const char* name;
        const char* linkTo;        // the name is a link to this, relative to the folder; none: a file
        bool targetExists;
    };
    for (const auto& [name, linkTo, targetExists] : std::initializer_list<Case> {
             { "a regular file", nullptr, false }, { "a link", "kept/Picture.png", true }, { "a dangling link", "kept/Missing.png", false } }) {
        SCOPED_TRACE(name);
        // Each round starts empty. This also removes the temporary folder itself, and mkpath
        // brings it back together with the kept folder.
        QDir(folder.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/kept")));
        open();
        model->setExportName(QStringLiteral("Taken"));
        QTest::mouseClick(sheet->tile(ExportFormat::png), Qt::LeftButton);
        const QString path = savedPath(ExportFormat::png);
        // Where the picture has to end up: the file the link names, or the path itself when there
        // is no link.
        const QString written = linkTo ? QDir(folder.path()).filePath(QString::fromUtf8(linkTo)) : path;
        if (linkTo) {
            // The link text is relative, so it is resolved from the folder that holds the link.
            ASSERT_TRUE(QFile::link(QString::fromUtf8(linkTo), path));
        }
        // The dangling link gets no file, so in that case the save has to create the one it names.
        if (targetExists || !linkTo) {
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old picture");
        }
        fixture.dialogs().choices = { QStringLiteral("Replace") };
        pressReturnIn(sheet->nameField());
        finishSaves();
        ASSERT_FALSE(model->showsExport());
        EXPECT_EQ(QFileInfo(path).isSymLink(), linkTo != nullptr);
        if (linkTo) {
            // symLinkTarget returns an absolute path, so the relative link text is compared
            // through the absolute path of the file.
            EXPECT_EQ(QFile::symLinkTarget(path).toStdString(), QFileInfo(written).absoluteFilePath().toStdString());
        }
        EXPECT_TRUE(QFileInfo(written).isFile());
        EXPECT_FALSE(QFileInfo(written).isSymLink());
        EXPECT_TRUE(contents(written).startsWith("\x89PNG"));
        // Looks next to the link's target, where a leftover would lie beside the picture. The
        // regular file leaves this folder empty.
        EXPECT_EQ(entries(folder.path() + QStringLiteral("/kept")).size(), linkTo ? 1 : 0) << "no temporary file left";
    }
}

TEST_F(ExportSheetTest, ADanglingSymlinkCountsAsAnExistingFile)
{
    open();
    model->setExportName(QStringLiteral("Link"));
    const QString path = savedPath(ExportFormat::png);
    // The target does not exist, so a check that follows links would report the name as free. The
    // sheet has to ask all the same, and after Cancel the link is still there.
    ASSERT_TRUE(QFile::link(QDir(folder.path()).filePath(QStringLiteral("nowhere")), path));
    fixture.dialogs().choices = { QStringLiteral("Cancel") };
    pressReturnIn(sheet->nameField());
    finishSaves();
    EXPECT_EQ(fixture.dialogs().questions.size(), 1u);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(model->showsExport());
}

TEST_F(ExportSheetTest, CancelForgetsChangesAndReopeningShowsTheStoredOptions)
{
    open();
    QTest::mouseClick(sheet->tile(ExportFormat::gif), Qt::LeftButton);
    // Saving is what stores the options: GIF is in the preferences only after this.
    pressReturnIn(sheet->nameField());
    finishSaves();
    ASSERT_FALSE(model->showsExport());
    EXPECT_EQ(ExportOptions::load(fixture.preferences()).format, ExportFormat::gif);

    model->openExport();
    sheet = std::make_unique<ExportSheet>(*model, nullptr);
    // Changed in the open sheet but never saved. After Cancel the next openExport() goes back to
    // the stored GIF.
    QTest::mouseClick(sheet->tile(ExportFormat::tiff), Qt::LeftButton);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(model->showsExport());
    model->openExport();
    sheet = std::make_unique<ExportSheet>(*model, nullptr);
    EXPECT_TRUE(sheet->tile(ExportFormat::gif)->isSelected());
}

TEST_F(ExportSheetTest, TheEstimateWaitsThenShowsTheSizeOrFails)
{
    SlowEncoder slow;
    ExportSheetServices services;
    services.estimateEncoder = slow.encoder();
    services.estimateDelay = std::chrono::milliseconds(20);
    open({}, services);
    // Any change of the options asks for a new estimate, and the old size must not stay visible
    // during the delay.
    QTest::mouseClick(sheet->oneTimesSegment(), Qt::LeftButton);
    EXPECT_EQ(sheet->fileSize(), QStringLiteral("…")) << "a change shows the wait at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->fileSize() != QStringLiteral("…"); }, 3000));
    // The default quality of 85 makes the encoder report 85 × 1000 bytes, shown as 85.0 kB with a
    // thousand bytes to the kilobyte.
    EXPECT_EQ(sheet->fileSize(), ExportSheetValues::fileSizeText(85'000));
    EXPECT_TRUE(sheet->sizeLine()->text().contains(QStringLiteral(" · 85.0 kB · "))) << sheet->sizeLine()->text().toStdString();

    // Set before the click, so that the encode it asks for is the one that fails.
    slow.fail = true;
    QTest::mouseClick(sheet->tile(ExportFormat::jpeg), Qt::LeftButton);
    EXPECT_EQ(sheet->fileSize(), QStringLiteral("…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->fileSize() == QStringLiteral("can't encode"); }, 3000));
}

TEST_F(ExportSheetTest, StaleAndLateEstimatesAreDropped)
{
    SlowEncoder slow;
    // Long enough for both changes below to arrive while the first encode is still running.
    slow.duration = std::chrono::milliseconds(300);
    ExportSheetServices services;
    services.estimateEncoder = slow.encoder();
    services.estimateDelay = std::chrono::milliseconds(1);
    open({}, services);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.calls == 1; }, 3000));
    QTest::mouseClick(sheet->tile(ExportFormat::jpeg), Qt::LeftButton);
    // The slider counts in tenths of a percent: 500 is quality 50, so the encoder reports 50,000
    // bytes.
    sheet->qualitySlider()->setValue(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->fileSize() != QStringLiteral("…"); }, 5000));
    EXPECT_EQ(sheet->fileSize(), ExportSheetValues::fileSizeText(50'000)) << "only the newest request's result";
    // The newer request waited for the running encode to finish instead of starting beside it.
    EXPECT_EQ(slow.mostAtOnce, 1);

    // Closed while an encode runs: its result finds no sheet.
    sheet->qualitySlider()->setValue(600);
    // Makes sure that the encode has begun, so that the sheet is destroyed in the middle of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.running == 1; }, 3000));
    sheet.reset();
    // Longer than the encode's 300 ms, so it ends while the encoder object still exists and any
    // late delivery happens inside this test.
    QTest::qWait(400);
}

TEST_F(ExportSheetTest, ABurstOfQualityChangesEncodesOnceAfterTheLast)
{
    SlowEncoder slow;
    slow.duration = std::chrono::milliseconds(50);
    ExportSheetServices services;
    services.estimateEncoder = slow.encoder();
    open({}, services);
    QTest::mouseClick(sheet->tile(ExportFormat::jpeg), Qt::LeftButton);
    // Lets the first estimate finish, so that the count taken next has nothing left to add to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->fileSize() != QStringLiteral("…"); }, 3000));
    const int before = slow.calls;
    for (int i = 0; i < 60; ++i) {
        // Goes from 300 to 890, that is from 30% to 89% in steps of one percent. The pauses of 30
        // ms are shorter than the sheet's usual delay, so each step starts the wait again and no
        // encode begins during the burst.
        sheet->qualitySlider()->setValue(300 + 10 * i);
        QTest::qWait(30);
    }
    EXPECT_EQ(slow.calls, before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->fileSize() != QStringLiteral("…"); }, 3000));
    EXPECT_EQ(slow.calls, before + 1);
    EXPECT_EQ(slow.mostAtOnce, 1);
    // The last step was 300 + 10 × 59 = 890, quality 89, so the size belongs to the final value.
    EXPECT_EQ(sheet->fileSize(), ExportSheetValues::fileSizeText(89'000));
}

// Closing the sheet ends its estimate at once, though the sheet fades out before it goes: a wait
// that ends during the fade starts no encode, and a running encode's result is not shown.
TEST_F(ExportSheetTest, ClosingEndsTheEstimateBeforeTheSheetGoes)
{
    SlowEncoder slow;
    slow.duration = std::chrono::milliseconds(200);
    ExportSheetServices services;
    services.estimateEncoder = slow.encoder();
    services.estimateDelay = std::chrono::milliseconds(60);
    open({}, services);
    // The first estimate has to be over, so that the next change is the only one pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->fileSize() != QStringLiteral("…"); }, 3000));

    QTest::mouseClick(sheet->tile(ExportFormat::jpeg), Qt::LeftButton);
    // Read right after the click, while the new request is still in its 60 ms delay.
    const int calls = slow.calls;
    model->setShowsExport(false);
    // More than twice the delay, so an encode that had not been called off would have been counted
    // by now.
    QTest::qWait(150);
    EXPECT_EQ(slow.calls, calls) << "no encode after the close";

    model->openExport();
    sheet = std::make_unique<ExportSheet>(*model, nullptr, services);
    sheet->show();
    // The second half closes during the encode instead of during the delay, so it first waits
    // until one is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.running == 1; }, 3000));
    model->setShowsExport(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.running == 0; }, 3000));
    // The encoder counts itself out before it returns its result, so this leaves time for the
    // result to arrive.
    QTest::qWait(50);
    EXPECT_EQ(sheet->fileSize(), QStringLiteral("…")) << "the result came after the close";
}

// Which folder Save writes to is read from the desktop's user-dirs file when the choice changes,
// not at every change of the model.
TEST_F(ExportSheetTest, TheUserFoldersAreReadWhenTheChoiceChangesOnly)
{
    QTemporaryDir desktop;
    QFile dirs(XdgUserDirs::settingsFile());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dirs).absolutePath()));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The desktop is a real temporary folder, so Save has a place to write to. It is written
    // before open(), because the sheet reads the file when it looks the folder up.
    dirs.write("XDG_DESKTOP_DIR=\"" + desktop.path().toUtf8() + "\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    dirs.close();
    open();
    ExportOptions options = model->exportOptions();
    options.folder = ExportFolder::desktop;
    model->setExportOptions(options);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());

    // Starts watching only after Desktop has been chosen, so the reads that choice needed are not
    // counted.
    FileEvents reads(XdgUserDirs::settingsFile(), FileEvents::opens);
    ASSERT_TRUE(reads.watching());
    // Fifty changes of the model, and then an annotation, none of which touches the export folder:
    // the file must not be opened once.
    for (int i = 0; i < 50; ++i)
        model->setFitScale(0.5 + 0.001 * i);
    model->commitAnnotations({ box(Rect(0.1, 0.1, 0.2, 0.2)) });
    EXPECT_EQ(reads.count(), 0);

    // A different folder is one new choice and costs exactly one read, even though several parts
    // of the sheet depend on it.
    options.folder = ExportFolder::downloads;
    model->setExportOptions(options);
    EXPECT_EQ(reads.count(), 1);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
}

}
