#pragma once
#include "controls/SectionHeader.h"

#include <QVBoxLayout>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace pixoranda {

class InspectorCard;

// A titled section of the inspector: the header, then the card with the section's controls. While
// the section's switch is off the card is drawn at 45 % (its controls stay usable); the header
// stays opaque. A section list may dim the whole section as well: header and card then each carry
// one opacity, the card the product of both, since nested opacity effects paint badly.
class InspectorSection final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorSection(const SectionHeader::Options& options, QWidget* parent = nullptr);

    const QString& title() const { return m_header->title(); }
    SectionHeader* header() const { return m_header; }
    InspectorCard* card() const { return m_card; }
    QVBoxLayout* content() const;

    // Shows the switch's value without reporting it.
    void showOn(bool on);
    bool isOn() const;
    void setSectionOpacity(double opacity);
    double headerOpacity() const;
    double cardOpacity() const;

signals:
    // The user flipped the switch.
    void switchToggled(bool on);

private:
    void applyOpacity();

    SectionHeader* m_header;
    InspectorCard* m_card;
    QGraphicsOpacityEffect* m_headerEffect = nullptr;
    QGraphicsOpacityEffect* m_cardEffect = nullptr;
    double m_sectionOpacity = 1;
};

}
