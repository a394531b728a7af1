/*
 * Builds a header row once, in its constructor, from the options given. The info button and the
 * switch are created only when asked for; otherwise their pointers stay null, so callers must
 * check them before use.
 */
#include "controls/SectionHeader.h"

#include "controls/InfoButton.h"
#include "controls/InspectorLook.h"
#include "controls/TextLabel.h"
#include "controls/ToggleSwitch.h"
#include "platform/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace pixoranda {

namespace {

class SymbolLabel final : public QWidget {
public:
    SymbolLabel(const QString& symbol, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One pixel of margin on each side of the 16-pixel square leaves 14 for the symbol. The
        // colour is fetched at each paint instead of being stored.
        SymbolIcons::paint(painter, QRectF(1, 1, 14, 14), m_symbol, InspectorLook::secondaryColor());
    }

private:
    QString m_symbol;
};

}

SectionHeader::SectionHeader(const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_title(options.title)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolLabel(options.symbol, this));
    auto* title = new TextLabel(options.title, this);
    title->setFont(InspectorLook::font(13, QFont::DemiBold));
    row->addWidget(title);
    if (!options.info.isEmpty()) {
        m_info = new InfoButton(options.title, options.info, this);
        row->addWidget(m_info);
    }
    // The stretch takes the spare width: it keeps the info button beside the title and pushes the
    // switch to the far end.
    row->addStretch(1);
    if (options.hasSwitch) {
        m_switch = new ToggleSwitch(options.title, this);
        row->addWidget(m_switch);
    }
}

}
