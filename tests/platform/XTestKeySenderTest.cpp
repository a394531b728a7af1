/*
 * Checks that without an X server strokes are refused, no modifiers are reported and a release can
 * still be called.
 */
#include "platform/XTestKeySender.h"

#include <gtest/gtest.h>

using namespace pixoranda;

TEST(XTestKeySender, DoesNothingWithoutX)
{
    EXPECT_FALSE(XTestKeySender::isAvailable());
    EXPECT_FALSE(XTestKeySender::postKeyStroke(0x76, Qt::ControlModifier));
    EXPECT_EQ(XTestKeySender::heldModifiers(), Qt::KeyboardModifiers {});
    XTestKeySender::releaseHeldModifiers();
}
