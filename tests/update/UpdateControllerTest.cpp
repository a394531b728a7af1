#include "update/UpdateController.h"

#include <gtest/gtest.h>

using namespace pixoranda;

TEST(UpdateController, SafeToRestartUntilTheShellSaysOtherwiseAndStartsNothingUnconfigured)
{
    UpdateController& updates = UpdateController::shared();
    EXPECT_EQ(&updates, &UpdateController::shared());
    EXPECT_TRUE(updates.isSafeToRestart());
    bool safe = false;
    updates.setSafeToRestart([&] { return safe; });
    EXPECT_FALSE(updates.isSafeToRestart());
    safe = true;
    EXPECT_TRUE(updates.isSafeToRestart());
    updates.start();
    updates.start();
    EXPECT_FALSE(updates.isStarted());
    updates.setSafeToRestart({});
}
