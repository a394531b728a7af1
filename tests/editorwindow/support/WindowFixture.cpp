#include "support/WindowFixture.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace pixoranda::test {

WindowFixture::WindowFixture()
    : m_preferences(std::make_unique<Preferences>(m_folder.filePath(QStringLiteral("Pixoranda.conf"))))
    , m_imageLayers(std::make_unique<ImageLayerStore>(m_folder.filePath(QStringLiteral("Images"))))
{
}

WindowFixture::~WindowFixture()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

std::unique_ptr<EditorWindowController> WindowFixture::makeController(Capture capture)
{
    return std::make_unique<EditorWindowController>(std::move(capture), platform());
}

}
