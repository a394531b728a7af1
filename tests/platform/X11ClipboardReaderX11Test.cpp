// Reading another client's clipboard over a connection of our own: xclip as the ordinary owner, and
// one that announces formats and never sends them.
#include "platform/X11ClipboardReader.h"
#include "support/ScriptedClipboardOwner.h"
#include "support/SilentClipboardOwner.h"
#include "support/Xclip.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <optional>
#include <signal.h>
#include <thread>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;

namespace {

using Formats = X11ClipboardReader::Formats;

Formats readWithin(int milliseconds) { return X11ClipboardReader::read(QDeadlineTimer(milliseconds)).formats; }

}

TEST(X11ClipboardReaderX11, TakesWhatTheOwnerSendsUnderQtsNames)
{
    struct Case { QByteArray data; const char* type; Formats expected; };
    const QByteArray binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    for (const auto& [data, type, expected] : std::initializer_list<Case> {
             { "the user's text", nullptr, { { QStringLiteral("text/plain"), "the user's text" } } },
             // Latin-1 strings are kept the way Qt keeps all text: as UTF-8.
             { "caf\xe9", "STRING", { { QStringLiteral("text/plain"), "caf\xc3\xa9" } } },
             { binary, "image/png", { { QStringLiteral("image/png"), binary } } },
             { "<b>a</b>", "text/html", { { QStringLiteral("text/html"), "<b>a</b>" } } } }) {
        ForeignCopy owner(data, type);
        ASSERT_TRUE(waitUntil([&] { return !clipboardTargets().isEmpty(); })) << data.constData();
        EXPECT_EQ(readWithin(2000), expected) << data.constData();
    }
}

TEST(X11ClipboardReaderX11, AnOwnerThatNeverSendsCostsTheDeadlineAndGivesNothing)
{
    // Older clients type their list of targets TARGETS rather than ATOM.
    for (const QByteArray listType : { "ATOM", "TARGETS" }) {
        SilentClipboardOwner owner({ QStringLiteral("image/png"), QStringLiteral("UTF8_STRING") }, listType);
        ASSERT_TRUE(owner.owns());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(readWithin(300), Formats()) << listType.constData();
        EXPECT_GE(clock.elapsed(), 290) << listType.constData();
        EXPECT_LT(clock.elapsed(), 1000) << listType.constData();
        EXPECT_EQ(owner.unanswered(), 1) << listType.constData() << ": the first format used up the whole deadline";
    }
}

// A stopped or hung owner does not even say what it offers: nothing was read, and the copy says
// so, so that it is never taken for an empty clipboard to put back.
TEST(X11ClipboardReaderX11, AnOwnerThatNeverListsItsFormatsGivesACopyThatIsNotWhole)
{
    ForeignCopy owner("the user's text");
    ASSERT_TRUE(waitUntil([&] { return !clipboardTargets().isEmpty(); }));
    ASSERT_EQ(::kill(pid_t(owner.pid()), SIGSTOP), 0);
    const X11ClipboardReader::Copy copy = X11ClipboardReader::read(QDeadlineTimer(300));
    ::kill(pid_t(owner.pid()), SIGCONT);
    EXPECT_TRUE(copy.formats.empty());
    ASSERT_EQ(copy.leftOut.size(), 1u);
    EXPECT_EQ(copy.leftOut.front().first, QStringLiteral("TARGETS"));
    EXPECT_EQ(copy.leftOut.front().second, X11ClipboardReader::LeftOut::late);
}

TEST(X11ClipboardReaderX11, ProtocolTargetsAndOnesThatMakeTheOwnerActAreNeverAskedFor)
{
    SilentClipboardOwner owner({ QStringLiteral("MULTIPLE"), QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("DELETE"), QStringLiteral("INSERT_SELECTION"), QStringLiteral("INSERT_PROPERTY"), QStringLiteral("PIXMAP") });
    ASSERT_TRUE(owner.owns());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(readWithin(2000), Formats());
    EXPECT_LT(clock.elapsed(), 1000) << "nothing was waited for";
    EXPECT_EQ(owner.unanswered(), 0);
}

TEST(X11ClipboardReaderX11, NoOwnerGivesNothing)
{
    // xclip gives the clipboard up when it exits.
    { ForeignCopy owner("gone", nullptr); ASSERT_TRUE(waitUntil([] { return !clipboardTargets().isEmpty(); })); }
    ASSERT_TRUE(waitUntil([] { return clipboardTargets().isEmpty(); }));
    EXPECT_EQ(readWithin(2000), Formats());
}

