/*
 * Checks that files are replaced whole or not at all, and that no passing names are left beside
 * them. Many tests run once per simulated file system: a guard object swaps the system calls that
 * AtomicFile uses and puts them back at the end of the round. Others fork a child, kill it in the
 * middle of a write and inspect the folder from the parent. The call table and the staging folder
 * are process-wide, so each test that changes them must restore them.
 */
#include "platform/AtomicFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

using namespace pixoranda;

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so the tests compare
// with contents that are not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are included because temporary names start with a dot, and system entries because
// Qt counts broken links among them. Sorting by name lets whole lists be compared.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Removes what an earlier round or run left, since the loops reuse one folder name for each file
// system.
QString freshFolder(const QString& name)
{
    const QString folder = test::temporaryHome() + u'/' + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

// Fails the way open does with O_TMPFILE where the file system has no unnamed files, so that the
// code under test takes its fallback.
int refuseUnnamedFiles(int, mode_t)
{
    errno = EOPNOTSUPP;
    return -1;
}

// Gives the error that renameat2 reports for a flag the file system does not support.
int refuseTheNoReplaceFlag(int, const char*, int, const char*)
{
    errno = EINVAL;
    return -1;
}

// The file systems a folder can be on, as far as these writes are concerned.
struct FileSystem {
    const char* name;
    // The first call opens an unnamed file, the second renames without replacing.
    AtomicFile::FileSystemCalls calls;
};

// The order matters: some tests pick entries 0 and 1 by index, as the system's own calls and the
// variant without unnamed files.
const FileSystem fileSystems[] = {
    { "ext4 or tmpfs", AtomicFile::systemFileSystemCalls() },
    { "no unnamed files", { refuseUnnamedFiles, AtomicFile::systemFileSystemCalls().renameNoReplace } },
    { "NFS, CIFS or FUSE (no unnamed files, no RENAME_NOREPLACE)", { refuseUnnamedFiles, refuseTheNoReplaceFlag } },
};

// Stands in for a file system while it lives.
class OnFileSystem final {
public:
    // Setting the calls returns the previous ones, which the destructor puts back even when a
    // failed ASSERT leaves the test early.
    explicit OnFileSystem(const FileSystem& fileSystem) : m_saved(AtomicFile::setFileSystemCalls(fileSystem.calls)) { }
    ~OnFileSystem() { AtomicFile::setFileSystemCalls(m_saved); }

private:
    AtomicFile::FileSystemCalls m_saved;
};

}

TEST(AtomicFile, ReplacesContentsAndLeavesNoTemporaryFile)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/atomic");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/index.json");
    ASSERT_TRUE(AtomicFile::write(path, "first").has_value());
    ASSERT_TRUE(AtomicFile::write(path, "second").has_value());
    EXPECT_EQ(readAll(path), "second");
    // Lists hidden files too, as a forgotten temporary file would be one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, AWriteThatFailsMidwayKeepsTheOldFile)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/midway");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/data.bin");
    // Written before the limit is lowered, since these 10000 bytes are themselves above it.
    const QByteArray old(10000, 'o');
    ASSERT_TRUE(AtomicFile::write(path, old).has_value());

    // A file-size limit below the new contents makes write() fail partway through, as a full disk does.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without privileges. Of the
    // 100000 new bytes at most 4096 fit in a file.
    small.rlim_cur = 4096;
    // By default this signal ends the process. Ignored, it lets write() return an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const auto result = AtomicFile::write(path, QByteArray(100000, 'n'));
    // Restored before the first check, so that a failed ASSERT cannot leave the limit in force for
    // later tests.
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().contains(path));
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, AnUnwritableFolderGivesAnError)
{
    // Root may write anywhere, but nobody can create a file under a regular file.
    const QString blocker = test::temporaryHome() + QStringLiteral("/plain-file");
    ASSERT_TRUE(AtomicFile::write(blocker, "x").has_value());
    // The parent of this path is a regular file, so the failure does not depend on permissions.
    const auto result = AtomicFile::write(blocker + QStringLiteral("/inside.json"), "data");
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().isEmpty());
}

