/*
 * Runs arbitrary operations through MCPOperations and describes the first broken rule together
 * with the operation that broke it. Each operation is applied alone, so its result can be set
 * against the state just before it, while the state is carried on, so later operations meet the
 * marks of earlier ones.
 */
#include "OperationInvariants.h"

#include <cmath>

namespace pixoranda::testing {

namespace {

bool finite(double value) { return std::isfinite(value); }
bool finite(Point p) { return finite(p.x) && finite(p.y); }
bool finite(const Rect& r) { return finite(r.origin) && finite(r.size.width) && finite(r.size.height); }

// An unset optional field passes; a set one must hold neither NaN nor an infinity.
bool storesFiniteNumbers(const Annotation& mark)
{
    if (!finite(mark.frame) || (mark.rotation && !finite(*mark.rotation)) || (mark.wrapWidth && !finite(*mark.wrapWidth)))
        return false;
    if ((mark.tip && !finite(*mark.tip)) || (mark.source && !finite(*mark.source)))
        return false;
    if (mark.points)
        for (const Point& p : *mark.points)
            if (!finite(p))
                return false;
    if (mark.popOut && !(finite(mark.popOut->scale) && finite(mark.popOut->cornerRadius)))
        return false;
    if (mark.textStyle && !finite(mark.textStyle->size))
        return false;
    return true;
}

}

std::string checkOperationInvariants(const MCPOperations& operations, const Json& list, EditState& state)
{
    // A value that is not a list holds no operations, so nothing can break.
    if (!list.is_array())
        return {};
    for (const Json& operation : list) {
        const EditState before = state;
        // The span covers one operation, so its result must carry index 0 whatever its place in
        // the whole list.
        const auto results = operations.apply(std::span(&operation, 1), state);
        if (results.size() != 1 || results[0].index != 0)
            return "not one result for " + operation.dump();
        if (!results[0].ok && state != before)
            return "a failed operation changed the state: " + operation.dump();
        if (!results[0].ok && !results[0].message)
            return "a failure without a sentence: " + operation.dump();
        // Walks every mark, not just the last, since an operation may have changed an older one.
        for (const Annotation& mark : state.annotations)
            if (!storesFiniteNumbers(mark))
                return "a mark stores a number that is not finite after " + operation.dump();
    }
    return {};
}

}
