/*
 * Checks how MCPSessionStore saves memory: recently used captures keep their pixels whole, and
 * older ones are squeezed into a compact form by a worker, then restored when session() looks them
 * up. The tests fill a store with large pictures to push one out, call finishCompacting to let the
 * worker catch up, and compare the restored picture with the one put in. Replaceable compactImage
 * and restoreImage functions imitate refused memory and a slow worker. Some tests also run
 * previews and exports through an MCPServer on the same store.
 */
#include "mcp/MCPOperationError.h"
#include "mcp/MCPServer.h"
#include "support/UserFolders.h"

#include <QColorSpace>
#include <QFile>
#include <QPainter>
#include <future>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

FrameStyle plainStyle()
{
    FrameStyle style;
    style.backgroundOn = false;
    style.autoBalance = false;
    return style;
}

const QImage& fixture5K()
{
    // Loaded and converted once, on the first call; the QImage copies made from it share its
    // pixels until one is changed.
    static const QImage image = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// Half-transparent colours running across the picture, premultiplied as captures are.
QImage translucentPicture()
{
    QImage image(301, 77, QImage::Format_ARGB32_Premultiplied);
    // setPixel writes the value as it is in this format, so the colours have to be premultiplied
    // first. The 301 columns pass 256, so red wraps: column 300 has 44.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qPremultiply(qRgba(x % 256, (y * 3) % 256, (x + y) % 256, (x * 7 + y) % 256)));
    return image;
}

// 16 bits a sample in a wide colour space, as a picture file can open.
QImage wideGamutPicture()
{
    QImage image(129, 65, QImage::Format_RGBA64);
    // The factors keep every sample within 16 bits: the largest are 128 × 509 = 65152 for red and
    // 64 × 1021 = 65344 for green, and alpha falls no lower than 65535 − 12416 = 53119.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor::fromRgba64(quint16(x * 509), quint16(y * 1021), quint16((x ^ y) * 257), quint16(65535 - x * 97)));
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    return image;
}

Capture captureOf(QImage image, double density)
{
    Capture capture;
    // Pixels divided by density: 5120 × 2880 at 2 gives 2560 × 1440. The size is read here, before
    // the next line moves the image away and leaves the parameter empty.
    capture.rect = Rect(10, 20, image.width() / density, image.height() / density);
    capture.image = std::move(image);
    capture.kind = Capture::Kind::display;
    capture.screenSize = Size(2560, 1440);
    capture.elements.resize(4);
    capture.elements[2].title = QStringLiteral("Save");
    return capture;
}

// Sessions of the 5K picture, used after the one under test: together more than the whole
// pictures the store keeps, so the one under test is compacted.
void pushOutOfTheWholeSet(MCPSessionStore& store)
{
    for (int i = 0; i < 2; ++i)
        store.create(captureOf(fixture5K(), 2), plainStyle());
    store.finishCompacting();
}

bool isCompact(const MCPSessionStore& store, const std::string& id)
{
    // Reads the sessions map directly, since session(id) would bring the picture back whole and
    // spoil the answer.
    const MCPSession& stored = store.sessions.at(id);
    return stored.compactPixels && stored.capture->image.isNull();
}

}

