#pragma once
#include <QString>
#include <optional>

class QWidget;

namespace pixoranda {

// Asks the user for the picture the backdrop shows ("Choose Image…"). The real one is the
// desktop's open dialog for the picture types we read; tests answer in its place.
class BackgroundImageChooser {
public:
    virtual ~BackgroundImageChooser() = default;
    // A modal open dialog over `window`; none when it is cancelled or gives no file.
    virtual std::optional<QString> choosePicture(QWidget* window);

    static BackgroundImageChooser& shared();
};

}
