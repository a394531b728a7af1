/*
 * Lays out the editor's top band and ties its controls to the model. Clicks and menu items call
 * the model, whose changed signal brings control back to sync, which copies the model's state into
 * both forms of the actions and the menu and then calls place. place also runs on each resize,
 * chooses the full or compact row and positions the title, capsule and actions by hand, as the
 * header itself has no layout. Everything sync and place touch must therefore exist before the
 * constructor's first sync.
 */
#include "editorwindow/EditorHeader.h"

#include "controls/IconButton.h"
#include "editor/EditorModel.h"
#include "editorwindow/CapsuleButton.h"
#include "editorwindow/CopyStatus.h"
#include "editorwindow/EditorAppearance.h"
#include "editorwindow/EditorLayout.h"
#include "editorwindow/EditorSubtitle.h"
#include "editorwindow/EditorWindowController.h"
#include "editorwindow/GlassCapsule.h"
#include "editorwindow/ToolCapsule.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace pixoranda {

namespace {

constexpr int sidePadding = 12;
constexpr int spacing = 10;

// Two lines, each cut at its end when too long; names are painted as plain text.
class TitleBlock final : public QWidget {
public:
    TitleBlock(QString title, QString subtitle, QWidget* parent)
        : QWidget(parent)
        , m_title(std::move(title))
        , m_subtitle(std::move(subtitle))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents); // a drag on it moves the window
        setAccessibleName(m_title);
        setAccessibleDescription(m_subtitle);
    }
    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFont titleFont = EditorAppearance::font(13, QFont::DemiBold);
        const QFont subtitleFont = EditorAppearance::font(11);
        const int titleHeight = QFontMetrics(titleFont).height();
        const int subtitleHeight = QFontMetrics(subtitleFont).height();
        // Centres the two lines as one block: in a height of 56, lines of 16 and 14 start at (56 -
        // 30) / 2 = 13.
        const int top = (height() - titleHeight - subtitleHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(EditorAppearance::labelColor());
        painter.drawText(QRect(0, top, width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, width()));
        painter.setFont(subtitleFont);
        painter.setPen(EditorAppearance::secondaryLabelColor());
        painter.drawText(QRect(0, top + titleHeight, width(), subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(subtitleFont).elidedText(m_subtitle, Qt::ElideRight, width()));
    }

private:
    QString m_title;
    QString m_subtitle;
};

// A row of controls on one glass capsule.
class GlassGroup final : public QWidget {
public:
    explicit GlassGroup(QWidget* parent) : QWidget(parent) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        GlassCapsule::paint(painter, QRectF(rect()));
    }
};

}

// The model is kept by reference and used by later clicks and syncs, so it has to outlive the
// header's use.
EditorHeader::EditorHeader(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setFixedHeight(EditorLayout::headerHeight);
    m_titleBlock = new TitleBlock(EditorWindowController::editorTitle(model.capture()), editorSubtitle(model.capture()), this);
    m_capsule = new ToolCapsule(model, this);
    // sync dereferences the menu's actions and both rows, so these three steps have to come before
    // it.
    buildMoreMenu();
    m_full = makeActions(false);
    m_compact = makeActions(true);
    connect(&model, &EditorModel::changed, this, &EditorHeader::sync);
    sync();
}

// TitleBlock is local to this source file, so the member is a plain QWidget pointer; the cast
// holds because the constructor stores nothing else in it.
QString EditorHeader::title() const { return static_cast<TitleBlock*>(m_titleBlock)->title(); }
QString EditorHeader::subtitle() const { return static_cast<TitleBlock*>(m_titleBlock)->subtitle(); }

