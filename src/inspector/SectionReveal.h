#pragma once
// Bringing a section into view when it is switched on. A section that is fully visible stays put;
// otherwise its bottom is brought to the bottom of the viewport, or, when it is taller than the
// viewport, its top to the top, so that it shows its beginning.
#include <QRectF>
#include <QString>
#include <optional>

namespace pixoranda {

// How far to scroll down (negative: up) to reveal a section at `frame`, given in the viewport's
// coordinates (0 is its visible top); none when it is fully visible.
std::optional<double> scrollTarget(const QRectF& frame, double viewportHeight);

// Follows one section's switch and says when it turned on: only on a change to true, never for the
// value it first sees.
class RevealsWhenOn {
public:
    explicit RevealsWhenOn(QString id)
        : m_id(std::move(id))
    {
    }
    const QString& id() const { return m_id; }
    bool turnedOn(bool on);

private:
    QString m_id;
    std::optional<bool> m_last;
};

}
