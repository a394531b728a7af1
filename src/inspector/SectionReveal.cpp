/*
 * Works out how far to scroll to reveal a section, and notices when its switch turns on.
 */
#include "inspector/SectionReveal.h"

namespace pixoranda {

std::optional<double> scrollTarget(const QRectF& frame, double viewportHeight)
{
    if (frame.top() >= 0 && viewportHeight >= frame.bottom())
        return std::nullopt;
    if (frame.height() > viewportHeight)
        return frame.top();
    // A frame from 300 to 500 in a viewport 400 high gives 100; one from -50 to 150 gives -250,
    // which scrolls up.
    return frame.bottom() - viewportHeight;
}

bool RevealsWhenOn::turnedOn(bool on)
{
    const bool turned = m_last.has_value() && !*m_last && on;
    m_last = on;
    return turned;
}

}
