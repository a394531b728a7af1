/*
 * Exercises the store that keeps capture sessions in memory: how a session gets its id, how edits
 * build up as numbered revisions, which sessions are dropped, and how a revision turns into a
 * picture. The tests share one pattern: a TimedStore whose clock stands still until the test moves
 * it, filled with small plain captures. Changing a session means copying it, adding a revision to
 * the copy and assigning the copy back into `sessions`. MCPServer sits on the same store where
 * lookups by tool arguments and rendering of the latest revision are tested.
 */
#include "mcp/MCPOperationError.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPSessionStore.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The three default elements matter to the sharing test: with an empty list, two separate copies
// could both report a null data pointer and look shared.
Capture smallCapture(int width = 80, int height = 50)
{
    Capture capture;
    capture.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(40, 90, 160));
    capture.rect = Rect(0, 0, width, height);
    capture.screenSize = Size(1440, 900);
    capture.elements.resize(3);
    return capture;
}

// With background and auto balance off, the picture keeps the capture's own size, so tests can
// tell captures apart by width: 80 by 50 in, 80 by 50 out.
FrameStyle plainStyle()
{
    FrameStyle style;
    style.backgroundOn = false;
    style.autoBalance = false;
    return style;
}

// A store whose clock the test moves.
struct TimedStore {
    // Read anew by the store's clock function at each call, so assigning to it moves the store's
    // time at once.
    QDateTime now = QDateTime(QDate(2026, 12, 19), QTime(8, 0), Qt::UTC);
    // The function holds `this`, so a TimedStore has to stay where it was built; a copy's store
    // would go on reading the first one's clock.
    MCPSessionStore store { [this] { return now; } };
};

}

TEST(MCPSessionStore, ANewSessionHasAnIdAndItsCapturedRevision)
{
    TimedStore timed;
    // Bound by reference on purpose: the last check compares addresses, to show that create()
    // hands out the stored object itself.
    const MCPSession& session = timed.store.create(smallCapture(), plainStyle());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^shot-[0-9a-f]{8}$")).match(QString::fromStdString(session.id)).hasMatch()) << session.id;
    ASSERT_EQ(session.revisions.size(), 1u);
    EXPECT_EQ(session.revisions[0]->id, "r1");
    EXPECT_EQ(session.revisions[0]->note, "Captured");
    EXPECT_EQ(session.created, timed.now);
    EXPECT_EQ(session.lastUsed, timed.now);
    EXPECT_EQ(timed.store.session(session.id), &session);
}

TEST(MCPSessionStore, RevisionsAreNumberedAndFoundExactly)
{
    TimedStore timed;
    // Taken by value, so the revisions below are added to a copy and the store keeps its single
    // one.
    MCPSession session = timed.store.create(smallCapture(), plainStyle());
    EditState second = session.revision()->state;
    second.phoneScroll = 0.25;
    timed.now = timed.now.addSecs(5);
    EXPECT_EQ(session.addRevision(second, "1 operation(s)", timed.now), "r2");
    // The time passed here is one second ahead of the store's clock, which shows that lastUsed
    // comes from the argument and not from the clock.
    EXPECT_EQ(session.addRevision(session.revision()->state, "2 operation(s)", timed.now.addSecs(1)), "r3");
    EXPECT_EQ(session.lastUsed, timed.now.addSecs(1));
    ASSERT_NE(session.revision("r2"), nullptr);
    EXPECT_EQ(session.revision("r2")->state.phoneScroll, 0.25);
    EXPECT_EQ(session.revision("r2")->note, "1 operation(s)");
    EXPECT_EQ(session.revision()->id, "r3");
    // Names match case for case, and an unknown one gives null instead of falling back to the
    // latest revision.
    EXPECT_EQ(session.revision("R2"), nullptr);
    EXPECT_EQ(session.revision("r4"), nullptr);
    // The stored session is unchanged until the caller writes the copy back.
    EXPECT_EQ(timed.store.session(session.id)->revisions.size(), 1u);
}

TEST(MCPSessionStore, LookingUpAndRenderingLeaveLastUsedAlone)
{
    TimedStore timed;
    const std::string id = timed.store.create(smallCapture(), plainStyle()).id;
    // Ten minutes pass after creation, so a lookup or render that touched lastUsed would show up
    // as a 600 second difference at the end.
    timed.now = timed.now.addSecs(600);
    const MCPSession* session = timed.store.session(id);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(timed.store.render(*session, *session->revision()).isNull());
    MCPServer server(timed.store);
    server.requireSession(Json { { "shot_id", id } });
    EXPECT_EQ(timed.store.session(id)->lastUsed, timed.now.addSecs(-600));
    // Position 5 is the first hex digit after "shot-". An "X" cannot occur there in a real id, so
    // the lookup has to miss.
    EXPECT_EQ(timed.store.session(id.substr(0, 5) + "X" + id.substr(6)), nullptr);
}