TEST(AtomicFile, APreparedFileAppearsOnlyOnCommitAndVanishesWhenDropped)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/prepared");
    QDir().mkpath(folder);
    const QString kept = folder + QStringLiteral("/kept.png");
    const QString dropped = folder + QStringLiteral("/dropped.png");
    {
        // Both prepared files live only in this block. The second is not committed, so the end of
        // the block drops it.
        auto first = AtomicFile::prepare(kept, "picture");
        auto second = AtomicFile::prepare(dropped, "other");
        ASSERT_TRUE(first.has_value() && second.has_value());
        EXPECT_FALSE(QFile::exists(kept));
        // Where the file system has unnamed files, nothing at all shows until the commit.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(AtomicFile::isTemporaryName(name)) << name.toStdString();
        ASSERT_TRUE(first->commit().has_value());
        EXPECT_TRUE(first->commit().has_value()); // a second commit changes nothing
    }
    EXPECT_EQ(readAll(kept), "picture");
    // Neither the dropped file nor a temporary name of either one may remain.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("kept.png") });
    EXPECT_TRUE(AtomicFile::syncFolder(folder).has_value());
    EXPECT_FALSE(AtomicFile::syncFolder(folder + QStringLiteral("/missing")).has_value());
}

TEST(AtomicFile, TemporaryNamesAreRecognised)
{
    // Two forms count: ".pxr" with exactly six letters or digits, and a dotted file name followed
    // by a dot and six such characters. So ".pxrAb12Cd" passes, while five characters, seven, a
    // hyphen among them or a missing leading dot do not.
    struct Case { const char* name; bool temporary; };
    for (const auto& [name, temporary] : std::initializer_list<Case> {
             { ".index.json.a1B2c3", true }, { ".20250107-131503-000-abc.png.XyZ123", true }, { ".pxrAb12Cd", true },
             { ".pxrAb12C", false }, { "pxrAb12Cd", false }, { ".pxrAb12Cde", false },
             { "index.json", false }, { ".hidden", false }, { ".index.json.abc", false },
             { "x.png.a1B2c3", false }, { ".index.json.a1-2c3", false } })
        EXPECT_EQ(AtomicFile::isTemporaryName(QString::fromLatin1(name)), temporary) << name;
}

TEST(AtomicFile, WritingWithoutReplacingKeepsWhatIsThereOnEveryFileSystem)
{
    for (const FileSystem& fileSystem : fileSystems) {
        SCOPED_TRACE(fileSystem.name);
        const OnFileSystem standIn(fileSystem);
        const QString folder = freshFolder(QStringLiteral("no-replace"));
        const QString path = folder + QStringLiteral("/Shot.png");

        // Nothing is at the path yet, so a write that must keep what exists goes through.
        ASSERT_TRUE(AtomicFile::write(path, "first", std::nullopt, AtomicFile::Existing::keep).has_value());
        EXPECT_EQ(readAll(path), "first");

        const auto again = AtomicFile::write(path, "second", std::nullopt, AtomicFile::Existing::keep);
        ASSERT_FALSE(again.has_value());
        EXPECT_TRUE(again.error().contains(path)) << again.error().toStdString();
        EXPECT_EQ(readAll(path), "first");

        // A link at the name is never followed nor replaced, even one that leads nowhere.
        const QString link = folder + QStringLiteral("/Link.png");
        // The target does not exist, so a check that follows the link would take the name for
        // free.
        ASSERT_EQ(::symlink("missing-target", QFile::encodeName(link).constData()), 0);
        // writeIn works from an open folder and a bare name. The descriptor is closed before the
        // checks, so a failed one cannot leak it.
        const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const auto onLink = AtomicFile::writeIn(descriptor, "Link.png", link, "data", AtomicFile::Existing::keep);
        ::close(descriptor);
        ASSERT_FALSE(onLink.has_value());
        EXPECT_EQ(onLink.error().code, EEXIST);
        // Looks at the link itself, which must still be there and not have become a file.
        EXPECT_TRUE(QFileInfo(link).isSymLink());

        // The default mode does replace, in contrast to the refused write above.
        ASSERT_TRUE(AtomicFile::write(path, "third").has_value());
        EXPECT_EQ(readAll(path), "third");
        EXPECT_EQ(entries(folder), (QStringList { QStringLiteral("Link.png"), QStringLiteral("Shot.png") }));
    }
}

TEST(AtomicFile, ReplacingKeepsTheOldPermissionsOrTheOneAskedFor)
{
    for (const FileSystem& fileSystem : fileSystems) {
        SCOPED_TRACE(fileSystem.name);
        const OnFileSystem standIn(fileSystem);
        const QString folder = freshFolder(QStringLiteral("modes"));
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/calls.json"));
        ASSERT_TRUE(AtomicFile::write(QFile::decodeName(path), "private", 0600).has_value());
        ::chmod(path.constData(), 0640);
        // No mode is given, so the file's current one has to be carried over. It was changed to
        // 0640 after the first write, so neither the 0600 asked for then nor a default mode passes
        // by chance.
        ASSERT_TRUE(AtomicFile::write(QFile::decodeName(path), "again").has_value());
        struct stat written {};
        ASSERT_EQ(::stat(path.constData(), &written), 0);
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(written.st_mode & 07777, 0640u);
        EXPECT_EQ(readAll(QFile::decodeName(path)), "again");
    }
}

