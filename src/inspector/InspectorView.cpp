#include "inspector/InspectorView.h"

#include "controls/InspectorLook.h"
#include "controls/OverlayScrollBar.h"
#include "editor/EditorModel.h"
#include "inspector/BackgroundSection.h"
#include "inspector/DeviceFrameSection.h"
#include "inspector/MockupSection.h"
#include "inspector/ModelSection.h"
#include "inspector/PrivacySection.h"
#include "inspector/ScreenshotSection.h"
#include "inspector/SelectionSection.h"
#include "inspector/SelectionValues.h"
#include "inspector/ShadowSection.h"
#include "inspector/TextInspector.h"
#include "inspector/WindowFrameSection.h"
#include "inspector/ZoomSection.h"
#include "platform/ReduceMotion.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace pixoranda {

namespace {

const QColor columnColor = QColor::fromRgbF(246 / 255.f, 246 / 255.f, 248 / 255.f);

QPalette columnPalette(const QPalette& base)
{
    QPalette palette = base;
    palette.setColor(QPalette::Window, columnColor);
    palette.setColor(QPalette::Base, Qt::white);
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(role, QColor(0, 0, 0, 217));
    return palette;
}

// Paints the column's grey under its sections itself, so Qt may move it by copying its pixels.
class OpaqueBlock final : public QWidget {
public:
    explicit OpaqueBlock(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), columnColor);
    }
};

}

InspectorView::InspectorView(EditorModel& model, QWidget* parent)
    : InspectorView(model, DesktopReduceMotion::shared(), parent)
{
}

InspectorView::InspectorView(EditorModel& model, const ReduceMotion& reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_reduceMotion(reduceMotion)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_list(new QVBoxLayout)
    , m_standing(new OpaqueBlock(m_content))
    , m_standingList(new QVBoxLayout(m_standing))
    , m_footer(InspectorLook::hintLabel(QStringLiteral("Copies to clipboard after every edit"), this, false))
{
    setObjectName(QStringLiteral("inspector"));
    setFixedWidth(width);
    setPalette(columnPalette(palette()));
    setFont(InspectorLook::font(13));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar is drawn over the list's trailing margin, so the list keeps its width whether
    // it scrolls or not.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller = new OverlayScrollBar(*m_scroll->verticalScrollBar(), this);
    m_scroll->installEventFilter(this);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_list->setContentsMargins(14, 14, 14, 14);
    m_list->setSpacing(18);
    m_standingList->setContentsMargins(0, 0, 0, 0);
    m_standingList->setSpacing(m_list->spacing());
    // The list sits on top of a stretch: aligning the list itself would give each section the
    // height of its plain size hint, too short for a hint that wraps onto more lines.
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->addLayout(m_list);
    content->addStretch(1);
    m_scroll->setWidget(m_content);
    stack->addWidget(m_scroll, 1);
    m_footer->setContentsMargins(14, 10, 14, 10);
    m_footer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stack->addWidget(m_footer);

    connect(&model, &EditorModel::changed, this, &InspectorView::modelChanged);
    modelChanged();
}

InspectorView::~InspectorView() = default;

bool InspectorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        const QRect area = m_scroll->geometry();
        m_scroller->setGeometry(area.right() + 1 - OverlayScrollBar::thickness, area.top(), OverlayScrollBar::thickness, area.height());
        m_scroller->raise();
    }
    return QWidget::eventFilter(watched, event);
}

// Painted rather than filled from the palette, so a window that gives its widgets one palette
// still shows the column's own grey.
void InspectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), columnColor);
}

InspectorView::Structure InspectorView::structure() const
{
    Structure structure;
    structure.textActive = m_model.isTextActive();
    if (structure.textActive)
        return structure;
    if (const std::optional<Annotation> selected = m_model.selectedAnnotation()) {
        structure.selectedID = selected->id;
        structure.selectedKind = int(selected->kind);
        structure.lensZoomRow = SelectionValues::showsZoomRow(*selected);
    }
    structure.shotSelected = m_model.shotSelected();
    // The picture's own device section only for a picture that still loads.
    if (DeviceFrameSection::variantFor(m_model) == DeviceFrameSection::Variant::picture)
        structure.layerPicture = m_model.selectedImageLayer()->imageID;
    return structure;
}