TEST(X11ClipboardReaderX11, TheOwnerIsWhomTheServerNamesNotWhomQtLastHeardOf)
{
    using Owner = X11ClipboardReader::Owner;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("ours"));
    ASSERT_TRUE(waitUntil([&] { return clipboard->ownsClipboard(); }));
    EXPECT_EQ(X11ClipboardReader::owner(), Owner::thisProcess);
    {
        // Taken from us, with the event that tells Qt not handled yet.
        SilentClipboardOwner owner({ QStringLiteral("UTF8_STRING") });
        ASSERT_TRUE(owner.owns());
        EXPECT_EQ(X11ClipboardReader::owner(), Owner::otherClient);
    }
    ASSERT_TRUE(waitUntil([] { return clipboardTargets().isEmpty(); }));
    EXPECT_EQ(X11ClipboardReader::owner(), Owner::none);
}

// A picture offered in six forms larger than the budget, announced or not, in one property or in
// pieces, and a stream that never ends: the read keeps within its budget and its deadline, takes
// what a paste needs, and says what it left out and why. The budget is a small one so that the
// forms that announce nothing, read up to it before they are given up, are done long before the
// deadline on a machine busy with other tests; the deadline is then what ends the endless one.
TEST(X11ClipboardReaderX11, AnOwnerThatOffersTooMuchIsReadWithinTheBudgetAndTheDeadline)
{
    using Owner = ScriptedClipboardOwner;
    using Delivery = Owner::Delivery;
    constexpr qsizetype budget = qsizetype(8) << 20;
    constexpr qsizetype large = budget * 5 / 2;
    const QByteArray png = "\x89PNG small enough";
    Owner owner({
        { "image/bmp", {}, large, Delivery::incremental },
        { "image/tiff", {}, large, Delivery::whole },
        { "image/x-bmp", {}, large, Delivery::incremental, 0 }, // announces nothing
        { "image/jpeg", {}, large, Delivery::incremental },
        { "image/webp", {}, large, Delivery::incremental, 0 },
        { "image/x-portable-pixmap", {}, large, Delivery::incremental },
        { "image/png", png },
        { "UTF8_STRING", "the user's text" },
        { "application/x-endless", {}, 0, Delivery::endless, 0, 1024, std::chrono::milliseconds(10) },
    });
    ASSERT_TRUE(owner.owns());
    constexpr int deadline = 3000;
    QElapsedTimer clock;
    clock.start();
    const X11ClipboardReader::Copy copy = X11ClipboardReader::read(QDeadlineTimer(deadline), budget);
    EXPECT_LT(clock.elapsed(), deadline + 1000) << "the read ends at its deadline";

    EXPECT_EQ(copy.formats, (Formats { { QStringLiteral("image/png"), png }, { QStringLiteral("text/plain"), "the user's text" } }));
    using LeftOut = X11ClipboardReader::LeftOut;
    const std::vector<std::pair<QString, LeftOut>> leftOut { { QStringLiteral("image/bmp"), LeftOut::tooLarge },
        { QStringLiteral("image/tiff"), LeftOut::tooLarge }, { QStringLiteral("image/x-bmp"), LeftOut::tooLarge },
        { QStringLiteral("image/jpeg"), LeftOut::tooLarge }, { QStringLiteral("image/webp"), LeftOut::tooLarge },
        { QStringLiteral("image/x-portable-pixmap"), LeftOut::tooLarge }, { QStringLiteral("application/x-endless"), LeftOut::late } };
    EXPECT_EQ(copy.leftOut, leftOut);
    EXPECT_FALSE(copy.changedHands);
}

// A copy made while the clipboard is read is told apart from the clipboard that was read.
TEST(X11ClipboardReaderX11, ACopyMadeDuringTheReadIsNoted)
{
    ScriptedClipboardOwner owner({ { "UTF8_STRING", "the old text" } }, std::chrono::milliseconds(600));
    ASSERT_TRUE(owner.owns());
    // A copy that takes the clipboard at once: a process started meanwhile may take it only once
    // the old owner has answered, on a busy machine.
    std::optional<ScriptedClipboardOwner> newer;
    QTimer::singleShot(150, [&] { newer.emplace(std::vector<ScriptedClipboardOwner::Form> { { "UTF8_STRING", "copied meanwhile" } }); });
    X11ClipboardReader::Copy copy;
    std::thread reader([&] { copy = X11ClipboardReader::read(QDeadlineTimer(3000)); });
    while (!newer)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    reader.join();
    EXPECT_EQ(copy.formats, (Formats { { QStringLiteral("text/plain"), "the old text" } }));
    EXPECT_TRUE(copy.changedHands);
}
