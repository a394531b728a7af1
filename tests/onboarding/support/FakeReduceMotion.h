#pragma once
#include "platform/ReduceMotion.h"

namespace pixoranda::test {

// A Reduce Motion setting the test switches.
class FakeReduceMotion final : public ReduceMotion {
public:
    bool isOn() const override { return m_on; }
    void set(bool on)
    {
        m_on = on;
        emit changed(on);
    }

private:
    bool m_on = false;
};

}
