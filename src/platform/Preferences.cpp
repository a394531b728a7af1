#include "platform/Preferences.h"

#include "platform/AbandonedLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {

namespace {

// QSettings treats '/' as a group separator and the INI format rewrites some characters; the
// system's keys are plain or dotted, which INI keeps as they are.
QString settingsKey(const QString& key) { return key; }

// One thread writes every preferences file of the process, so that an instance made afresh (a
// test reading what another wrote) can wait for what is on its way. It outlives every instance,
// static ones too, whose last writes it takes at exit.
SerialQueue& writer()
{
    static SerialQueue* queue = [] {
        // Whatever is on its way is in its file before the application object goes, and with it
        // what a write needs of Qt; nothing writes while the process ends.
        qAddPostRoutine([] { writer().sync([] { }); });
        return new SerialQueue("Pixoranda.Preferences");
    }();
    return *queue;
}

qsizetype storedBytes(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        qsizetype bytes = 0;
        for (const QString& item : value.toStringList())
            bytes += item.size();
        return bytes;
    }
    if (value.metaType() == QMetaType::fromType<QByteArray>())
        return value.toByteArray().size();
    const QString text = value.toString();
    // Every character is a byte at least; only a text near the limit is worth encoding.
    return text.size() > Preferences::largestValueBytes || text.size() * 3 <= Preferences::largestValueBytes
        ? text.size()
        : text.toUtf8().size();
}

QString lockPath(const QString& filePath) { return filePath + QStringLiteral(".lock"); }

// Qt's name for its copy of the file while it writes it: the file's name, a dot and six letters
// drawn from A-Z and a-z, never a digit. The copy has it for the moment between linking the
// written copy in and renaming it over the file (for the whole write where the file system has
// no unnamed files), and only while the writer holds the file's lock.
bool isWritersCopyName(const QString& name, const QString& fileName)
{
    if (name.size() != fileName.size() + 7 || !name.startsWith(fileName) || name[fileName.size()] != QLatin1Char('.'))
        return false;
    const QStringView suffix = QStringView(name).sliced(fileName.size() + 1);
    return std::all_of(suffix.begin(), suffix.end(), [](QChar letter) {
        return (letter >= QLatin1Char('A') && letter <= QLatin1Char('Z')) || (letter >= QLatin1Char('a') && letter <= QLatin1Char('z'));
    });
}

// When an entry came to be, was last written and last changed, in nanoseconds since the epoch.
// Where the file system records no birth the modification stands in for it.
struct EntryTimes {
    std::int64_t made = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    std::uint32_t links = 0;
};

std::optional<EntryTimes> entryTimes(const QByteArray& path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return std::nullopt;
    const auto nanoseconds = [](const statx_timestamp& time) { return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; };
    return EntryTimes { nanoseconds((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime), nanoseconds(info.stx_mtime),
        nanoseconds(info.stx_ctime), mode_t(info.stx_mode), uid_t(info.stx_uid), info.stx_nlink };
}

// A write holds the lock for moments: it makes its copy, writes it and links it in right after
// taking the lock, long before a user could make a file of their own there.
constexpr std::int64_t longestWrite = std::int64_t(2) * 1000000000;

// What a write killed half-way left: its lock, which no live process holds any more, and Qt's
// copy of the file if the kill came while the copy had a name. That copy is told from a user's
// own file of the same form (a "Pixoranda.conf.backup" made a moment after the kill) as the one
// file the write made: this user's regular file of Qt's name form, made, written and last changed
// within moments of the lock's making, and the first such. A name that was in use before the lock
// (a backup the user writes over) was not the write's. Removes the lock and, holding it ourselves
// so that no write starts meanwhile, the copy. On the writer thread.
void removeKilledWrite(const QString& filePath)
{
    const QString lock = lockPath(filePath);
    const std::optional<EntryTimes> lockEntry = entryTimes(QFile::encodeName(lock));
    if (!lockEntry || !removeAbandonedLock(lock))
        return;
    QLockFile held(lock);
    if (!held.tryLock(0))
        return;
    const std::int64_t taken = lockEntry->made;
    const auto duringWrite = [&](std::int64_t time) { return time >= taken && time <= taken + longestWrite; };
    const QFileInfo file(filePath);
    QDir folder = file.absoluteDir();
    std::optional<std::pair<std::int64_t, QString>> first;
    bool tied = false;
    for (const QString& name : folder.entryList({ file.fileName() + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isWritersCopyName(name, file.fileName()))
            continue;
        const std::optional<EntryTimes> entry = entryTimes(QFile::encodeName(folder.filePath(name)));
        if (!entry || !S_ISREG(entry->mode) || entry->owner != ::geteuid() || entry->links != 1)
            continue;
        if (!duringWrite(entry->made) || !duringWrite(entry->modified) || !duringWrite(entry->changed))
            continue;
        if (!first || entry->made < first->first) {
            first = std::pair { entry->made, name };
            tied = false;
        } else if (entry->made == first->first) {
            tied = true;
        }
    }
    // Two made at the same moment: neither can be told for the write's.
    if (!first || tied)
        return;
    const QString path = folder.filePath(first->second);
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        logLine("[Pixoranda] ", QStringLiteral("Removed %1, left by a write that did not finish.").arg(path));
}

}

Preferences& Preferences::shared()
{
    static Preferences* instance = new Preferences(Paths::configFolder() + QStringLiteral("/Pixoranda.conf"));
    return *instance;
}

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    if (const std::optional<QString> reason = Paths::makeWritableFolder(QFileInfo(filePath).absolutePath()))
        noteWriteFailure(*reason);
    writer().sync([this] { readFile(); });
}

Preferences::~Preferences() { writer().sync([this] { writePending(); }); }

