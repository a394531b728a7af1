#include "platform/RuntimeFolder.h"

#include <QTemporaryDir>
#include <expected>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace pixoranda;

// The meeting place of the application and an assistant's relay is trusted only when nobody but
// this user can have put anything in it: a real folder of ours, closed to group and others.
TEST(RuntimeFolder, OnlyAFolderOfOursThatOthersCannotEnterIsPrivate)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string base = root.path().toStdString();
    struct Case { const char* name; mode_t mode; bool link; bool someoneElses; bool isPrivate; };
    for (const auto& [name, mode, link, someoneElses, isPrivate] : std::initializer_list<Case> {
             { "private", 0700, false, false, true },
             { "owner-read-only", 0500, false, false, true },
             { "group-enters", 0710, false, false, false },
             { "others-read", 0704, false, false, false },
             { "a-link-to-a-private-one", 0700, true, false, false },
             { "someone-elses", 0700, false, true, false },
         }) {
        const std::string folder = base + "/" + name;
        const std::string real = link ? folder + ".target" : folder;
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0) << name;
        ASSERT_EQ(::chmod(real.c_str(), mode), 0) << name;
        if (link) {
            ASSERT_EQ(::symlink(real.c_str(), folder.c_str()), 0) << name;
        }
        if (someoneElses && ::chown(real.c_str(), ::getuid() + 1, ::getgid()) != 0)
            GTEST_SKIP() << "needs root to give a folder to another user";
        EXPECT_EQ(RuntimeFolder::isPrivateFolder(folder), isPrivate) << name;
    }
    EXPECT_FALSE(RuntimeFolder::isPrivateFolder(base + "/missing"));
    // Whatever this machine has, what it hands out passes the same checks.
    if (const std::optional<std::string> chosen = RuntimeFolder::privateFolder(false)) {
        EXPECT_TRUE(RuntimeFolder::isPrivateFolder(*chosen)) << *chosen;
    }
}

// The session's folder that XDG_RUNTIME_DIR names is the one, when it is private; one that is not
// is passed over for /tmp/pixoranda-UID, which is then checked the same way (not made here).
TEST(RuntimeFolder, TheSessionsFolderComesFirstAndOneOpenToOthersIsPassedOver)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string fallback = "/tmp/pixoranda-" + std::to_string(::getuid());
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    struct Case { const char* name; mode_t mode; bool chosen; };
    for (const auto& [name, mode, chosen] : std::initializer_list<Case> { { "private", 0700, true }, { "open", 0755, false } }) {
        const std::string folder = root.path().toStdString() + "/" + name;
        ASSERT_EQ(::mkdir(folder.c_str(), mode), 0) << name;
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << name;
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
        const std::expected<std::string, std::string> found = RuntimeFolder::find(false);
        if (chosen) {
            EXPECT_EQ(found.value_or(""), folder) << name;
            continue;
        }
        if (found)
            EXPECT_EQ(*found, fallback) << name;
        else
            EXPECT_NE(found.error().find(folder + " is open to other users"), std::string::npos) << found.error();
    }
    if (before.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", before);
}