TEST(AtomicFile, NamesAsLongAsTheFolderAllowsCanBeWritten)
{
    // The limit is 255 bytes, the temporary file's name counted too.
    for (const FileSystem& fileSystem : fileSystems) {
        SCOPED_TRACE(fileSystem.name);
        const OnFileSystem standIn(fileSystem);
        const QString folder = freshFolder(QStringLiteral("long-names"));
        // A temporary name of the longer form adds eight bytes, a dot in front and a dot with six
        // characters behind. From 247 bytes that gives exactly 255, from 248 it gives 256, one too
        // many. 255 is the limit for the final name itself.
        for (const int bytes : { 247, 248, 250, 255 }) {
            // The suffix takes four of the bytes, and each "n" is one byte in the encoded name.
            const QString name = QString(bytes - 4, u'n') + QStringLiteral(".png");
            const auto written = AtomicFile::write(folder + u'/' + name, "picture", std::nullopt, AtomicFile::Existing::keep);
            // The streamed text is evaluated only when the check fails, so error() is not called
            // on a successful result.
            EXPECT_TRUE(written.has_value()) << bytes << " " << written.error().toStdString();
            ASSERT_TRUE(AtomicFile::write(folder + u'/' + name, "again").has_value()) << bytes;
            EXPECT_EQ(readAll(folder + u'/' + name), "again") << bytes;
        }
        // Four lengths make four files, so nothing else may be in the folder.
        EXPECT_EQ(entries(folder).size(), 4);
    }
}

TEST(AtomicFile, AKillMidwayLeavesNothingOfOursBehind)
{
    // A child process writes a large file and is killed while the bytes go out.
    const bool unnamed[] = { true, false };
    for (const bool unnamedFiles : unnamed) {
        SCOPED_TRACE(unnamedFiles ? "unnamed temporary file" : "named temporary file");
        const QString folder = freshFolder(QStringLiteral("killed"));
        const QString path = folder + QStringLiteral("/Screenshot 2026-12-24 at 5.20.46 PM.png");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not return into the test runner. It leaves through _exit, which skips the
        // exit handlers and buffers copied from the parent.
        if (child == 0) {
            // Changed after the fork, so the parent keeps its own calls and no restoring is
            // needed.
            if (!unnamedFiles)
                AtomicFile::setFileSystemCalls(fileSystems[1].calls);
            // 512 MiB, so that the write lasts long enough to be caught halfway.
            const QByteArray large(512 * 1024 * 1024, 'p');
            (void)AtomicFile::write(path, large, std::nullopt, AtomicFile::Existing::keep);
            ::_exit(0);
        }

        // Midway: the child holds a file of the folder open, with some of the bytes in it.
        const QString descriptors = QStringLiteral("/proc/%1/fd").arg(child);
        bool writing = false;
        // Waits at least 20000 x 500 microseconds, or 10 seconds, before giving up.
        for (int attempt = 0; attempt < 20000 && !writing; ++attempt) {
            for (const QFileInfo& fd : QDir(descriptors).entryInfoList(QDir::Files | QDir::System)) {
                struct stat file {};
                // The link text under /proc names the folder even for an unnamed file, and stat on
                // the entry reaches the open file itself. A size above zero shows that bytes have
                // gone out.
                if (fd.symLinkTarget().startsWith(folder + u'/') && ::stat(QFile::encodeName(fd.filePath()).constData(), &file) == 0
                    && file.st_size > 0)
                    writing = true;
            }
            if (!writing)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checked only after the child has been killed and reaped, so a failure leaves no process
        // running.
        ASSERT_TRUE(writing);
        // A child that finished its write first would have exited normally, and the test would
        // prove nothing about a kill.
        ASSERT_TRUE(WIFSIGNALED(status));

        if (unnamedFiles) {
            // The kernel frees an unnamed file when its last descriptor closes, so the kill itself
            // cleans up.
            EXPECT_EQ(entries(folder), QStringList());
        } else {
            // Where a name was needed, only the temporary one is left, and the owner's sweep takes it.
            const QStringList left = entries(folder);
            EXPECT_EQ(left.size(), 1);
            for (const QString& name : left)
                EXPECT_TRUE(AtomicFile::isTemporaryName(name)) << name.toStdString();
            // The sweep reports how many files it removed.
            EXPECT_EQ(AtomicFile::removeStaleTemporaries(folder), left.size());
            EXPECT_EQ(entries(folder), QStringList());
        }
    }
}

TEST(AtomicFile, TheSweepRemovesOnlyTemporaryFiles)
{
    const QString folder = freshFolder(QStringLiteral("sweep"));
    for (const char* name : { ".pxrAb12Cd", ".index.json.LNJNLn", "index.json", ".hidden", "kept.png" })
        ASSERT_TRUE(AtomicFile::write(folder + u'/' + QLatin1String(name), "x").has_value()) << name;
    // The name has the temporary form, as "Folder" is six letters, but it belongs to a directory,
    // which the sweep must leave.
    QDir(folder).mkdir(QStringLiteral(".pxrFolder"));
    // Of the five files only the first two have temporary names.
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(folder), 2);
    EXPECT_EQ(entries(folder), (QStringList { QStringLiteral(".hidden"), QStringLiteral(".pxrFolder"),
                                   QStringLiteral("index.json"), QStringLiteral("kept.png") }));
    // A folder that does not exist counts as nothing to remove.
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(folder + QStringLiteral("/missing")), 0);
}