TEST(MCPSessionStore, PruningDropsDayOldSessionsThenTheLeastRecentlyUsed)
{
    TimedStore timed;
    std::vector<std::string> ids;
    // Leaves the sessions with lastUsed at seconds 0 to 29 and the clock at second 30.
    for (int i = 0; i < 30; ++i) {
        ids.push_back(timed.store.create(smallCapture(), plainStyle()).id);
        timed.now = timed.now.addSecs(1);
    }
    // Using the first one makes the second the least recently used.
    MCPSession first = *timed.store.session(ids[0]);
    first.addRevision(first.revision()->state, "1 operation(s)", timed.now);
    timed.store.sessions[first.id] = first;
    // The 31st session passes the limit of 30, so one has to go. ids[0] was just used at second
    // 30, which leaves ids[1], at second 1, as the oldest.
    timed.store.create(smallCapture(), plainStyle());
    EXPECT_EQ(timed.store.sessions.size(), 30u);
    EXPECT_NE(timed.store.session(ids[0]), nullptr);
    EXPECT_EQ(timed.store.session(ids[1]), nullptr);
    EXPECT_NE(timed.store.session(ids[2]), nullptr);

    // Exactly a day goes, a second less stays.
    const QDateTime base = timed.now;
    // 86399 seconds is one short of a day (24 × 3600 = 86400), so this puts all thirty just inside
    // the limit before two are pushed out.
    for (auto& [id, session] : timed.store.sessions)
        session.lastUsed = base.addSecs(-86399);
    timed.store.sessions[ids[2]].lastUsed = base.addSecs(-86400);
    timed.store.sessions[ids[3]].lastUsed = base.addSecs(-90000);
    // Called directly, because create() would add a session and blur the count: 30 less the two
    // expired ones is 28.
    timed.store.prune();
    EXPECT_EQ(timed.store.sessions.size(), 28u);
    EXPECT_EQ(timed.store.session(ids[2]), nullptr);
    EXPECT_EQ(timed.store.session(ids[3]), nullptr);
    EXPECT_NE(timed.store.session(ids[4]), nullptr);
}

TEST(MCPSessionStore, OnEqualTimesTheFirstInMapOrderGoes)
{
    TimedStore timed;
    for (int i = 0; i < 30; ++i)
        timed.store.create(smallCapture(), plainStyle()); // all at the same time
    // Both keys are copied, since the next create() erases the first entry and a reference into
    // the map would dangle.
    const std::string first = timed.store.sessions.begin()->first;
    const std::string second = std::next(timed.store.sessions.begin())->first;
    timed.store.create(smallCapture(), plainStyle());
    EXPECT_EQ(timed.store.session(first), nullptr);
    EXPECT_NE(timed.store.session(second), nullptr);
    EXPECT_EQ(timed.store.sessions.size(), 30u);
}

TEST(MCPSessionStore, ARepeatedIdNeverReplacesAStoredSession)
{
    TimedStore timed;
    // The id is the first eight hex digits of the UUID behind "shot-", so this one gives
    // "shot-0123abcd".
    const QUuid same = QUuid::fromString(QStringLiteral("{0123abcd-0000-4000-8000-000000000000}"));
    const QUuid other = QUuid::fromString(QStringLiteral("{89efcdab-0000-4000-8000-000000000000}"));
    // The first session takes `same`; the second draws it again, finds it in use and goes on to
    // `other`. Three draws for two sessions use up the list, and one more would call front() on an
    // empty vector.
    std::vector<QUuid> uuids { same, same, other };
    timed.store.makeUUID = [&] {
        const QUuid next = uuids.front();
        uuids.erase(uuids.begin());
        return next;
    };
    const std::string firstID = timed.store.create(smallCapture(10, 10), plainStyle()).id;
    const std::string secondID = timed.store.create(smallCapture(20, 20), plainStyle()).id;
    EXPECT_EQ(firstID, "shot-0123abcd");
    EXPECT_EQ(secondID, "shot-89efcdab");
    // A width of 10, not 20, shows that the first capture is still the one stored under its id.
    EXPECT_EQ(timed.store.session(firstID)->capture->image.width(), 10);
}

