/*
 * Hands each capture call on to CaptureService; the two captures build a temporary service with
 * m_ownPID for that one call and move the callbacks into it.
 */
#include "app/ShellServices.h"

#include "capture/CaptureService.h"

namespace pixoranda {

void ShellServices::captureDisplayUnderPointer(CaptureCompletion completion, FirstLookCompletion onPicture)
{
    CaptureService(m_ownPID).captureDisplayUnderPointer(std::move(completion), std::move(onPicture));
}

void ShellServices::prepareCapture() { CaptureService::prepare(); }

void ShellServices::captureArea(Rect rect, std::optional<std::int32_t> frontmostPID, QImage frozenPixels,
    CaptureCompletion completion, FirstLookCompletion onPicture)
{
    // The completion goes before the frozen pixels here.
    CaptureService(m_ownPID).captureArea(rect, frontmostPID, std::move(completion), std::move(frozenPixels), std::move(onPicture));
}

}
