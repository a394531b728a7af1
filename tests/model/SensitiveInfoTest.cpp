#include "model/SensitiveInfo.h"

#include <atomic>
#include <gtest/gtest.h>
#include <initializer_list>
#include <thread>

using namespace pixoranda;
using Kind = SensitiveRegion::Kind;

namespace {

struct Found {
    Kind kind;
    QString text;
    friend bool operator==(const Found&, const Found&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Found& f)
    {
        return os << rawValue(f.kind) << " \"" << f.text.toStdString() << "\"";
    }
};

std::vector<Found> found(const QString& text)
{
    std::vector<Found> result;
    for (const SensitiveMatch& m : SensitiveInfo::sensitiveMatches(text))
        result.push_back({ m.kind, text.mid(m.range.location, m.range.length) });
    return result;
}

struct Case {
    const char* text;
    std::vector<Found> expected;
};

void expectCases(std::initializer_list<Case> cases)
{
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(found(QString::fromUtf8(text)), expected) << text;
}

}

TEST(SensitiveMatches, FindsEmailAddresses)
{
    expectCases({
        { "Contact jane.doe@example.com today.", { { Kind::email, "jane.doe@example.com" } } },
        { "Write to OPS+alerts@Mail.Example.ORG now", { { Kind::email, "OPS+alerts@Mail.Example.ORG" } } },
        { "not an address: jane@localhost", {} },
    });
}

TEST(SensitiveMatches, FindsCardNumbersThatPassLuhn)
{
    expectCases({
        { "Card: 4111 1111 1111 1111, exp 12/29", { { Kind::card, "4111 1111 1111 1111" } } },
        { "Card: 4111 1111 1111 1112, exp 12/29", {} }, // last digit changed: the checksum fails
        { "Card 5555-5555-5555-4444 on file", { { Kind::card, "5555-5555-5555-4444" } } },
        { "Card 4012888888881881 on file", { { Kind::card, "4012888888881881" } } },
        { "order 123456789012 shipped", {} },     // 12 digits are too few
        { "zeros 0000000000000 here", {} },       // the sum is 0
        { "id 4111-1111-1111-1111-", {} },        // a trailing hyphen belongs to a longer number
        { "twenty digits 41111111111111111111", {} },
    });
}

TEST(SensitiveMatches, FindsCredentials)
{
    expectCases({
        { "Authorization: Bearer abcdefghijklmnopqrst", { { Kind::secret, "abcdefghijklmnopqrst" } } },
        { "Authorization: Bearer abcdefghijklmno", {} }, // 15 characters are too few
        { "password=hunter22", { { Kind::secret, "hunter22" } } },
        { "Password: \"s3cr3tValue\"", { { Kind::secret, "s3cr3tValue" } } },
        { "API-Key = abcdef", { { Kind::secret, "abcdef" } } },
        { "password=abc12", {} },
        { "key AKIAIOSFODNN7EXAMPLE here", { { Kind::secret, "AKIAIOSFODNN7EXAMPLE" } } },
        { "use sk-abcdefghijklmnopqrstuvwxyzabcdefgh", { { Kind::secret, "sk-abcdefghijklmnopqrstuvwxyzabcdefgh" } } },
        { "stripe sk_live_4eC39HqLyjWDarjtT1zdp7dc ok", { { Kind::secret, "sk_live_4eC39HqLyjWDarjtT1zdp7dc" } } },
        { "slack xoxb-1234567890-abcdefghij", { { Kind::secret, "xoxb-1234567890-abcdefghij" } } },
        { "gh ghp_abcdefghijklmnopqrstuvwxyz0123456789", { { Kind::secret, "ghp_abcdefghijklmnopqrstuvwxyz0123456789" } } },
        { "jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
          { { Kind::secret, "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U" } } },
    });
}

TEST(SensitiveMatches, TakesLongRunsOnlyWhenTheyLookRandom)
{
    expectCases({
        { "hash abcdefghij0123456789abcdefghij0123456789 end", {} }, // no uppercase letter
        { "blob aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE3fG5hJ7k end", { { Kind::secret, "aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE3fG5hJ7k" } } },
        { "path aB3dE5gH7jK9mN1p/Q3sT5vW7yZ9bC1dE/3fG5hJ7k end", {} }, // two slashes: a path
        { "pad aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE3fG5hJ7k== end", { { Kind::secret, "aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE3fG5hJ7k==" } } },
        // A known prefix makes any run a credential, even without mixed case.
        { "ghabcdefghijklmnopqrstuvwxyzabcdefgh", { { Kind::secret, "ghabcdefghijklmnopqrstuvwxyzabcdefgh" } } },
    });
}

