#pragma once
#include "export/ExportOptions.h"
#include "inspector/ExportFolderChooser.h"
#include "inspector/ExportSizeEstimator.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;

namespace pixoranda {

class EditorModel;
class ExportFormatTile;
class ToggleSwitch;

// What the sheet asks of the desktop; tests replace each.
struct ExportSheetServices {
    ExportFolderChooser* chooser = &ExportFolderChooser::shared();
    std::function<bool(ExportFormat)> isWritable = [](ExportFormat format) { return pixoranda::isWritable(format); };
    ExportSizeEstimator::Encoder estimateEncoder = ExportSizeEstimator::encodeFile;
    std::chrono::milliseconds estimateDelay = ExportSizeEstimator::defaultDelay;
};

// The panel in which the user names, places and formats the file of one editor window's finished
// picture, and saves it. It keeps only view state (the thumbnail, the output's pixel size, the
// size estimate): the name and the options are the model's, every change goes to the model at
// once, and Save and Cancel are the model's too. It is a child widget, not a dialog, so Return
// anywhere in it (the name field, a tile, the slider) reaches one handler and saves once.
class ExportSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 620;
    static constexpr double cornerRadius = 14; // of the bottom corners; the top ones are square

    ExportSheet(EditorModel& model, QWidget* parent, ExportSheetServices services = {});
    ~ExportSheet() override;

    // View state: none and zero until the sheet has first been shown.
    const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
    QSize outputPixels() const { return m_outputPixels; }
    const QString& fileSize() const { return m_estimator.text(); }
    ExportSizeEstimator& estimator() { return m_estimator; }

    // The parts, for tests and the accessibility walk.
    QLineEdit* nameField() const { return m_name; }
    QLabel* extensionChip() const { return m_extension; }
    QLabel* sizeLine() const { return m_sizeLine; }
    QPushButton* whereButton() const { return m_where; }
    QMenu* whereMenu() const { return m_whereMenu; }
    ExportFormatTile* tile(ExportFormat format) const;
    QPushButton* oneTimesSegment() const { return m_oneTimes; }
    QPushButton* retinaSegment() const { return m_retina; }
    QWidget* qualityRow() const { return m_qualityRow; }
    QSlider* qualitySlider() const { return m_quality; }
    QLabel* qualityText() const { return m_qualityText; }
    QWidget* transparencyRow() const { return m_transparencyRow; }
    ToggleSwitch* transparencySwitch() const { return m_transparency; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

    // The folder menu's choice: other asks for a folder first and changes nothing when that is
    // cancelled.
    void chooseFolder(ExportFolder folder);
    void save();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeNameAndFolder();
    QWidget* makeFormats();
    QWidget* makeOptions();
    QWidget* makeFooter();
    void showPreview();
    void sync();
    void setOptions(const std::function<void(ExportOptions&)>& change);
    void requestEstimate();
    void refreshSizeLine();
    void placeShadow();

    EditorModel& m_model;
    ExportSheetServices m_services;
    ExportSizeEstimator m_estimator;
    double m_density = 1;
    std::optional<ExportOptions> m_estimatedOptions;
    bool m_previewed = false;
    bool m_openInModel = false; // the model's flag was seen on
    bool m_closed = false;      // and then off: the sheet only fades out now
    std::optional<QImage> m_thumbnail;
    QSize m_outputPixels;

    QWidget* m_thumbnailView = nullptr;
    QLabel* m_sizeLine = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_extension = nullptr;
    QPushButton* m_where = nullptr;
    QMenu* m_whereMenu = nullptr;
    std::vector<ExportFormatTile*> m_tiles;
    QPushButton* m_oneTimes = nullptr;
    QPushButton* m_retina = nullptr;
    QWidget* m_qualityRow = nullptr;
    QSlider* m_quality = nullptr;
    QLabel* m_qualityText = nullptr;
    QWidget* m_transparencyRow = nullptr;
    ToggleSwitch* m_transparency = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QPointer<QWidget> m_shadow; // a sibling behind the sheet, so the shadow can reach past it
};

}
