#include "app/ShellServices.h"

#include "capture/CaptureService.h"

namespace pixoranda {

void ShellServices::captureDisplayUnderPointer(CaptureCompletion completion)
{
    CaptureService(m_ownPID).captureDisplayUnderPointer(std::move(completion));
}

void ShellServices::captureArea(Rect rect, std::optional<std::int32_t> frontmostPID, QImage frozenPixels,
    CaptureCompletion completion)
{
    CaptureService(m_ownPID).captureArea(rect, frontmostPID, std::move(completion), std::move(frozenPixels));
}

}
