/*
 * Provides the process-wide marks pasteboard and answers with its data only for the exact type
 * held.
 */
#include "editor/MarksPasteboard.h"

namespace pixoranda {

MarksPasteboard& MarksPasteboard::shared()
{
    static MarksPasteboard pasteboard;
    return pasteboard;
}

std::optional<QByteArray> MarksPasteboard::data(const QString& type) const
{
    if (m_type.isEmpty() || m_type != type)
        return std::nullopt;
    return m_data;
}

}
