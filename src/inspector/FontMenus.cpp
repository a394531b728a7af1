/*
 * Fills two combo boxes, one with font families and one with the weights of a given family.
 * Selections made from code pass through select(), which blocks signals, while textActivated fires
 * only for the user's choice and is forwarded as picked. A pick leaves the stored family or weight
 * as it was until setFamily or setValues is called.
 */
#include "inspector/FontMenus.h"

#include "model/FontCatalog.h"

namespace pixoranda::FontMenus {

namespace {

constexpr int menuWidth = 150;

int reads = 0;

// Every family name is an item; the combo box must not size itself to the longest of hundreds.
void shapeMenu(QComboBox& menu, const QString& name)
{
    menu.setAccessibleName(name);
    menu.setMaximumWidth(menuWidth);
    menu.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    menu.setMinimumContentsLength(8);
    // Reached with Tab only, so a click does not take the keyboard focus from another widget.
    menu.setFocusPolicy(Qt::TabFocus);
}

// A name the items lack (a stored family or weight that is not installed) selects nothing.
void select(QComboBox& menu, const QString& text)
{
    const QSignalBlocker blocker(menu);
    // findText returns -1 for a missing name, and that index clears the selection.
    menu.setCurrentIndex(menu.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

}

const QStringList& installedFamilies()
{
    // The static's initializer runs once, so the counter rises on the first call only.
    static const QStringList families = [] {
        ++reads;
        return availableFontFamilies();
    }();
    return families;
}

int installedFamilyReads() { return reads; }

Family::Family(const QString& family, QWidget* parent)
    : QComboBox(parent)
    , m_family(family)
{
    shapeMenu(*this, QStringLiteral("Font"));
    addItem(systemFontName);
    insertSeparator(1);
    addItems(installedFamilies());
    select(*this, m_family);
    connect(this, &QComboBox::textActivated, this, &Family::picked);
}

void Family::setFamily(const QString& family)
{
    if (family == m_family)
        return;
    m_family = family;
    ++m_selectionChanges;
    select(*this, m_family);
}

Weight::Weight(const QString& family, const QString& weight, QWidget* parent)
    : QComboBox(parent)
    , m_family(family)
    , m_weight(weight)
{
    shapeMenu(*this, QStringLiteral("Weight"));
    rebuild();
    connect(this, &QComboBox::textActivated, this, &Weight::picked);
}

void Weight::setValues(const QString& family, const QString& weight)
{
    if (family == m_family && weight == m_weight)
        return;
    // Compared before m_family is overwritten, or the change would go unnoticed.
    const bool familyChanged = family != m_family;
    m_family = family;
    m_weight = weight;
    if (familyChanged)
        rebuild();
    else
        select(*this, m_weight);
}

void Weight::rebuild()
{
    ++m_rebuilds;
    const QSignalBlocker blocker(this);
    clear();
    addItems(fontWeightNames(m_family));
    // Filling an emptied combo box makes its first item current, so the stored weight must be
    // selected again.
    select(*this, m_weight);
}

}