// Builds one complete row; the constructor calls it once for each form, so each has its own
// buttons while the menu is shared. The widgets belong to the row through their parents, and the
// returned struct only points at them.
EditorHeader::Actions EditorHeader::makeActions(bool compact)
{
    Actions actions;
    actions.row = new QWidget(this);
    auto* row = new QHBoxLayout(actions.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Ties the row to its layout's size hint, the same size that place reads to position it.
    row->setSizeConstraint(QLayout::SetFixedSize);
    actions.status = new CopyStatus(compact, actions.row);
    row->addWidget(actions.status);

    auto* history = new GlassGroup(actions.row);
    auto* historyRow = new QHBoxLayout(history);
    historyRow->setContentsMargins(2, 2, 2, 2);
    historyRow->setSpacing(0);
    actions.undo = new IconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo  Ctrl+Z"), history);
    actions.redo = new IconButton(QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo  Ctrl+Shift+Z"), history);
    // The buttons don't change their own enabled state; that follows in sync when the model
    // reports a change.
    connect(actions.undo, &QAbstractButton::clicked, &m_model, &EditorModel::undo);
    connect(actions.redo, &QAbstractButton::clicked, &m_model, &EditorModel::redo);
    historyRow->addWidget(actions.undo);
    historyRow->addWidget(actions.redo);
    row->addWidget(history);

    actions.copy = new CapsuleButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), QStringLiteral("Copy  Ctrl+C"),
        CapsuleButton::Look::glass, compact, actions.row);
    connect(actions.copy, &QAbstractButton::clicked, &m_model, &EditorModel::copyImage);
    row->addWidget(actions.copy);
    actions.save = new CapsuleButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save"), QStringLiteral("Save  Ctrl+S"),
        CapsuleButton::Look::accent, compact, actions.row);
    connect(actions.save, &QAbstractButton::clicked, &m_model, &EditorModel::openExport);
    row->addWidget(actions.save);

    auto* moreGroup = new GlassGroup(actions.row);
    auto* moreRow = new QHBoxLayout(moreGroup);
    moreRow->setContentsMargins(0, 0, 0, 0);
    actions.more = new IconButton(QStringLiteral("ellipsis"), QStringLiteral("More actions"), moreGroup);
    actions.more->setFixedSize(30, 30);
    // The button is captured because each form has its own, and the shared menu has to open under
    // the one clicked. Syncing first makes the check marks and enabled items match the model at
    // the moment the menu appears.
    connect(actions.more, &QAbstractButton::clicked, this, [this, button = actions.more] {
        sync();
        m_moreMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    moreRow->addWidget(actions.more);
    row->addWidget(moreGroup);
    return actions;
}

// The checkable items listen to triggered, not toggled: setChecked in sync emits only toggled, so
// copying the model's state into the menu doesn't call back into the model.
void EditorHeader::buildMoreMenu()
{
    m_moreMenu = new QMenu(this);
    m_fitToWindow = m_moreMenu->addAction(QStringLiteral("Fit to Window  (W)"));
    m_fitToWindow->setCheckable(true);
    connect(m_fitToWindow, &QAction::triggered, this, [this](bool checked) { m_model.setFitToWindow(checked); });
    m_showInspector = m_moreMenu->addAction(QStringLiteral("Show Inspector  (Ctrl+Alt+S)"));
    m_showInspector->setCheckable(true);
    connect(m_showInspector, &QAction::triggered, this, [this](bool checked) { m_model.setShowsInspector(checked); });
    m_moreMenu->addSeparator();
    m_removeAll = m_moreMenu->addAction(QStringLiteral("Remove All Marks"));
    connect(m_removeAll, &QAction::triggered, this, [this] {
        // The text being typed is one of the marks it removes.
        m_model.settleMarks();
        // Looked at after settling, so that an already empty list isn't committed again.
        if (!m_model.annotations().empty())
            m_model.commitAnnotations({});
    });
}

// Brings every control in line with the model. It is safe to repeat, as it only reads the model
// and sets widget state, and it runs on each change and before the menu opens.
void EditorHeader::sync()
{
    // The hidden row is updated as well, so it is already right when a resize brings it into view.
    for (const Actions* actions : { &m_full, &m_compact }) {
        actions->status->setState(m_model.copyState());
        actions->undo->setEnabled(!m_model.undoStack().empty());
        actions->redo->setEnabled(!m_model.redoStack().empty());
    }
    m_fitToWindow->setChecked(m_model.fitToWindow());
    // Fitting to the window needs a capture that has a window frame; without one the item stays
    // visible but disabled.
    m_fitToWindow->setEnabled(m_model.capture().windowFrame.has_value());
    m_showInspector->setChecked(m_model.showsInspector());
    m_removeAll->setEnabled(!m_model.annotations().empty());
    // New status words can change the full row's width, so the choice between the rows is made
    // again.
    place();
}

void EditorHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void EditorHeader::place()
{
    // The capsule sits in the middle; the title and the actions share the width beside it equally.
    const QSize capsule = m_capsule->sizeHint();
    const int centred = (width() - capsule.width()) / 2;
    // In a header 1000 wide with a capsule of 400, centred is 300 and the room beside it 300 - 12
    // - 10 = 278, so a full row up to 278 wide is shown. The full row is measured even while
    // hidden, which lets it return once there is room.
    const bool full = m_full.row->sizeHint().width() <= std::max(0, centred - sidePadding - spacing);
    m_full.row->setVisible(full);
    m_compact.row->setVisible(!full);
    QWidget* actions = full ? m_full.row : m_compact.row;
    const QSize size = actions->sizeHint();
    const int actionsLeft = width() - sidePadding - size.width();
    actions->setGeometry(actionsLeft, (height() - size.height()) / 2, size.width(), size.height());
    // A window too narrow for even the compact actions beside the centred capsule (a small screen)
    // moves the capsule left, taking the room from the title, so that no button covers another.
    const int capsuleLeft = std::max(sidePadding, std::min(centred, actionsLeft - spacing - capsule.width()));
    m_capsule->setGeometry(capsuleLeft, (height() - capsule.height()) / 2, capsule.width(), capsule.height());
    // The title gets what is left, possibly nothing. With a width of 600, a capsule of 400 and
    // compact actions of 150, actionsLeft is 438, the capsule moves from 100 to 438 - 10 - 400 =
    // 28, and the title keeps 28 - 12 - 10 = 6.
    m_titleBlock->setGeometry(sidePadding, 0, std::max(0, capsuleLeft - sidePadding - spacing), height());
}

void EditorHeader::mousePressEvent(QMouseEvent* event)
{
    // The empty header is the window's title bar.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        // From here the window system carries out the move, so the header needs no move or release
        // handling. The handle is null until the native window exists, hence the test before it.
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void EditorHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(246, 246, 248));
    painter.setRenderHint(QPainter::Antialiasing);
    // A separator half a pixel high along the bottom edge; it relies on the antialiasing hint
    // above to be blended by its partial coverage.
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), QColor(0, 0, 0, 31));
}

}
