#include "platform/RuntimeFolder.h"

#include <QTemporaryDir>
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
