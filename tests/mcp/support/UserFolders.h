/*
 * A fixture that points the process's environment at a temporary home, so that code looking up the
 * user's folders finds known ones. SetUp creates the folders, saves three variables and then
 * replaces them; TearDown writes the saved values back. Tests can afterwards rewrite the folder
 * settings or add files and links of their own.
 */
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pixoranda::test {

// A home of its own with Desktop, Downloads, Pictures and Documents set in user-dirs.dirs, and a
// folder beside it that no setting allows.
class UserFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Resolving links in the temporary path first makes the paths built from it canonical
        // already.
        home = QDir(root.path()).canonicalPath() + QStringLiteral("/home");
        outside = QDir(root.path()).canonicalPath() + QStringLiteral("/outside");
        for (const char* folder : { "/Desktop", "/Downloads", "/Pictures", "/Documents", "/.config" })
            ASSERT_TRUE(QDir().mkpath(home + QLatin1String(folder)));
        ASSERT_TRUE(QDir().mkpath(outside));
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("HOME", home.toLocal8Bit());
        // Without this variable the configuration folder falls back to $HOME/.config, where
        // user-dirs.dirs is written.
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        writeUserDirs("XDG_PICTURES_DIR=\"$HOME/Pictures\"");
        write(outside + QStringLiteral("/secret.png"), "png");
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
    }

    // `pictures` is a whole line, so a test can change that setting while the other three stay.
    // Each call replaces the file.
    void writeUserDirs(const char* pictures)
    {
        write(home + QStringLiteral("/.config/user-dirs.dirs"),
            QByteArray("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                       "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n")
                + pictures + "\n");
    }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static void link(const QString& target, const QString& path)
    {
        // The target need not exist, since a symbolic link stores it as text.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    }

    QTemporaryDir root;
    QString home, outside;
    QByteArray savedHome, savedConfig, savedDesktop;
};

}
