#pragma once
#include "controls/Popover.h"

#include <QPointer>
#include <QWidget>

namespace pixoranda {

class IconButton;

// The small "info.circle" button after a section's title: its tooltip is the explanation, and a
// click opens (or closes) a popover with the explanation 260 points wide. A click outside closes it.
class InfoButton final : public QWidget {
    Q_OBJECT
public:
    InfoButton(const QString& title, const QString& text, QWidget* parent = nullptr);

    bool shows() const { return bool(m_popover); }
    IconButton* button() const { return m_button; }
    Popover* popover() const { return m_popover; }

private:
    void toggle();

    QString m_text;
    IconButton* m_button;
    QPointer<Popover> m_popover;
};

}