TEST(MCPSessionStore, ACopiedSessionSharesItsPixelsAndElements)
{
    TimedStore timed;
    const MCPSession& stored = timed.store.create(smallCapture(), plainStyle());
    const MCPSession copy = stored;
    // constBits() does not detach the image as bits() would, so equal addresses mean that the
    // pixels are shared.
    EXPECT_EQ(copy.capture->image.constBits(), stored.capture->image.constBits());
    EXPECT_EQ(copy.capture->elements.data(), stored.capture->elements.data());
    EXPECT_EQ(copy.revisions[0].get(), stored.revisions[0].get());
}

TEST(MCPSessionStore, ARevisionIsRenderedOnceAndRenderedAgainWhenItChanges)
{
    TimedStore timed;
    MCPSession session = timed.store.create(smallCapture(), plainStyle());
    const QImage first = timed.store.render(session, *session.revision());
    // `first` is still alive and holds its pixels, so the same address cannot be a new picture
    // that landed in freed memory.
    EXPECT_EQ(timed.store.render(session, *session.revision()).constBits(), first.constBits());
    EditState boxed = session.revision()->state;
    Annotation box;
    box.kind = AnnotationKind::box;
    box.frame = Rect(0.1, 0.1, 0.5, 0.5);
    boxed.annotations.push_back(box);
    session.addRevision(boxed, "1 operation(s)", timed.now);
    timed.store.sessions[session.id] = session;
    const QImage second = timed.store.render(session, *session.revision());
    // QImage compares contents here, so the box must have changed the pixels and not just the
    // buffer.
    EXPECT_NE(second, first);
    // A session made later under a pruned one's id does not get the old picture.
    const std::string id = session.id;
    timed.store.sessions.erase(id);
    MCPSession stranger = session;
    // A new shared capture replaces the pointer in the copy. Session id and revision ids stay the
    // same, so a picture remembered by those alone would come back 80 pixels wide instead of 30.
    stranger.capture = std::make_shared<const Capture>(smallCapture(30, 30));
    timed.store.sessions[id] = stranger;
    EXPECT_EQ(timed.store.render(stranger, *stranger.revision()).width(), 30);
}

TEST(MCPSessionStore, RequireSessionNamesWhatIsMissing)
{
    TimedStore timed;
    MCPServer server(timed.store);
    // Set by hand because no tool call is made; the refusal must repeat this text word for word
    // after "Received:".
    server.lastCallDescription = "tool pixoranda_preview: params keys [\"name\"], arguments type missing, argument keys []";
    const std::string id = timed.store.create(smallCapture(), plainStyle()).id;
    struct Case { Json arguments; std::string error; };
    // An empty error means the lookup must succeed. A `shot_id` that is a number is passed over:
    // with `shotId` beside it the session is found, alone it counts as missing.
    for (const auto& [arguments, error] : std::initializer_list<Case> {
             { Json { { "shot_id", id } }, "" },
             { Json { { "session_id", id } }, "" },
             { Json { { "shot_id", 5 }, { "shotId", id } }, "" },
             { Json::object(), "Needs \"shot_id\" (from pixoranda_capture). Received: " + server.lastCallDescription },
             { Json { { "shot_id", 5 } }, "Needs \"shot_id\" (from pixoranda_capture). Received: " + server.lastCallDescription },
             { Json { { "shot_id", "shot-00000000" } }, "No session shot-00000000; it may have expired. Capture again." },
             { Json { { "shot_id", "SHOT" + id.substr(4) } }, "No session SHOT" + id.substr(4) + "; it may have expired. Capture again." },
         }) {
        try {
            // A refusal leaves the block before the next line, so that line fails a case which
            // should have been refused but was not.
            EXPECT_EQ(server.requireSession(arguments).id, id);
            EXPECT_TRUE(error.empty()) << arguments;
        } catch (const MCPOperationError& refusal) {
            EXPECT_EQ(refusal.description, error) << arguments;
        }
    }
}

TEST(MCPSessionStore, TheLatestRevisionOfAnotherSessionRendersAsAPicture)
{
    TimedStore timed;
    const std::string id = timed.store.create(smallCapture(), plainStyle()).id;
    const std::optional<QImage> picture = MCPServer::renderLatestRevision(id, timed.store);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(80, 50));
    // An unknown id gives an empty result here, where requireSession throws.
    EXPECT_FALSE(MCPServer::renderLatestRevision("shot-ffffffff", timed.store));
}