void InspectorView::modelChanged()
{
    Structure now = structure();
    if (now != m_structure) {
        m_structure = std::move(now);
        rebuild();
        return;
    }
    if (m_textInspector)
        m_textInspector->refresh();
    for (Entry& entry : m_entries) {
        entry.view->refresh();
        if (entry.reveal.turnedOn(entry.view->revealsOn()))
            reveal(entry.reveal.id());
    }
}

namespace {

// Puts the list's widgets in `order`, leaving those already in place where they are: a kept item
// keeps the sizes its layout has measured, so only what came or went is measured again.
void arrange(QVBoxLayout& list, const std::vector<QWidget*>& order)
{
    for (int i = list.count() - 1; i >= 0; --i)
        if (std::ranges::find(order, list.itemAt(i)->widget()) == order.end())
            delete list.takeAt(i);
    for (int i = 0; i < int(order.size()); ++i) {
        if (i < list.count() && list.itemAt(i)->widget() == order[std::size_t(i)])
            continue;
        if (const int at = list.indexOf(order[std::size_t(i)]); at >= 0)
            delete list.takeAt(at);
        list.insertWidget(i, order[std::size_t(i)]);
    }
}

// Shown before it joins a list, at the list's width and below what its parent shows: showing a
// widget lays out every layout above it at its present size, which would squeeze the sections of a
// list that is about to grow and lay them out again once it has, and it would mark where it stands
// for painting.
void showUnplaced(QWidget& section, int width)
{
    if (!section.parentWidget()->isVisible()) {
        // Laid out with its list when the column is shown. One never hidden shows with its parent
        // already: showing it now would polish it and lay it out at a size it never has, in the
        // style of a column not yet styled, only for the column's styling to do it all again.
        if (section.isHidden())
            section.show();
        return;
    }
    const int height = section.hasHeightForWidth() ? section.heightForWidth(width) : section.sizeHint().height();
    section.setGeometry(0, section.parentWidget()->height(), width, height);
    section.show();
}

}

// A section is made again only when what it was made for changed (the selected mark and its rows,
// the shot's selection, the picture whose device it frames); the others stay as they are and show
// the new values in place, so selecting another mark costs one section, not the column.
void InspectorView::rebuild()
{
    std::vector<Entry> old = std::move(m_entries);
    m_entries.clear();
    // Sections go later, never under the control whose signal is being delivered.
    const auto retire = [](QWidget* widget) {
        widget->hide();
        widget->deleteLater();
    };
    if (m_textInspector) {
        retire(m_textInspector);
        m_textInspector = nullptr;
    }
    // A section no longer shown rests hidden for a while: ending the text editing or selecting
    // that picture layer again shows it again instead of making it anew. The selection's section
    // belongs to its mark alone and goes.
    const auto rest = [&](Entry entry) {
        if (dynamic_cast<SelectionSection*>(entry.view)) {
            retire(entry.view);
            return;
        }
        entry.view->hide();
        m_resting.push_back(std::move(entry));
        if (m_resting.size() > restingLimit) {
            retire(m_resting.front().view);
            m_resting.erase(m_resting.begin());
        }
    };
    if (m_structure->textActive) {
        for (Entry& entry : old)
            rest(std::move(entry));
        m_standing->hide();
        m_textInspector = new TextInspector(m_model, m_content);
        arrange(*m_list, { m_textInspector });
        arrange(*m_standingList, {});
        m_textInspector->show();
        return;
    }
    std::vector<QWidget*> top;
    std::vector<QWidget*> standing;
    std::vector<QWidget*>* order = &top;
    QWidget* parent = m_content;
    const auto place = [&](const QString& key, const std::function<SectionView*()>& make) {
        const auto kept = std::ranges::find(old, key, &Entry::key);
        if (const auto rested = std::ranges::find(m_resting, key, &Entry::key); kept == old.end() && rested != m_resting.end()) {
            rested->view->refresh();
            rested->reveal.turnedOn(rested->view->revealsOn());
            showUnplaced(*rested->view, m_standing->width());
            m_entries.push_back(std::move(*rested));
            m_resting.erase(rested);
        } else if (kept == old.end()) {
            SectionView* section = make();
            section->refresh();
            showUnplaced(*section, m_standing->width());
            Entry entry { section, RevealsWhenOn(section->revealID()), key };
            entry.reveal.turnedOn(section->revealsOn()); // the first value never reveals
            m_entries.push_back(std::move(entry));
        } else {
            kept->view->refresh();
            kept->reveal.turnedOn(kept->view->revealsOn());
            m_entries.push_back(std::move(*kept));
            old.erase(kept);
        }
        order->push_back(m_entries.back().view);
    };
    if (const std::optional<Annotation> selected = m_model.selectedAnnotation()) {
        const QString key = QStringLiteral("Selection %1 %2 %3")
                                .arg(selected->id.toString())
                                .arg(int(selected->kind))
                                .arg(int(m_structure->lensZoomRow));
        place(key, [&] { return new SelectionSection(m_model, *selected, parent); });
    }
    if (m_structure->shotSelected)
        place(QStringLiteral("Screenshot"), [&] { return new ScreenshotSection(m_model, parent); });
    top.push_back(m_standing);
    order = &standing;
    parent = m_standing;
    place(QStringLiteral("Background"), [&] { return new BackgroundSection(m_model, { showsAllBackgrounds, recentsVersion }, parent); });
    place(QStringLiteral("Window Frame"), [&] { return new WindowFrameSection(m_model, parent); });
    place(QStringLiteral("Shadow"), [&] { return new ShadowSection(m_model, parent); });
    place(QStringLiteral("Zoom"), [&] { return new ZoomSection(m_model, parent); });
    place(QStringLiteral("Privacy"), [&] { return new PrivacySection(m_model, parent); });
    // The picture's variant belongs to its layer: another layer gets a section of its own.
    const bool pictureDevice = m_structure->layerPicture.has_value();
    place(QStringLiteral("Device Frame ") + (pictureDevice ? m_structure->selectedID->toString() : QString()), [&] {
        return new DeviceFrameSection(m_model, pictureDevice ? DeviceFrameSection::Variant::picture : DeviceFrameSection::Variant::screenshot,
            parent);
    });
    place(QStringLiteral("3D Mockup"), [&] { return new MockupSection(m_model, parent); });
    for (Entry& entry : old)
        rest(std::move(entry));
    arrange(*m_list, top);
    arrange(*m_standingList, standing);
    if (m_standing->isHidden())
        m_standing->show();
    layOutAtOnce();
}

