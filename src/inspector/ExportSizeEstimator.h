#pragma once
// The export sheet's estimate of the file size: each request restarts a short wait, then the
// whole picture is encoded in the chosen format on a low-priority worker and the byte count is
// reported. One encode runs at a time per estimator, and a newer request replaces one that waits,
// so clicking through the tiles never starts ten encodes of a large picture at once. A result is
// reported only while its request is the newest and the estimator lives; an encode that already
// started is not stopped, its result is dropped.
#include "export/ExportOptions.h"
#include "render/OutputRecipe.h"

#include <QImage>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pixoranda {

class ExportSizeEstimator final : public QObject {
    Q_OBJECT
public:
    struct Input {
        QImage shot;
        OutputRecipe recipe;
        ExportOptions options;
        double scale = 1;
    };
    // The byte count of the file, none when it cannot be encoded. Runs on the worker.
    using Encoder = std::function<std::optional<qint64>(const Input&)>;

    static constexpr std::chrono::milliseconds defaultDelay { 250 };

    explicit ExportSizeEstimator(Encoder encoder = encodeFile, std::chrono::milliseconds delay = defaultDelay,
        QObject* parent = nullptr);
    ~ExportSizeEstimator() override;

    // "…" at once; the input is read when the wait ends, from `input`.
    void request(std::function<Input()> input);
    // No estimate any more: the wait stops, a waiting encode never starts and the result of a
    // running one is dropped. A later request starts afresh.
    void cancel();
    // "…", the estimate's text, or "can't encode".
    const QString& text() const { return m_text; }
    // The wait before the encode (tests fire it by hand).
    QTimer& delay() { return m_delay; }
    // Encodes started since the estimator was made.
    int encodesStarted() const;

    static std::optional<qint64> encodeFile(const Input& input);

signals:
    void textChanged(const QString& text);

private:
    struct Worker;
    void startEncode();
    void finish(int generation, std::optional<qint64> bytes);
    void setText(const QString& text);

    Encoder m_encoder;
    QTimer m_delay;
    std::function<Input()> m_input;
    int m_generation = 0;
    QString m_text;
    std::shared_ptr<Worker> m_worker;
};

}
