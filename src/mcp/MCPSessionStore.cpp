#include "mcp/MCPSessionStore.h"

namespace pixoranda {

MCPSessionStore& MCPSessionStore::shared()
{
    static MCPSessionStore store;
    return store;
}

}