void InspectorView::layOutAtOnce()
{
    if (!m_content->isVisible())
        return; // laid out when shown
    // Qt passes a new size up from a layout only after laying it out at its old size; the block's
    // sections would be squeezed into it first.
    m_standing->updateGeometry();
    QLayout* layout = m_content->layout();
    const int w = m_content->width();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
    // The scroll area makes the list this tall later; a list laid out shorter squeezes its sections.
    if (needed > m_content->height())
        m_content->resize(w, needed);
    layout->activate();
    m_standingList->activate();
}

QStringList InspectorView::sectionIDs() const
{
    if (m_textInspector)
        return { QStringLiteral("TextInspector") };
    QStringList ids;
    for (const Entry& entry : m_entries)
        ids << entry.view->revealID();
    return ids;
}

SectionView* InspectorView::section(const QString& id) const
{
    for (const Entry& entry : m_entries)
        if (entry.view->revealID() == id)
            return entry.view;
    return nullptr;
}

QHash<QString, QRectF> InspectorView::sectionFrames() const
{
    QHash<QString, QRectF> frames;
    for (const Entry& entry : m_entries)
        frames.insert(entry.view->revealID(), QRectF(entry.view->mapTo(m_scroll->viewport(), QPoint(0, 0)), entry.view->size()));
    return frames;
}

double InspectorView::viewportHeight() const { return m_scroll->viewport()->height(); }

bool InspectorView::reduceMotion() const { return m_reduceMotion.isOn(); }

void InspectorView::reveal(const QString& id)
{
    emit revealRequested(id);
    QTimer::singleShot(revealDelayMs, this, [this, id] { scrollIntoView(id); });
}

void InspectorView::scrollIntoView(const QString& id)
{
    m_content->layout()->activate();
    const QHash<QString, QRectF> frames = sectionFrames();
    const auto frame = frames.constFind(id);
    if (frame == frames.cend())
        return;
    const std::optional<double> delta = scrollTarget(*frame, viewportHeight());
    if (!delta)
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int target = std::clamp(bar->value() + int(std::lround(*delta)), bar->minimum(), bar->maximum());
    if (m_animation)
        m_animation->stop();
    if (reduceMotion()) {
        bar->setValue(target);
        return;
    }
    m_animation = new QPropertyAnimation(bar, "value", this);
    m_animation->setDuration(scrollDurationMs);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_animation->setEasingCurve(curve);
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(target);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}
