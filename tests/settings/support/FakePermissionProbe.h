#pragma once
#include "platform/PermissionProbe.h"

#include <memory>

namespace pixoranda::test {

// A probe whose answers the test sets; each probe() answers at once with the present flags.
class FakePermissionProbe final : public PermissionProbe {
public:
    struct Shared {
        PermissionFlags flags { true, true };
        int probes = 0;
    };
    explicit FakePermissionProbe(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {
    }
    PermissionFlags current() override { return m_shared->flags; }
    void probe() override
    {
        ++m_shared->probes;
        emit answered(m_shared->flags);
    }

private:
    std::shared_ptr<Shared> m_shared;
};

}