// A child process rewrites a large file over and over and is killed at random moments: the file is
// always whole (the old contents or the new), and no passing name is ever left in its folder.
TEST(AtomicFile, KillsWhileReplacingLeaveTheFileWholeAndNoNameOfOursBeside)
{
    const QString staging = freshFolder(QStringLiteral("staging"));
    // With a staging folder set, passing names are expected there and not beside the file. The
    // check after each kill relies on this.
    AtomicFile::setStagingFolder(staging);
    const QByteArray first(50 * 1024 * 1024, 'a');
    const QByteArray second(50 * 1024 * 1024, 'b');
    // A fixed seed gives the same series of delays in each run, though not the same point in the
    // child's work.
    std::mt19937 random(69);
    for (const FileSystem& fileSystem : { fileSystems[0], fileSystems[1] }) {
        SCOPED_TRACE(fileSystem.name);
        const OnFileSystem standIn(fileSystem);
        const QString folder = freshFolder(QStringLiteral("replaced"));
        const QString path = folder + QStringLiteral("/Export.png");
        ASSERT_TRUE(AtomicFile::write(path, first).has_value());
        // The delays average 75 ms, so 200 kills take about 15 seconds for each file system.
        for (int kill = 0; kill < 200; ++kill) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Has no way out: the child ends only by the kill, so it cannot fall through into
                // the parent's code.
                for (int round = 0;; ++round)
                    (void)AtomicFile::write(path, round % 2 ? first : second);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 150'000)(random)));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // Read after the child has been reaped, so nothing writes to the file any more.
            const QByteArray now = readAll(path);
            // Each content is one repeated letter, so a shortened file or a mix of both matches
            // neither.
            ASSERT_TRUE(now == first || now == second) << "kill " << kill << ": " << now.size() << " bytes";
            ASSERT_EQ(entries(folder), QStringList { QStringLiteral("Export.png") }) << "kill " << kill;
        }
    }
    // Cleared again because the setting is process-wide and later tests expect names beside the
    // file.
    AtomicFile::setStagingFolder({});
    // The kills may have left temporary files in the staging folder. One sweep has to remove them
    // all.
    AtomicFile::removeStaleTemporaries(staging);
    EXPECT_EQ(entries(staging), QStringList());
}

namespace {

struct Leftover {
    const char* name;
    // Old files get times one hour back, the others keep the time of their creation.
    bool old;
    uid_t owner;
    // Whether the write is expected to remove it.
    bool swept;
};

// Leaves `leftovers` beside a file, writes the file where no staging folder serves it, and checks
// which of them that write swept away.
void expectSweptBesideTheFile(std::initializer_list<Leftover> leftovers)
{
    // Without a staging folder a passing name has to be taken beside the file, which is what sets
    // off the sweep.
    AtomicFile::setStagingFolder({});
    const timespec hourAgo { ::time(nullptr) - 3600, 0 };
    for (const FileSystem& fileSystem : { fileSystems[0], fileSystems[1] }) {
        SCOPED_TRACE(fileSystem.name);
        const OnFileSystem standIn(fileSystem);
        const QString folder = freshFolder(QStringLiteral("beside"));
        const QString path = folder + QStringLiteral("/Export.png");
        // The file must exist beforehand: an unnamed file cannot be linked over an existing name,
        // so the later write needs a passing name on both file systems.
        ASSERT_TRUE(AtomicFile::write(path, "old").has_value());
        for (const Leftover& leftover : leftovers) {
            const QByteArray file = QFile::encodeName(folder) + '/' + leftover.name;
            ASSERT_TRUE(AtomicFile::write(QFile::decodeName(file), "left").has_value());
            // Keeping the own user id needs no privileges, giving the file to someone else does.
            ASSERT_EQ(::chown(file.constData(), leftover.owner, ::getegid()), 0) << leftover.name;
            // Access time and modification time, in the order utimensat takes them.
            const timespec times[2] = { hourAgo, hourAgo };
            if (leftover.old) {
                ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
            }
        }
        QDir(folder).mkdir(QStringLiteral(".pxrFolder"));

        // This is the write whose sweep is checked. It must also do its own job and replace the
        // contents.
        ASSERT_TRUE(AtomicFile::write(path, "new").has_value());
        EXPECT_EQ(readAll(path), "new");
        const QStringList left = entries(folder);
        for (const Leftover& leftover : leftovers)
            EXPECT_EQ(left.contains(QLatin1String(leftover.name)), !leftover.swept) << leftover.name;
        EXPECT_TRUE(left.contains(QStringLiteral(".pxrFolder")));
    }
}

}

