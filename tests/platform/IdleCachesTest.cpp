#include "platform/IdleCaches.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace pixoranda;

// Every cache still registered is emptied, each once; one let go before, or while the caches
// registered ahead of it are being emptied, is not.
TEST(IdleCaches, EmptiesEveryCacheStillRegistered)
{
    std::vector<int> emptied;
    std::unique_ptr<IdleCaches::Registration> letGoByAnother;
    IdleCaches::Registration first([&] { emptied.push_back(1); });
    auto gone = std::make_unique<IdleCaches::Registration>([&] { emptied.push_back(2); });
    IdleCaches::Registration third([&] {
        emptied.push_back(3);
        letGoByAnother.reset();
    });
    letGoByAnother = std::make_unique<IdleCaches::Registration>([&] { emptied.push_back(4); });
    gone.reset();

    IdleCaches::emptyAll();
    EXPECT_EQ(emptied, (std::vector<int> { 1, 3 }));
    IdleCaches::emptyAll();
    EXPECT_EQ(emptied, (std::vector<int> { 1, 3, 1, 3 }));
}
