/*
 * Builds the text of a key sequence by testing each combination's modifier flags in a fixed order,
 * so the order of the names does not depend on Qt's own wording.
 */
#include "platform/DesktopKeyNames.h"

#include <QStringList>

namespace pixoranda {

QString desktopKeyText(const QKeySequence& keys)
{
    QStringList combinations;
    for (int index = 0; index < keys.count(); ++index) {
        const QKeyCombination combination = keys[index];
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        QStringList parts;
        if (modifiers & Qt::ControlModifier)
            parts << QStringLiteral("Ctrl");
        if (modifiers & Qt::ShiftModifier)
            parts << QStringLiteral("Shift");
        if (modifiers & Qt::AltModifier)
            parts << QStringLiteral("Alt");
        if (modifiers & Qt::MetaModifier)
            parts << QStringLiteral("Super");
        // Just the bare key goes through Qt here, so Qt adds no modifier names of its own.
        parts << QKeySequence(combination.key()).toString(QKeySequence::NativeText);
        combinations << parts.join(u'+');
    }
    return combinations.join(QStringLiteral(", "));
}

}
