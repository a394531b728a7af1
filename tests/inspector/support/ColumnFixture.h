#pragma once
// An inspector column in a window of its own, over a real editor model of an in-memory desktop.
#include "inspector/InspectorView.h"
#include "platform/ReduceMotion.h"
#include "support/EditorFixture.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace pixoranda::test {

class StillMotion final : public ReduceMotion {
public:
    bool isOn() const override { return true; }
};

struct ColumnFixture {
    explicit ColumnFixture(Capture capture = makeCapture(), std::optional<FrameStyle> style = withBackground(true))
        : model(fixture.makeModel(std::move(capture), std::move(style)))
    {
        view = new InspectorView(*model, motion, &window);
        window.resize(InspectorView::width, 1400);
        view->setGeometry(0, 0, InspectorView::width, 1400);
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
    StillMotion motion;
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
