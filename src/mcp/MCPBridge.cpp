#include "mcp/MCPBridge.h"

namespace pixoranda {

MCPBridge& MCPBridge::shared()
{
    static MCPBridge bridge;
    return bridge;
}

MCPBridge::MCPBridge()
    : m_queue("pixoranda.mcp.bridge")
{
}

void MCPBridge::start()
{
    m_queue.async([this] { m_running = true; });
}

void MCPBridge::stop()
{
    m_queue.sync([this] { m_running = false; });
}

bool MCPBridge::isRunning()
{
    bool running = false;
    m_queue.sync([&] { running = m_running; });
    return running;
}

}
