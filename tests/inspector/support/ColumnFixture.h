#pragma once
// An inspector column in a window of its own, over a real editor model of an in-memory desktop;
// with reduced motion (the default) sections appear and scroll without animating.
#include "inspector/InspectorView.h"
#include "platform/ReduceMotion.h"
#include "support/EditorFixture.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace pixoranda::test {

class FixedReduceMotion final : public ReduceMotion {
public:
    explicit FixedReduceMotion(bool on)
        : on(on)
    {
    }
    bool isOn() const override { return on; }
    bool on;
};

struct ColumnFixture {
    explicit ColumnFixture(Capture capture = makeCapture(), std::optional<FrameStyle> style = withBackground(true), int height = 1400,
        bool reducedMotion = true)
        : motion(reducedMotion)
        , model(fixture.makeModel(std::move(capture), std::move(style)))
    {
        view = new InspectorView(*model, motion, &window);
        window.resize(InspectorView::width, height);
        view->setGeometry(0, 0, InspectorView::width, height);
        window.show();
        layOut();
    }
    static void layOut()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QCoreApplication::processEvents();
    }
    // The section of that id and type; none (and a failure) when the column shows no such one.
    template <typename T> T* section(const QString& id)
    {
        auto* found = dynamic_cast<T*>(view->section(id));
        if (!found)
            ADD_FAILURE() << "no section " << id.toStdString();
        return found;
    }

    EditorFixture fixture;
    FixedReduceMotion motion;
    std::unique_ptr<EditorModel> model;
    QWidget window;
    InspectorView* view;
};

// A capture of that many points at density 2.
inline Capture shotOfPoints(int width, int height)
{
    CaptureSpec spec;
    spec.pixels = QSize(width * 2, height * 2);
    return makeCapture(spec);
}

}
