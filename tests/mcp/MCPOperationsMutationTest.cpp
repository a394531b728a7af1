/*
 * Damages operation lists at random and checks that MCPOperations still keeps its rules on them.
 * Seed lists come from JSON files, the Mutator changes one to four spots in a copy, and the result
 * runs through the invariant check and then, if it is still an array, through apply on a second
 * copy of the state. The generator starts from a fixed number, so a failing round comes back with
 * the same seed files and standard library.
 */
#include "support/OperationFixtures.h"
#include "support/OperationInvariants.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

using namespace pixoranda;
using namespace pixoranda::testing;

namespace {

std::vector<Json> seedLists()
{
    std::vector<Json> lists;
    const QDir folder(QStringLiteral(PIXORANDA_OPERATION_SEEDS));
    // Sorted by name, because the round number picks the seed by its position; another order would
    // pair other seeds with the same random draws.
    for (const QString& name : folder.entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        // A file that can't be opened is skipped, and the minimum count in the test catches a
        // folder that yields too few. Broken JSON throws out of parse instead.
        if (file.open(QIODevice::ReadOnly))
            lists.push_back(Json::parse(file.readAll().toStdString()));
    }
    return lists;
}

// Replaces values with ones that stress the readers: extremes, wrong types, other forms.
class Mutator {
public:
    explicit Mutator(unsigned seed) : m_random(seed) { }

    // Walks down one random path and changes what it ends on. Scalars, empty containers and
    // anything at depth 4 are replaced. A non-empty array is also replaced whole one time in
    // three, so even the outer list can turn into something else.
    void mutate(Json& value, int depth = 0)
    {
        if (value.is_object() && !value.empty() && depth < 4) {
            auto it = value.begin();
            std::advance(it, pick(value.size()));
            if (pick(6) == 0)
                value.erase(it);
            else
                mutate(*it, depth + 1);
            // May add a field the object never had or overwrite the one just changed. The iterator
            // isn't used after this point, since erasing or inserting can invalidate it.
            if (pick(4) == 0)
                value[keys[pick(keys.size())]] = replacement();
            return;
        }
        if (value.is_array() && !value.empty() && depth < 4 && pick(3) != 0) {
            mutate(value[pick(value.size())], depth + 1);
            return;
        }
        value = replacement();
    }

private:
    // The count must be at least 1: with 0, count - 1 wraps round to the largest size_t. Callers
    // test for empty containers first or pass the size of a filled table.
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random); }

    Json replacement()
    {
        switch (pick(9)) {
        case 0: return numbers[pick(numbers.size())];
        case 1: return texts[pick(texts.size())];
        case 2: return Json::array({ numbers[pick(numbers.size())], numbers[pick(numbers.size())] });
        case 3: return Json::array({ numbers[pick(numbers.size())], numbers[pick(numbers.size())],
                    numbers[pick(numbers.size())], numbers[pick(numbers.size())] });
        case 4: return Json { { "element", numbers[pick(numbers.size())] } };
        case 5: return Json { { "point", Json::array({ numbers[pick(numbers.size())], numbers[pick(numbers.size())] }) },
                    { "units", texts[pick(texts.size())] } };
        case 6: return nullptr;
        case 7: return pick(2) == 0;
        default: return Json::object();
        }
    }

    std::mt19937 m_random;
    // 9.3e18 lies just past the signed 64-bit range (about 9.22e18), so an unchecked cast to an
    // integer would be undefined. 1e308 turns infinite when multiplied by 10.
    const std::vector<Json> numbers { 0, -1, 1, 0.5, 1e-300, 1e308, -1e308, 1000001, 9.3e18, -9.3e18, 299, 300, 17, 6, 1.4, 1.5, -0.0 };
    const std::vector<std::string> texts { "box", "arrow", "step", "pop_out", "background", "fraction", "pixels", "canvas",
        "red", "#ff8800", "", "small", "in-place", "\u202F", "shot-00000000" };
    const std::vector<std::string> keys { "op", "target", "from", "to", "at", "rect", "point", "element", "units", "layer",
        "color", "weight", "rotation", "curved", "bend", "scale", "corner_radius", "dim", "mark_id" };
};

}

TEST(MCPOperationsMutation, MutatedListsKeepEveryResultAndStateRule)
{
    // Twenty elements down the diagonal, every fourth without width: i = 4 gives Rect(0.2, 0.16,
    // 0, 0.04).
    const auto capture = captureWithElements(1200, 800, [] {
        std::vector<Rect> frames;
        for (int i = 0; i < 20; ++i)
            frames.push_back(Rect(0.05 * i, 0.04 * i, i % 4 == 0 ? 0 : 0.05, 0.04));
        return frames;
    }());
    const MCPOperations operations = operationsOn(capture);
    const std::vector<Json> seeds = seedLists();
    ASSERT_GE(seeds.size(), 4u);

    Mutator mutator(20261219);
    for (int round = 0; round < 400; ++round) {
        Json list = seeds[std::size_t(round) % seeds.size()];
        for (int i = 0; i < 1 + round % 4; ++i)
            mutator.mutate(list);
        EditState state = plainState(*capture);
        state.style.backgroundOn = round % 2 == 0;
        // Copied before the first run, so that both runs start from the same state.
        EditState batchState = state;
        const std::string broken = checkOperationInvariants(operations, list, state);
        ASSERT_EQ(broken, "") << list.dump();
        // A mutation may have replaced the whole list, and get_ref throws when the value isn't an
        // array. Inside an array, even a null or a number must get its own result.
        if (list.is_array()) {
            const auto results = operations.apply(list.get_ref<const Json::array_t&>(), batchState);
            ASSERT_EQ(results.size(), list.size()) << list.dump();
        }
    }
}
