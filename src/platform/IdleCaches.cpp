/*
 * Keeps a process-wide list of pointers to live registrations, which add and remove themselves;
 * emptying walks a copy of it and checks each entry against the real list first, so a registration
 * destroyed on the way is skipped.
 */
#include "platform/IdleCaches.h"

#include <algorithm>
#include <vector>

namespace pixoranda {

namespace {

std::vector<IdleCaches::Registration*>& registered()
{
    static std::vector<IdleCaches::Registration*> all;
    return all;
}

}

IdleCaches::Registration::Registration(std::function<void()> empty)
    : m_empty(std::move(empty))
{
    registered().push_back(this);
}

IdleCaches::Registration::~Registration() { std::erase(registered(), this); }

void IdleCaches::emptyAll()
{
    // A copy: emptying a cache may let go of another's registration.
    for (Registration* registration : std::vector(registered()))
        if (std::ranges::find(registered(), registration) != registered().end())
            registration->m_empty();
}

}
