#pragma once
#include "model/FrameStyle.h"

#include <QImage>
#include <QWidget>
#include <list>
#include <optional>
#include <unordered_map>

namespace pixoranda {

// The backdrop previews of the Background section's grids, 64 × 64 pixels each, kept by the parts
// of a style that change the backdrop (kind, indexes and custom values; padding, shadow and the
// rest do not). A preview is kept once it has been shown, and at most 256 are: picking colours
// one after another in the colour dialog makes a new custom swatch each time, so the least
// recently used one goes.
class SwatchCache {
public:
    static constexpr int side = 64;
    static constexpr std::size_t limit = 256;

    static SwatchCache& shared();
    static QString key(const FrameStyle& style);

    // The kept swatch, marked as just used; none when it is not kept.
    std::optional<QImage> find(const QString& key);
    // The kept swatch, else one rendered now and not kept until it is shown; none when the
    // backdrop cannot be rendered.
    std::optional<QImage> findOrRender(const QString& key, const FrameStyle& style);
    // Keeps the swatch unless one is kept under the key already.
    void keep(const QString& key, const QImage& image);
    std::size_t size() const { return m_images.size(); }
    void clear();

private:
    std::list<QString> m_order; // most recently used first
    std::unordered_map<QString, std::pair<QImage, std::list<QString>::iterator>> m_images;
};

// One swatch: the style's backdrop stretched over the widget. Renders it when it is not kept and
// keeps it once shown; a backdrop that cannot be rendered shows nothing and keeps nothing.
class SwatchImage final : public QWidget {
    Q_OBJECT
public:
    explicit SwatchImage(const FrameStyle& style, QWidget* parent = nullptr);
    const QImage& image() const { return m_image; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_key;
    QImage m_image;
};

}
