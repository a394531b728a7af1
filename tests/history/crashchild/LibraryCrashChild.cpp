// Imports pictures into a history folder until it is killed. With a step, it kills itself at that
// boundary of its third import instead, so every boundary is hit exactly. With "monitor" and a
// screenshot folder it watches that folder instead, as the application does, until it is killed.
#include "history/PictureDecoder.h"
#include "history/ScreenshotLibrary.h"
#include "history/ScreenshotMonitor.h"
#include "platform/SerialQueue.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace pixoranda;

namespace {

std::pair<QByteArray, QImage> noisyPng(QRandomGenerator& random)
{
    QImage image(384, 256, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = random.generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png", 100);
    return { bytes, image };
}

}

int watchFolder(int argc, char** argv, const QString& folder, const QString& shots)
{
    QCoreApplication app(argc, argv);
    ScreenshotLibrary library(folder, ScreenshotRetention::untilCleared, &QDateTime::currentDateTime,
        folder + QStringLiteral("-thumbnails"));
    ScreenshotMonitor::Options options;
    options.checkDelay = std::chrono::milliseconds(30);
    options.readSetting = [shots] { return ScreenshotFolderSetting { shots, std::nullopt, {} }; };
    // Slow enough that a burst is still going when the parent kills it.
    options.decode = [](const QByteArray& data) -> std::optional<QImage> {
        QThread::msleep(40);
        std::optional<PictureDecoder::Decoded> decoded = PictureDecoder::decode(data);
        return decoded ? std::optional(decoded->image) : std::nullopt;
    };
    ScreenshotMonitor monitor(library, options);
    monitor.start();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    if (argc >= 4 && std::strcmp(argv[2], "monitor") == 0)
        return watchFolder(argc, argv, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[3]));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int killStep = std::atoi(argv[2]); // -1: run until killed from outside
    ScreenshotLibrary library(folder, ScreenshotRetention::untilCleared, &QDateTime::currentDateTime,
        folder + QStringLiteral("-thumbnails"), { 5, std::int64_t(1) << 30 });
    QRandomGenerator random(quint32(::getpid()));
    // The parent's clock for a kill at a random moment starts here, not while the process loads.
    std::printf("ready\n");
    std::fflush(stdout);
    int imports = 0;
    library.importStepHook = [&](ScreenshotLibrary::ImportStep step) {
        if (killStep >= 0 && imports == 2 && int(step) == killStep)
            ::raise(SIGKILL);
    };
    for (;; ++imports) {
        const auto [png, image] = noisyPng(random);
        // With the picture in hand, as the monitor gives it: the import writes the thumbnails too.
        library.queue().sync([&, &png = png, &image = image] {
            library.importData(png, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder, QStringLiteral("shot.png"), image);
        });
        if (killStep >= 0 && imports > 2)
            return 3; // the hook should have stopped it
    }
}