TEST(MCPSessionPixels, APictureComesBackFromItsCompactFormExactly)
{
    struct Case { const char* name; QImage image; double density; };
    QImage dense = fixture5K();
    dense.setDevicePixelRatio(2);
    for (const auto& [name, image, density] : std::initializer_list<Case> {
             { "5K capture", dense, 2 },
             { "one pixel", QImage(1, 1, QImage::Format_ARGB32_Premultiplied), 1 },
             { "transparency", translucentPicture(), 1 },
             { "16-bit wide gamut", wideGamutPicture(), 1 },
         }) {
        SCOPED_TRACE(name);
        // The one pixel has undefined contents until filled. The case itself is const, so the fill
        // works on a copy.
        QImage picture = image;
        if (picture.width() == 1)
            picture.fill(qRgba(12, 34, 56, 78));
        MCPSessionStore store;
        const std::string id = store.create(captureOf(picture, density), plainStyle()).id;
        pushOutOfTheWholeSet(store);
        ASSERT_TRUE(isCompact(store, id));

        const MCPSession* session = store.session(id);
        ASSERT_NE(session, nullptr);
        const QImage& back = session->capture->image;
        EXPECT_EQ(back.format(), picture.format());
        EXPECT_EQ(back.size(), picture.size());
        EXPECT_EQ(back, picture);
        // QImage's == does not look at the device pixel ratio, so it is checked on its own.
        EXPECT_EQ(back.devicePixelRatio(), picture.devicePixelRatio());
        EXPECT_EQ(back.colorSpace(), picture.colorSpace());
        EXPECT_EQ(session->capture->pixelDensity(), density);
        EXPECT_EQ(session->capture->elements.size(), 4u);
        EXPECT_EQ(session->capture->elements[2].title, QStringLiteral("Save"));
        EXPECT_FALSE(isCompact(store, id));
    }
}

TEST(MCPSessionPixels, OnlyTheMostRecentlyUsedStayWhole)
{
    MCPSessionStore store;
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(store.create(captureOf(fixture5K().copy(), 2), plainStyle()).id);
    store.finishCompacting();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(isCompact(store, ids[std::size_t(i)])) << i;
    EXPECT_FALSE(isCompact(store, ids[3]));
    // The limit is one whole picture plus 4 MiB for each of the three compact ones: 5120 × 2880 ×
    // 4 + 3 × 4194304 = 71565312 bytes.
    EXPECT_LE(store.heldBytes(), fixture5K().sizeInBytes() + 3 * (4 << 20));

    // Looking one up makes it whole, and the one it takes the place of is compacted.
    ASSERT_NE(store.session(ids[0]), nullptr);
    store.finishCompacting();
    EXPECT_FALSE(isCompact(store, ids[0]));
    EXPECT_TRUE(isCompact(store, ids[3]));
}

class MCPSessionPixelsTools : public test::UserFolders {
protected:
    MCPSessionStore store;
    // Declared after store, which it works on, so the store is built first and destroyed last.
    MCPServer server { store };