TEST(SensitiveMatches, FindsIpAddresses)
{
    expectCases({
        { "server 192.168.1.255 is up", { { Kind::ip, "192.168.1.255" } } },
        { "server 192.168.1.256 is up", {} },
        { "version 1.2.3.4.5 is out", {} },
        { "gateway 10.0.0.1", { { Kind::ip, "10.0.0.1" } } },
        { "v6 2001:0db8:85a3:0000:0000:8a2e:0370:7334 up", { { Kind::ip, "2001:0db8:85a3:0000:0000:8a2e:0370:7334" } } },
        { "v6 2001:0DB8:85A3:0000:0000:8A2E:0370:7334 up", { { Kind::ip, "2001:0DB8:85A3:0000:0000:8A2E:0370:7334" } } },
        { "v6 2001:db8::1 up", { { Kind::ip, "2001:db8::1" } } },
        { "v6 2001:DB8:0:0::ff00:42 up", { { Kind::ip, "2001:DB8:0:0::ff00:42" } } },
        { "v6 fe80::1 up", {} }, // a single group before the double colon
        { "at 12:30:45 today", {} },
    });
}

TEST(SensitiveMatches, EarlierDetectorsWinOverlaps)
{
    expectCases({
        // The local part alone would be a long random string; the address is reported once.
        { "mail aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE@example.com", { { Kind::email, "aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE@example.com" } } },
        // The value of a key=value pair is an e-mail address first.
        { "token=jane.doe@example.com", { { Kind::email, "jane.doe@example.com" } } },
        // A bearer token with a known prefix: one range, not two.
        { "Bearer sk-abcdefghijklmnopqrstu", { { Kind::secret, "sk-abcdefghijklmnopqrstu" } } },
        // Several kinds in one text come back sorted by location.
        { "ip 10.1.2.3 mail a.b@example.io card 4111 1111 1111 1111 password=hunter22",
          { { Kind::ip, "10.1.2.3" }, { Kind::email, "a.b@example.io" }, { Kind::card, "4111 1111 1111 1111" }, { Kind::secret, "hunter22" } } },
    });
}

TEST(SensitiveMatches, RangesAreInUtf16Units)
{
    const QString text = QString::fromUtf8("😀😀 mail me: a@b.co 👍🏽 card 4111 1111 1111 1111");
    const std::vector<SensitiveMatch> matches = SensitiveInfo::sensitiveMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0], (SensitiveMatch { Kind::email, { 14, 6 } }));
    EXPECT_EQ(matches[1], (SensitiveMatch { Kind::card, { 31, 19 } }));

    // A credential value of emoji counts its characters, not its units, against the 32 limit.
    const QString emojiValue = QString::fromUtf8("secret=") + QString::fromUtf8("🔑").repeated(20);
    EXPECT_EQ(found(emojiValue), (std::vector<Found> { { Kind::secret, QString::fromUtf8("🔑").repeated(20) } }));
}

TEST(SensitiveMatches, SkipsShortTexts)
{
    EXPECT_TRUE(SensitiveInfo::sensitiveMatches("a@b.co").empty());
    EXPECT_EQ(found("a@b.com"), (std::vector<Found> { { Kind::email, "a@b.com" } }));
    EXPECT_TRUE(SensitiveInfo::sensitiveMatches("").empty());
}

TEST(SensitiveMatches, GivesTheSameAnswerOnManyThreads)
{
    const QString text = "ip 10.1.2.3 mail a.b@example.io card 4111 1111 1111 1111 password=hunter22";
    const std::vector<SensitiveMatch> expected = SensitiveInfo::sensitiveMatches(text);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                mismatches += SensitiveInfo::sensitiveMatches(text) != expected;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(SensitiveRegionJson, RoundTripsAndRejectsUnknownKinds)
{
    const SensitiveRegion region { Kind::card, { 0.1, 0.2, 0.3, 0.05 } };
    const Json j = region;
    EXPECT_EQ(j, Json::parse(R"({"kind":"card","frame":[[0.1,0.2],[0.3,0.05]]})"));
    EXPECT_EQ(j.get<SensitiveRegion>(), region);
    EXPECT_THROW(Json::parse(R"({"kind":"phone","frame":[[0,0],[1,1]]})").get<SensitiveRegion>(), JsonError);
    EXPECT_THROW(Json::parse(R"({"frame":[[0,0],[1,1]]})").get<SensitiveRegion>(), JsonError);
    EXPECT_THROW(Json::parse(R"({"kind":"ip"})").get<SensitiveRegion>(), JsonError);
    EXPECT_EQ(sensitiveKindFromRawValue("password"), Kind::password);
    EXPECT_EQ(sensitiveKindFromRawValue("Password"), std::nullopt);
}
