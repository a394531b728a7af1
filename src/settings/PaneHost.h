#pragma once
#include <QPixmap>
#include <QWidget>

class QVBoxLayout;
class QVariantAnimation;

namespace pixoranda {

// Holds the settings window's selected pane and swaps it for another: the old pane fades out
// while sliding 4 points down, the new one fades in from 4 points below, over 0.2 s easing out.
// During the change both are pictures taken at its start, so a frame costs two blits.
class PaneHost final : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMs = 200;
    static constexpr double slide = 4;

    explicit PaneHost(QWidget* parent = nullptr);

    QWidget* pane() const { return m_pane; }
    // Puts `pane` (taken over) in place of the present one, which is deleted.
    void replace(QWidget* pane, bool animated);
    bool isChanging() const;
    // The eased progress of the change, 0 at its start and 1 at its end; setting it draws that
    // frame (the animation sets it on every frame).
    double progress() const { return m_progress; }
    void setProgress(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void finishChange();

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_pane = nullptr;
    QPixmap m_leaving;
    QPixmap m_entering;
    double m_progress = 1;
    QVariantAnimation* m_animation = nullptr;
};

}
