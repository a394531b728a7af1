#pragma once
#include "capture/CaptureService.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace pixoranda::test {

// Starts a capture, waits for its report and checks that it came once, on the GUI thread and not
// before the call returned.
template <typename Start>
CaptureService::Result awaitCapture(Start start)
{
    struct Outcome {
        int calls = 0;
        bool onGuiThread = true;
        std::optional<CaptureService::Result> result;
    };
    auto outcome = std::make_shared<Outcome>();
    start([outcome](CaptureService::Result result) {
        ++outcome->calls;
        outcome->onGuiThread = outcome->onGuiThread && QThread::currentThread() == qApp->thread();
        outcome->result = std::move(result);
    });
    EXPECT_EQ(outcome->calls, 0) << "reported before the call returned";
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->calls > 0; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->onGuiThread);
    if (!outcome->result)
        return std::unexpected(CaptureError::displayGone);
    return *outcome->result;
}

}