std::optional<QVariant> Preferences::value(const QString& key) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_values.constFind(settingsKey(key));
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

bool Preferences::contains(const QString& key) const { return value(key).has_value(); }

void Preferences::remove(const QString& key) { store(key, std::nullopt); }

std::optional<bool> Preferences::boolValue(const QString& key) const
{
    const std::optional<QVariant> value = this->value(key);
    if (!value)
        return std::nullopt;
    // INI stores every value as text: "true"/"false" and numbers both read back.
    const QString text = value->toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString& key) const
{
    const std::optional<QVariant> value = this->value(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const double number = value->toString().toDouble(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString& key) const
{
    const std::optional<QVariant> value = this->value(key);
    if (!value)
        return std::nullopt;
    return value->toString();
}

std::optional<QDateTime> Preferences::dateValue(const QString& key) const
{
    const std::optional<QString> text = stringValue(key);
    if (!text)
        return std::nullopt;
    QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<nlohmann::json> Preferences::jsonValue(const QString& key) const
{
    const std::optional<QString> text = stringValue(key);
    if (!text)
        return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(text->toStdString(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

void Preferences::setBool(const QString& key, bool value) { store(key, value ? QStringLiteral("true") : QStringLiteral("false")); }
void Preferences::setDouble(const QString& key, double value) { store(key, QString::number(value, 'g', 17)); }
void Preferences::setString(const QString& key, const QString& value) { store(key, value); }
void Preferences::setDate(const QString& key, const QDateTime& value) { store(key, value.toUTC().toString(Qt::ISODateWithMs)); }
void Preferences::setJson(const QString& key, const nlohmann::json& value) { store(key, QString::fromStdString(value.dump())); }

void Preferences::store(const QString& key, std::optional<QVariant> value)
{
    bool queue = false;
    {
        const std::lock_guard lock(m_mutex);
        if (value)
            m_values.insert(settingsKey(key), *value);
        else
            m_values.remove(settingsKey(key));
        m_pending[settingsKey(key)] = std::move(value);
        queue = !std::exchange(m_writeQueued, true);
    }
    // One write takes every change made until it starts.
    if (queue)
        writer().async([this] { writePending(); });
    emit changed(key);
}

void Preferences::sync()
{
    writer().sync([this] {
        writePending();
        readFile();
    });
}

QString Preferences::filePath() const { return m_filePath; }

std::optional<QString> Preferences::writeProblem() const
{
    const std::lock_guard lock(m_mutex);
    return m_writeProblem;
}

void Preferences::writePending()
{
    std::map<QString, std::optional<QVariant>> batch;
    {
        const std::lock_guard lock(m_mutex);
        batch.swap(m_pending);
        m_writeQueued = false;
    }
    if (batch.empty())
        return;
    // QSettings would wait up to 30 s for a lock a killed writer left.
    removeKilledWrite(m_filePath);
    QSettings settings(m_filePath, QSettings::IniFormat);
    for (const auto& [key, value] : batch) {
        if (value)
            settings.setValue(key, *value);
        else
            settings.remove(key);
    }
    settings.sync();
    // A format error is the file's old content, which QSettings replaced with what it could read.
    if (settings.status() != QSettings::AccessError)
        return;
    {
        // Kept for the next write, and over what the file says meanwhile: the app goes on with
        // the changes the user made. A newer change of the same key wins.
        const std::lock_guard lock(m_mutex);
        for (auto& [key, value] : batch)
            m_pending.try_emplace(key, std::move(value));
    }
    const QString folder = QFileInfo(m_filePath).absolutePath();
    noteWriteFailure(Paths::makeWritableFolder(folder).value_or(
        Paths::writeProblem(folder).value_or(QStringLiteral("the file cannot be written"))));
}

void Preferences::readFile()
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    Values values;
    QStringList dropped;
    for (const QString& key : settings.allKeys()) {
        QVariant value = settings.value(key);
        const qsizetype bytes = storedBytes(value);
        if (bytes > largestValueBytes) {
            logLine("[Pixoranda] ", QStringLiteral("Dropped the preference %1 from %2: its %3 bytes are more than any setting holds.")
                                     .arg(key, m_filePath)
                                     .arg(bytes));
            dropped << key;
            continue;
        }
        values.insert(key, std::move(value));
    }
    const std::lock_guard lock(m_mutex);
    // Changes not written yet are newer than the file.
    for (const auto& [key, value] : m_pending) {
        if (value)
            values.insert(key, *value);
        else
            values.remove(key);
    }
    m_values = std::move(values);
    // Out of the file too, so that later writes no longer read and rewrite it.
    for (const QString& key : dropped)
        m_pending.try_emplace(key, std::nullopt);
    if (!dropped.isEmpty() && !std::exchange(m_writeQueued, true))
        writer().async([this] { writePending(); });
}

void Preferences::noteWriteFailure(const QString& reason)
{
    const QString sentence = QStringLiteral("Settings cannot be kept: %1 cannot be written (%2). Changes last until Pixoranda quits.")
                                 .arg(QDir::toNativeSeparators(m_filePath), reason);
    {
        const std::lock_guard lock(m_mutex);
        if (!m_writeProblem)
            m_writeProblem = sentence;
        if (std::exchange(m_problemTold, true))
            return;
    }
    logLine("[Pixoranda] ", sentence);
    emit cannotKeepChanges(sentence);
}

void Preferences::sweepLeftovers()
{
    writer().async([this] {
        removeKilledWrite(m_filePath);
        // Qt's lock for taking over a stale lock, which only a holder of the lock itself removes.
        QLockFile held(lockPath(m_filePath));
        if (held.tryLock(0))
            removeAbandonedLock(lockPath(m_filePath) + QStringLiteral(".rmlock"));
    });
}

}
