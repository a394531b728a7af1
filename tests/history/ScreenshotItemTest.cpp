/*
 * Pins down what the history keeps on disk: the JSON form of an item, the stored retention setting
 * and the hash that names a picture. Items go out to JSON and back, and the copy is compared field
 * by field and by hash value. The retention test goes from an empty preferences file through an
 * unknown value to a stored one. Expected values are mostly spelled out as literals, so a change
 * of format shows up here before it makes existing data unreadable.
 */
#include "history/ScreenshotItem.h"
#include "history/ScreenshotRetention.h"
#include "history/Sha256.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace pixoranda;

TEST(ScreenshotItem, IndexFormLeavesOutAbsentFieldsAndDropsFractionsOfSeconds)
{
    // The time is 14:15:03.250 at one hour ahead of UTC, so the index form is 13:15:03Z: moved to
    // UTC and cut to the second. The two nullopt fields, the original name and the byte count,
    // must leave no key behind, not even a null.
    ScreenshotItem item { QStringLiteral("20250107-131503-250-0123456789ab.png"), QString(64, u'a'),
        ScreenshotItem::Source::pixoranda, QDateTime(QDate(2025, 1, 7), QTime(14, 15, 3, 250), Qt::OffsetFromUTC, 3600),
        std::nullopt, 10, 20, std::nullopt };
    const Json j = item;
    EXPECT_EQ(j, Json::parse(R"({"file": "20250107-131503-250-0123456789ab.png", "sha256": ")" + std::string(64, 'a')
                  + R"(", "source": "pixoranda", "date": "2025-01-07T13:15:03Z", "pixelWidth": 10, "pixelHeight": 20})"));

    item.originalName = QStringLiteral("Pixoranda area capture");
    item.bytes = 5000;
    ScreenshotItem read = Json(item).get<ScreenshotItem>();
    EXPECT_EQ(read.originalName, item.originalName);
    EXPECT_EQ(read.bytes, item.bytes);
    EXPECT_NE(read, item) << "the date lost its fraction";
    // Taking off the 250 ms makes the two equal, although one date carries an offset and the other
    // was read as UTC: dates compare as moments. Equal items must also hash alike, or a hashed
    // container would hold both.
    item.date = item.date.addMSecs(-250);
    EXPECT_EQ(read, item);
    EXPECT_EQ(std::hash<ScreenshotItem>()(read), std::hash<ScreenshotItem>()(item));
    read.bytes = 5001;
    EXPECT_NE(read, item);
}

TEST(ScreenshotRetention, StoredChoiceFallsBackToOneDay)
{
    Preferences preferences(test::temporaryHome() + QStringLiteral("/retention.conf"));
    EXPECT_EQ(ScreenshotRetentionSetting::stored(preferences), ScreenshotRetention::oneDay);
    // A value that names no choice must act like a missing one.
    preferences.setString(QString::fromLatin1(ScreenshotRetentionSetting::key), QStringLiteral("forever"));
    EXPECT_EQ(ScreenshotRetentionSetting::stored(preferences), ScreenshotRetention::oneDay);
    ScreenshotRetentionSetting::store(preferences, ScreenshotRetention::sevenDays);
    // Key and value are literals here because they are what users' files hold: renaming either
    // would lose stored choices.
    EXPECT_EQ(preferences.stringValue(QStringLiteral("screenshotHistoryRetention")), QStringLiteral("sevenDays"));
    EXPECT_EQ(ScreenshotRetentionSetting::stored(preferences), ScreenshotRetention::sevenDays);

    struct Case { ScreenshotRetention retention; const char* label; std::optional<long> seconds; };
    for (const auto& [retention, text, seconds] : std::initializer_list<Case> {
             { ScreenshotRetention::oneHour, "1 Hour", 3600 }, { ScreenshotRetention::oneDay, "1 Day", 86400 },
             { ScreenshotRetention::sevenDays, "7 Days", 604800 }, { ScreenshotRetention::thirtyDays, "30 Days", 2592000 },
             { ScreenshotRetention::untilCleared, "Until I Clear It", std::nullopt } }) {
        EXPECT_EQ(label(retention), QLatin1String(text));
        const auto age = maxAge(retention);
        // The age is unwrapped to a plain count so that "no limit" compares as nullopt, not as
        // zero seconds. Seven days, for example, is 7 * 86400 = 604800.
        EXPECT_EQ(age ? std::optional<long>(age->count()) : std::nullopt, seconds) << text;
    }
}

// An item's identity is the SHA-256 of its file: stored indexes hold it, so it must be the standard digest.
TEST(ScreenshotItem, TheIdentityIsTheStandardSha256)
{
    EXPECT_EQ(sha256Hex(QByteArray()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(sha256Hex(QByteArrayLiteral("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // 3 MiB, to take the hash over many blocks, with Qt's own digest as the reference.
    const QByteArray large(3 << 20, 'x');
    EXPECT_EQ(sha256Hex(large), QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(isSha256Hex(sha256Hex(large)));
}
