#pragma once
#include "model/Geometry.h"
#include "model/SensitiveInfo.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pixoranda {

// An interface element as the source names it; two handles are equal exactly when they name the
// same element.
using AXElement = std::uint64_t;

// What one batched read of an element gives, unprocessed: texts exactly as the application
// reported them, the frame as position and size (unchecked), the children in their order. A field
// is absent when the element lacks it or its read failed or timed out.
struct AXAttributes {
    std::optional<QString> role;     // the system's role strings: "AXButton", "AXTextField", …
    std::optional<QString> subrole;  // "AXSecureTextField" for password fields
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> value;    // never read for a password field
    std::optional<QString> identifier;
    std::optional<bool> enabled;
    std::optional<Rect> frame;       // global top-left, in the application's own logical pixels
    std::optional<std::vector<AXElement>> children;
};

// What a walk reads of each element when it needs less than everything: the role and children
// alone, or those with the title, description and value. A source may then leave the rest out and
// send fewer calls; such a walk may also be handed elements that are hidden at the moment.
enum class AXAttributeSet { all, structure, labels };

// Where the accessibility walk reads its elements from. The walk itself (limits, clipping,
// de-duplication, sensitive text) is written once against this; the AT-SPI source reads a real
// desktop over the accessibility bus, and tests hand the walk fake trees.
class AXTreeSource {
public:
    virtual ~AXTreeSource() = default;

    // Whether this process may read element trees (the accessibility bus answers and toolkit
    // accessibility is on).
    virtual bool isTrusted() = 0;
    // The time-out of every later call, in seconds.
    virtual void setMessagingTimeout(double seconds) = 0;
    virtual std::optional<AXElement> application(std::int32_t pid) = 0;
    // Asks the application to expose its whole tree; fire and forget.
    virtual void setManualAccessibility(AXElement application) = 0;
    virtual std::optional<AXElement> menuBar(AXElement application) = 0;
    virtual std::optional<std::vector<AXElement>> windows(AXElement application) = 0;
    // Position and size read one by one; none when either is missing. No check of sign or size.
    virtual std::optional<Rect> frame(AXElement element) = 0;
    // None when the whole read failed.
    virtual std::optional<AXAttributes> readAttributes(AXElement element) = 0;
    // Elements whose attributes will be read soon, in the order they will be read.
    virtual void prefetch(std::span<const AXElement> elements) { (void)elements; }
    // The same for a walk that needs an element whole only when `worthReading` passes its frame
    // (as `readAttributes` gives it) or it has none: the others may then be read as their frame
    // alone, saving a source the calls for texts, states and children nobody will look at.
    using FrameTest = std::function<bool(const Rect& frame)>;
    virtual void prefetchFramed(std::span<const AXElement> elements, FrameTest worthReading)
    {
        (void)worthReading;
        prefetch(elements);
    }
    // The screen bounds of a stretch (UTF-16 units) of the element's value `text`; none when the
    // element cannot tell.
    virtual std::optional<Rect> boundsForRange(AXElement element, const QString& text, TextRange range) = 0;

    // Reads for programs that drive another application (not used by the snapshot):
    virtual std::optional<AXAttributes> readSelected(AXElement element, AXAttributeSet set)
    {
        (void)set;
        return readAttributes(element);
    }
    virtual void prefetchSelected(std::span<const AXElement> elements, AXAttributeSet set)
    {
        (void)set;
        prefetch(elements);
    }
    // A web area's address ("AXURL"); none when it has none.
    virtual std::optional<QString> url(AXElement element) { (void)element; return std::nullopt; }
    // Performs the element's press ("AXPress"); false when it offers none or did not do it.
    virtual bool press(AXElement element) { (void)element; return false; }
    // Gives the element the keyboard focus ("AXFocused" set to true); false when it did not take it.
    virtual bool focus(AXElement element) { (void)element; return false; }
    // Starts a new walk over elements handed out before: an application that stopped answering
    // during an earlier walk is asked again.
    virtual void beginWalk() { }
};

}
