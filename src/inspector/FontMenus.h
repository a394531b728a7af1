#pragma once
#include <QComboBox>
#include <QStringList>

namespace pixoranda::FontMenus {

// The installed families, read from the font database the first time a family menu needs them and
// kept for the life of the process: the list is long and does not change while the editor runs.
const QStringList& installedFamilies();
// How many times the list was read; for tests.
int installedFamilyReads();

// The font family menu: "SF Pro", a separator, then every installed family. Showing a family only
// moves the selection; the items are made once. Reports only the user's picks.
class Family final : public QComboBox {
    Q_OBJECT
public:
    explicit Family(const QString& family, QWidget* parent = nullptr);

    const QString& family() const { return m_family; }
    // Nothing happens for the family already shown.
    void setFamily(const QString& family);
    int selectionChanges() const { return m_selectionChanges; }

signals:
    void picked(const QString& family);

private:
    QString m_family;
    int m_selectionChanges = 0;
};

// The weight menu of a family: the weight names it offers, lightest first. Its items are made again
// only when the family changes, its selection only when the family or the weight does.
class Weight final : public QComboBox {
    Q_OBJECT
public:
    Weight(const QString& family, const QString& weight, QWidget* parent = nullptr);

    const QString& family() const { return m_family; }
    const QString& weight() const { return m_weight; }
    void setValues(const QString& family, const QString& weight);
    int rebuilds() const { return m_rebuilds; }

signals:
    void picked(const QString& weight);

private:
    void rebuild();

    QString m_family;
    QString m_weight;
    int m_rebuilds = 0;
};

}
