// libFuzzer target: a list of operations as JSON through the operations interpreter, on a capture
// with interface elements. Every operation must give one result, a failed one must leave the
// state as it was, and every number a mark stores must be finite.
#include "OperationFixtures.h"
#include "OperationInvariants.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

using namespace pixoranda;
using namespace pixoranda::testing;

namespace {

const MCPOperations& fuzzedOperations()
{
    static int argc = 1;
    static char name[] = "mcp_operations";
    static char* argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
    static const MCPOperations operations = operationsOn(captureWithElements(600, 400, [] {
        std::vector<Rect> frames;
        for (int i = 0; i < 16; ++i)
            frames.push_back(Rect(0.06 * i, 0.05 * i, i % 5 == 0 ? 0 : 0.06, 0.05));
        return frames;
    }()));
    return operations;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MCPOperations& operations = fuzzedOperations();
    const Json list = Json::parse(data, data + size, nullptr, false);
    if (!list.is_array() || list.size() > 64)
        return 0;
    EditState state = plainState(*operations.capture);
    state.style.backgroundOn = size % 2 == 0;
    const std::string broken = checkOperationInvariants(operations, list, state);
    if (!broken.empty()) {
        std::fprintf(stderr, "%s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
