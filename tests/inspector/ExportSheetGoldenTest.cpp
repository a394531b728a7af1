/*
 * Draws the export sheet for PNG and then, on the same open sheet, for JPEG after a change of the
 * model's options, and compares each grab with a stored picture.
 */
#include "inspector/ExportSheet.h"
#include "support/EditorFixture.h"
#include "support/GoldenImage.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace pixoranda::test {

TEST(ExportSheetGolden, PngAndJpeg)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    model->openExport();
    ExportSheetServices services;
    services.estimateDelay = std::chrono::hours(1); // the size stays "…": the picture does not wait for an encode
    // Every format counts as writable, so the tiles look the same whichever codecs the machine
    // has.
    services.isWritable = [](ExportFormat) { return true; };
    ExportSheet sheet(*model, nullptr, services);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QCoreApplication::processEvents();
    sheet.nameField()->clearFocus(); // no blinking cursor in the picture
    compareWithGolden(sheet.grab().toImage(), QStringLiteral("export-sheet-png.png"));

    ExportOptions options = model->exportOptions();
    options.format = ExportFormat::jpeg;
    model->setExportOptions(options);
    compareWithGolden(sheet.grab().toImage(), QStringLiteral("export-sheet-jpeg.png"));
}

}
