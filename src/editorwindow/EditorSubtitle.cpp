/*
 * Builds the header's subtitle from a capture's date and size. Dates go through one ICU formatter
 * shared by the whole process, under a mutex because prepareRelativeDateText opens it on a pool
 * thread while another thread may be formatting. Preparing is optional: formatting opens the
 * formatter itself when none is kept or the locale differs, and Qt's short format stands in when
 * ICU fails.
 */
#include "editorwindow/EditorSubtitle.h"

#include <QMutex>
#include <QThreadPool>
#include <unicode/udat.h>
#include <unicode/udisplaycontext.h>
#include <memory>
#include <optional>

namespace pixoranda {

namespace {

struct DateFormatClose {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

// Opening a formatter reads the locale's calendar data and builds its patterns, about a millisecond
// of each editor's construction; every header asks in the same locale, so the last one opened is
// kept. It says "Today" against the moment it formats, not the one it was opened at.
class KeptDateFormat {
public:
    void open(const QByteArray& locale)
    {
        const QMutexLocker lock(&m_mutex);
        openLocked(locale);
    }

    std::optional<QString> format(const QDateTime& date, const QByteArray& locale)
    {
        const QMutexLocker lock(&m_mutex);
        if (!openLocked(locale))
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        UChar text[128];
        const int32_t length = udat_format(m_format.get(), UDate(date.toMSecsSinceEpoch()), text, 128, nullptr, &status);
        if (U_FAILURE(status) || length <= 0)
            return std::nullopt;
        // A text too long for the buffer has already returned above, since ICU reports the
        // overflow as a failure.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), std::min(length, 127));
    }

private:
    bool openLocked(const QByteArray& locale)
    {
        if (m_format && m_locale == locale)
            return true;
        UErrorCode status = U_ZERO_ERROR;
        m_format.reset(udat_open(UDAT_SHORT, UDAT_MEDIUM_RELATIVE, locale.constData(), nullptr, -1, nullptr, 0, &status));
        if (U_FAILURE(status) || !m_format) {
            // m_locale may still name an earlier locale, but with m_format empty the next call
            // tries to open again, whatever the locale.
            m_format.reset();
            return false;
        }
        m_locale = locale;
        // Has a relative word start with a capital, as it opens the subtitle. A failure here is
        // ignored and the formatter kept.
        udat_setContext(m_format.get(), UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, &status);
        return true;
    }

    QMutex m_mutex;
    QByteArray m_locale;
    std::unique_ptr<UDateFormat, DateFormatClose> m_format;
};

KeptDateFormat& keptFormat()
{
    static KeptDateFormat kept;
    return kept;
}

}

void prepareRelativeDateText(const QLocale& locale)
{
    // The name is computed before the task is queued, so the task holds its own copy and does not
    // depend on `locale` still existing.
    QThreadPool::globalInstance()->start([name = locale.name().toLatin1()] { keptFormat().open(name); });
}

QString relativeDateTimeText(const QDateTime& date, const QLocale& locale)
{
    if (!date.isValid())
        return {};
    if (std::optional<QString> text = keptFormat().format(date, locale.name().toLatin1()))
        return *std::move(text);
    return locale.toString(date, QLocale::ShortFormat);
}

QString editorSubtitle(const Capture& capture, const QLocale& locale)
{
    const Size points = capture.pointSize();
    // The casts drop fractions instead of rounding: a width of 1440.5 reads 1440.
    return relativeDateTimeText(capture.date, locale) + QStringLiteral(" · ") + QString::number(qint64(points.width))
        + QStringLiteral("×") + QString::number(qint64(points.height));
}

}