    Json call(const std::string& tool, const Json& arguments)
    {
        std::optional<Json> answer;
        // answer is caught by reference, so the tool has to reply before dispatchTool returns.
        server.dispatchTool(tool, arguments, [&](Json result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(Json::object());
    }
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void SetUp() override
    {
        UserFolders::SetUp();
        // Routes pixoranda_preview, pixoranda_export and the other built-in tools; until then the
        // server knows no tools by those names.
        server.routeBuiltInTools();
    }
};

TEST_F(MCPSessionPixelsTools, TheOldestOfThirtySessionsPreviewsAndExportsAsItDidWhenNew)
{
    QImage picture = fixture5K().copy(0, 0, 1600, 1000);
    picture.setPixel(5, 5, qRgba(0, 0, 0, 0)); // one transparent pixel
    const std::string oldest = store.create(captureOf(picture, 2)).id;
    const Json boxed = call("pixoranda_apply_operations",
        Json { { "shot_id", oldest }, { "operations", Json::array({ Json { { "op", "box" }, { "rect", Json::array({ 100, 100, 400, 300 }) } } }) } });
    ASSERT_FALSE(boxed.value("isError", false)) << boxed.dump();
    const Json previewArguments { { "shot_id", oldest }, { "max_size", 2400 } };
    const auto exportArguments = [&](const char* name) { return Json { { "shot_id", oldest }, { "folder", "pictures" }, { "filename", name } }; };
    const Json newPreview = call("pixoranda_preview", previewArguments);
    const Json newExport = call("pixoranda_export", exportArguments("new"));
    ASSERT_FALSE(newExport.value("isError", false)) << newExport.dump();
    // Widths 1600 to 1628 make 29 different pictures, which with the oldest gives the 30 sessions
    // expected below.
    for (int i = 0; i < 29; ++i)
        store.create(captureOf(fixture5K().copy(0, 0, 1600 + i, 1000), 2));
    ASSERT_EQ(store.sessions.size(), 30u);
    store.rest(); // the renders go, and every picture is compacted
    store.finishCompacting();
    ASSERT_TRUE(isCompact(store, oldest));

    EXPECT_EQ(call("pixoranda_preview", previewArguments), newPreview);
    const Json oldExport = call("pixoranda_export", exportArguments("old"));
    ASSERT_FALSE(oldExport.value("isError", false)) << oldExport.dump();
    const QByteArray newFile = contents(home + QStringLiteral("/Pictures/new.png"));
    // contents gives an empty array for a file it cannot open, so two missing files would compare
    // equal without this check.
    EXPECT_FALSE(newFile.isEmpty());
    EXPECT_EQ(contents(home + QStringLiteral("/Pictures/old.png")), newFile);
}

TEST(MCPSessionPixels, APictureWhoseMemoryIsRefusedStaysWholeAndUsable)
{
    MCPSessionStore store;
    MCPServer server(store);
    store.compactImage = [](const QImage&) { return std::optional<CompactImage>(); };
    const QImage picture = translucentPicture();
    const std::string id = store.create(captureOf(picture, 1), plainStyle()).id;
    const Json arguments { { "shot_id", id } };
    const Json newPreview = server.preview(arguments);
    pushOutOfTheWholeSet(store);
    EXPECT_FALSE(isCompact(store, id));
    EXPECT_EQ(store.sessions.at(id).capture->image, picture);
    // Dropping the renders makes the second preview be drawn from the kept picture again rather
    // than taken from an earlier render.
    store.releaseRenders();
    EXPECT_EQ(server.preview(arguments), newPreview);

    // Compacted after all, and then refused the memory to come back: the tool says so, and the
    // picture comes back whole once there is memory again.
    store.compactImage = &CompactImage::compact;
    pushOutOfTheWholeSet(store);
    ASSERT_TRUE(isCompact(store, id));
    // A failed restore must leave the compact form in place, or the later retry would have nothing
    // to restore from.
    store.restoreImage = [](const CompactImage&) { return std::optional<QImage>(); };
    EXPECT_THROW(server.requireSession(arguments), MCPOperationError);
    EXPECT_TRUE(isCompact(store, id));
    store.restoreImage = [](const CompactImage& compact) { return compact.restore(); };
    EXPECT_EQ(server.requireSession(arguments).capture->image, picture);
}

TEST(MCPSessionPixels, AToolNeverWaitsForTheCompactorNorLosesItsPixels)
{
    MCPSessionStore store;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::promise<void> started;
    // A promise may be set once; a second set_value throws. The picture is compacted again near
    // the end, so told lets just the first pass signal.
    std::atomic<bool> told = false;
    const QImage picture = translucentPicture();
    // Only the picture under test waits at the gate; the 5K ones pass.
    store.compactImage = [opened, &started, &told, size = picture.size()](const QImage& image) {
        if (image.size() == size) {
            if (!told.exchange(true))
                started.set_value();
            opened.wait();
        }
        return CompactImage::compact(image);
    };
    const std::string id = store.create(captureOf(picture, 1), plainStyle()).id;
    const MCPSession held = *store.session(id);
    for (int i = 0; i < 2; ++i)
        store.create(captureOf(fixture5K(), 2), plainStyle());
    started.get_future().wait(); // the worker is compacting the picture now

    // The tool gets the whole picture at once, while the compactor still works on it.
    const MCPSession* used = store.session(id);
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->capture->image, picture);
    gate.set_value();
    store.finishCompacting();
    // Used since it was queued, so it stayed whole; the copy a tool holds is whole in any case.
    EXPECT_FALSE(isCompact(store, id));
    pushOutOfTheWholeSet(store);
    EXPECT_TRUE(isCompact(store, id));
    EXPECT_EQ(held.capture->image, picture);
}
