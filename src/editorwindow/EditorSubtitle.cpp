#include "editorwindow/EditorSubtitle.h"

#include <unicode/udat.h>
#include <unicode/udisplaycontext.h>
#include <memory>

namespace pixoranda {

namespace {

struct DateFormatClose {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

}

QString relativeDateTimeText(const QDateTime& date, const QLocale& locale)
{
    if (!date.isValid())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray localeName = locale.name().toLatin1();
    std::unique_ptr<UDateFormat, DateFormatClose> format(
        udat_open(UDAT_SHORT, UDAT_MEDIUM_RELATIVE, localeName.constData(), nullptr, -1, nullptr, 0, &status));
    if (U_FAILURE(status) || !format)
        return locale.toString(date, QLocale::ShortFormat);
    udat_setContext(format.get(), UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, &status);
    status = U_ZERO_ERROR;
    UChar text[128];
    const int32_t length = udat_format(format.get(), UDate(date.toMSecsSinceEpoch()), text, 128, nullptr, &status);
    if (U_FAILURE(status) || length <= 0)
        return locale.toString(date, QLocale::ShortFormat);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), std::min(length, 127));
}

QString editorSubtitle(const Capture& capture, const QLocale& locale)
{
    const Size points = capture.pointSize();
    return relativeDateTimeText(capture.date, locale) + QStringLiteral(" · ") + QString::number(qint64(points.width))
        + QStringLiteral("×") + QString::number(qint64(points.height));
}

}