// Where a passing name has to be taken beside the file (no staging folder on its file system), a
// write that takes one first removes those of ours that kills left, and nothing that might be
// another write's or another program's.
TEST(AtomicFile, AWriteThatNeedsANameBesideTheFileSweepsOnlyOurOldLeftovers)
{
    const uid_t me = ::geteuid();
    // Only the first row meets every condition: the exact ".pxr" form, old, and owned by this
    // user. The third would count as temporary for removeStaleTemporaries, so the sweep beside a
    // file is the narrower of the two.
    expectSweptBesideTheFile({
        { ".pxrAb12Cd", true, me, true },
        { ".pxrZz99Yy", false, me, false },      // a write going on now
        { ".Export.png.Ab12Cd", true, me, false }, // an editor's backup looks like that too
        { ".pxrAb12Cde", true, me, false },
    });
}

// In a folder two users share, one user's write leaves the other's leftovers alone, however old.
TEST(AtomicFile, AWriteBesideTheFileLeavesAnotherUsersLeftovers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    // The test runs as root here, so owner 0 is the writer itself. Both names have the right form
    // and both files are old, which leaves the owner as the only reason to keep the second. Its id
    // needs no account behind it.
    expectSweptBesideTheFile({
        { ".pxrAb12Cd", true, 0, true },
        { ".pxrOther1", true, 12345, false },
    });
}

TEST(AtomicFile, TheLinkedFileIsWhereTheLinksEnd)
{
    const QString folder = freshFolder(QStringLiteral("linked"));
    // The results are compared with the resolved folder, as the temporary home may itself be
    // reached through a link.
    const QString real = QFileInfo(folder).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/deep/inner")));
    const auto link = [&](const char* name, const char* target) {
        ASSERT_EQ(::symlink(target, QFile::encodeName(folder + u'/' + QString::fromLatin1(name)).constData()), 0) << name;
    };
    link("alias", "deep/inner");
    link("one.png", "deep/target.png");
    // Leads through two more links: alias/hop.png is deep/inner/hop.png, which points to
    // ../end.png, counted from deep/inner. The end is deep/end.png.
    link("chain.png", "alias/hop.png");
    link("deep/inner/hop.png", "../end.png");
    // The alias leads to deep/inner, whose parent is deep, so the end is deep/up.png. Shortening
    // the string would give up.png, the link itself.
    link("up.png", "alias/../up.png"); // ".." after a link: the kernel's way, not the string's
    // A missing target is no error: the answer is the place where the file would be.
    link("dangling.png", "missing.png");
    link("loop.png", "loop.png");
    struct Case {
        const char* name;
        const char* linked; // none: an error
    };
    // The plain name is neither a link nor an existing file, and stands for itself.
    for (const auto& [name, linked] : std::initializer_list<Case> { { "plain.png", "plain.png" }, { "one.png", "deep/target.png" },
             { "chain.png", "deep/end.png" }, { "up.png", "deep/up.png" }, { "dangling.png", "missing.png" }, { "loop.png", nullptr } }) {
        const auto found = AtomicFile::linkedFile(folder + u'/' + QString::fromLatin1(name));
        // A link to itself has no end, so the call must fail and name the link in its message.
        if (!linked) {
            ASSERT_FALSE(found) << name;
            EXPECT_TRUE(found.error().contains(QStringLiteral("loop.png"))) << found.error().toStdString();
            continue;
        }
        ASSERT_TRUE(found) << name << ": " << found.error().toStdString();
        EXPECT_EQ(*found, real + u'/' + QString::fromLatin1(linked)) << name;
    }
}
