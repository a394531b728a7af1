// Pictures pasted from a real other application: xclip offers files and image data over the
// CLIPBOARD selection of the test display.
#include "render/ImageLayerStore.h"
#include "support/EditorFixture.h"
#include "support/Xclip.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

namespace pixoranda::test {

namespace {

// Overwrites four bytes in place, highest byte first, as PNG stores its numbers: 20000 is 0x4E20
// and becomes 00 00 4E 20. The array must already reach past at + 3.
void putBigEndian(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// A small PNG whose header, with a valid checksum, claims 20,000 × 20,000 pixels.
QByteArray hugeHeaderPng()
{
    // Starting from a real 8 by 8 picture keeps everything but the two sizes and the checksum as
    // the encoder wrote it.
    QByteArray bytes = pngBytes(filledPicture(8, 8));
    putBigEndian(bytes, 16, 20000); // IHDR width and height follow the signature, length and type
    putBigEndian(bytes, 20, 20000);
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12, and is
    // stored right after them at 29. It has to be computed after the new sizes are in place, or
    // the header would be rejected as damaged.
    const auto* chunk = reinterpret_cast<const Bytef*>(bytes.constData() + 12);
    putBigEndian(bytes, 29, quint32(crc32(0, chunk, 17)));
    return bytes;
}

// The path is percent-encoded as a URL, and the line ends in CR LF as the text/uri-list format
// asks.
QByteArray uriList(const QString& path) { return QUrl::fromLocalFile(path).toEncoded() + "\r\n"; }

class EditorModelPasteX11 : public testing::Test {
protected:
    // The process's own picture store, the one the renderer draws layers from.
    std::unique_ptr<EditorModel> makeModel()
    {
        FrameStyle plain;
        plain.backgroundOn = false;
        plain.autoBalance = false;
        // The picture store and the pasteboard are the process's own, so the tests can look up
        // pasted layers and exchange data with xclip. The rest comes from the fixture, which must
        // outlive the model.
        const EditorPlatform platform { fixture.preferences(), ImageLayerStore::shared(), fixture.clock(),
            GeneralPasteboard::system(), fixture.dialogs(), fixture.marks() };
        return std::make_unique<EditorModel>(makeCapture(), plain, platform);
    }
    // Waits until this process no longer owns the clipboard, the sign that the other program's
    // copy has arrived. Pasting earlier could still find the editor's own picture.
    static bool lostClipboard()
    {
        return waitUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); });
    }
    // Reads the clipboard as PNG; data that cannot be decoded gives a null image, which then fails
    // the comparison.
    static QImage pastedPng() { return QImage::fromData(pasteFromClipboard("image/png"), "png"); }

    EditorFixture fixture;
    QTemporaryDir folder;
};

}

TEST_F(EditorModelPasteX11, CopiedFilesAndImageDataBecomeCentredLayersOnTheLiveClipboard)
{
    const QString file = folder.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(filledPicture(200, 100).save(file));
    struct Case {
        const char* name;
        QByteArray data;
        const char* type;
        QSize pixels;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "a file named by its URL", uriList(file), "text/uri-list", { 200, 100 } },
             { "PNG data", pngBytes(filledPicture(120, 80)), "image/png", { 120, 80 } },
         }) {
        const auto model = makeModel();
        // Kept to show later that the paste really altered the picture.
        const QImage before = model->outputImage();
        {
            // The block keeps the foreign copy in place until the paste and its file loads have
            // finished.
            ForeignCopy other(c.data, c.type);
            ASSERT_TRUE(lostClipboard()) << c.name;
            model->paste();
            finishPictureLoads(); // files are read off the GUI thread
        }
        ASSERT_EQ(model->annotations().size(), 1u) << c.name;
        const Annotation layer = model->annotations().front();
        EXPECT_EQ(layer.kind, AnnotationKind::image) << c.name;
        EXPECT_EQ(layer.frame.center(), Point(0.5, 0.5)) << c.name;
        EXPECT_EQ(ImageLayerStore::shared().image(*layer.imageID)->size(), c.pixels) << c.name;

        EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard()) << c.name << ": the edit took the clipboard back";
        // Images in different formats do not compare equal, so the decoded PNG is converted before
        // it is held against the model's output.
        const QImage pasted = pastedPng().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(pasted, model->outputImage()) << c.name;
        EXPECT_NE(pasted, before) << c.name << ": the layer is in the picture";
    }
}

