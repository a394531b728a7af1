/*
 * Builds editor windows on the fixture's platform and drains their remaining work at teardown.
 */
#include "support/WindowFixture.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace pixoranda::test {

WindowFixture::~WindowFixture()
{
    // Jobs finish first, so events they post are delivered by the next call.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

std::unique_ptr<EditorWindowController> WindowFixture::makeController(Capture capture)
{
    return std::make_unique<EditorWindowController>(std::move(capture), platform());
}

}