// Select a box in window A, Ctrl+C, click into window B, Ctrl+V: A's final copy on leaving is no new
// copy, so B gets the box; a picture xclip copies afterwards is pasted as a picture.
TEST_F(EditorModelPasteX11, MarksCopiedInOneWindowPasteIntoAnotherAfterTheFinalCopy)
{
    const auto a = makeModel();
    const auto b = makeModel();
    const Annotation box = Annotation::make(AnnotationKind::box, Rect(0.2, 0.2, 0.3, 0.2), AnnotationColor::red);
    a->commitAnnotations({ box });
    a->setSelectedID(box.id);
    // Window b was made later, but a must hold the live clipboard here for its final copy to mean
    // anything.
    ASSERT_TRUE(a->liveOwnsClipboard());
    ASSERT_TRUE(a->copyMarks());
    // Comes after copyMarks(), as leaving a window does. The final copy replaces the clipboard's
    // content, and the copied marks must survive that.
    a->finalizeClipboard();
    ASSERT_TRUE(waitUntil([&] { return !a->liveOwnsClipboard(); })) << "A's picture written as real data";
    // Qt reports ownership for the whole process, so this stays true although a's live copy has
    // ended.
    EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard());

    b->paste();
    ASSERT_EQ(b->annotations().size(), 1u);
    EXPECT_EQ(b->annotations().front().kind, AnnotationKind::box);
    // The pasted box is a new mark with an id of its own.
    EXPECT_NE(b->annotations().front().id, box.id);

    {
        // This copy is newer than the marks, so the next paste must bring the picture and not the
        // box again.
        ForeignCopy other(pngBytes(filledPicture(120, 80)), "image/png");
        ASSERT_TRUE(lostClipboard());
        b->paste();
    }
    ASSERT_EQ(b->annotations().size(), 2u);
    const Annotation layer = b->annotations().back();
    EXPECT_EQ(layer.kind, AnnotationKind::image);
    EXPECT_EQ(ImageLayerStore::shared().image(*layer.imageID)->size(), QSize(120, 80));
}

TEST_F(EditorModelPasteX11, TheEditorsOwnPictureIsNeverPastedIntoItself)
{
    const auto model = makeModel();
    // A new model has already put its picture on the clipboard, and that picture is what both
    // pastes must turn down.
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    EXPECT_FALSE(model->pasteImage());
    model->paste();
    EXPECT_TRUE(model->annotations().empty());
}

TEST_F(EditorModelPasteX11, AFifoOrAnOversizedPictureAddsNothingAndBlocksNothing)
{
    const QString fifo = folder.filePath(QStringLiteral("waiting.png"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // paste that simply opened it would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString hugeFile = folder.filePath(QStringLiteral("huge.png"));
    QFile huge(hugeFile);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(hugeHeaderPng());
    huge.close();
    // Makes sure the header is accepted and gives the huge size; otherwise the file might be
    // refused merely as broken. Decoded at four bytes a pixel it would take 1.6 GB.
    ASSERT_EQ(QImageReader(hugeFile).size(), QSize(20000, 20000));

    struct Case {
        const char* name;
        QByteArray data;
        const char* type;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "a FIFO named like a picture", uriList(fifo), "text/uri-list" },
             { "a file claiming 20,000 × 20,000 pixels", uriList(hugeFile), "text/uri-list" },
             { "data claiming 20,000 × 20,000 pixels", hugeHeaderPng(), "image/png" },
         }) {
        const auto model = makeModel();
        ForeignCopy other(c.data, c.type);
        ASSERT_TRUE(lostClipboard()) << c.name;
        QElapsedTimer elapsed;
        elapsed.start();
        // A regular file is left to the loader, which refuses it off the GUI thread.
        bool refused = false;
        // True means the paste was taken on and its refusal arrives through the callback, so the
        // loads must finish first. False means nothing was started, and the callback is not
        // checked.
        if (model->pasteImage([&] { refused = true; })) {
            finishPictureLoads();
            EXPECT_TRUE(refused) << c.name;
        }
        EXPECT_LT(elapsed.elapsed(), 3000) << c.name << ": nothing waited for";
        EXPECT_TRUE(model->annotations().empty()) << c.name;
        EXPECT_EQ(fixture.dialogs().beeps, 0) << c.name;
    }
}

}
