/*
 * Writes the snapshot as JSON, one document per language, without making a FeedItem for each file.
 * The constructor keeps the scan's figures but not its file lists, writes the whole English
 * document and remembers which stretch of it holds the file rows. For another language, document()
 * encodes a snapshot without file rows, copies that stretch into it and caches the result. This
 * works because file rows do not depend on the language. After construction the cached documents
 * are reached under a lock.
 */
#include "FolderSnapshotDocuments.h"

#include "FolderSnapshotBuilder.h"
#include "Models/AppSection.h"
#include "Models/SnapshotJson.h"

#include <QTimeZone>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Appends UTF-8 text as the inside of a JSON string, escaped as SnapshotJson does.
void appendEscaped(QByteArray &json, QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    for (const char byte : utf8) {
        // Plain char may be signed: without the cast, the bytes of a multi-byte character would
        // compare as negative and be escaped. As it is, everything from 0x80 up passes unchanged.
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code != '"' && code != '\\') {
            json += byte;
            continue;
        }
        json += '\\';
        switch (code) {
        case '"':
        case '\\':
            json += byte;
            break;
        case '\n':
            json += 'n';
            break;
        case '\r':
            json += 'r';
            break;
        case '\t':
            json += 't';
            break;
        case '\b':
            json += 'b';
            break;
        case '\f':
            json += 'f';
            break;
        default:
            json += "u00";
            json += hex[code >> 4];
            json += hex[code & 0xf];
        }
    }
}

void appendEscaped(QByteArray &json, const QString &text)
{
    appendEscaped(json, QByteArrayView(text.toUtf8()));
}

// A raw file name as the app shows it, escaped: printable ASCII as it is, the rest through
// DisplayText::fileName() (replacement characters for what is not UTF-8 or not printable).
void appendName(QByteArray &json, QByteArrayView raw)
{
    for (const char byte : raw) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code >= 0x7f) {
            // Nothing has been written yet at this point, so one such byte sends the whole name
            // through fileName() and no half of it is left behind.
            appendEscaped(json, DisplayText::fileName(raw));
            return;
        }
    }
    appendEscaped(json, raw);
}

// DisplayText::fileSize() in English, without a string: "512 B", "2.1 MB", "42 GB".
void appendFileSize(QByteArray &json, qint64 bytes)
{
    // Filled from the end backwards, as digits come out last first. The number never needs more
    // than three characters, as in "999" or "9.2".
    char buffer[32];
    char *end = buffer + sizeof buffer;
    char *out = end;
    const auto prependNumber = [&](qint64 value) {
        // The body runs once even for 0, which gives "0" and not an empty text.
        do {
            *--out = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
    };
    if (bytes < 1000) {
        prependNumber(std::max<qint64>(0, bytes));
        json.append(out, end - out);
        json += " B";
        return;
    }
    static constexpr const char *units[] = { "KB", "MB", "GB", "TB", "PB", "EB" };
    constexpr std::size_t unitCount = std::size(units);
    double value = double(bytes) / 1000;
    std::size_t unit = 0;
    // 2,097,152 bytes become 2097.152 KB and then 2.097152 MB, shown as 2.1 MB.
    while (value >= 1000 && unit + 1 < unitCount) {
        value /= 1000;
        ++unit;
    }
    double shown = std::round(value * 10) / 10;
    // Tested on the rounded value: 9,960 bytes are 9.96 KB, which rounds to 10.0 and is written as
    // "10 KB". Rounding can also reach the next unit: 999,700 bytes round to 1000 KB and become "1
    // MB".
    if (shown >= 10) {
        shown = std::round(value);
        if (shown >= 1000 && unit + 1 < unitCount) {
            ++unit;
            shown = 1;
        }
    }
    if (shown < 10 && shown != std::floor(shown)) {
        // Whole tenths avoid a digit lost to binary fractions: 2.1 gives 21, written as '1', '.',
        // '2' from the back. A whole number such as 2.0 takes the other branch and shows no
        // decimals.
        const qint64 tenths = std::llround(shown * 10);
        *--out = char('0' + tenths % 10);
        *--out = '.';
        prependNumber(tenths / 10);
    } else {
        prependNumber(qint64(shown));
    }
    json.append(out, end - out);
    json += ' ';
    json += units[unit];
}

// The rows of one list, written as build() makes them.
class RowWriter
{
public:
    RowWriter(const QString &rootName, const QDateTime &now, QByteArray &json)
        : m_now(now)
        , m_json(json)
    {
        appendEscaped(m_rootName, rootName);
    }

    // Recent lists only the files of the week before "now", and marks the day's as new.
    void write(const ScannedFiles &files, AppSection listed)
    {
        const bool recent = listed == AppSection::recent;
        const QByteArray section = listed.rawValue().toUtf8();
        const QByteArray idPrefix = section.toLower() + '/';
        const qint64 nowMs = m_now.toMSecsSinceEpoch();
        // Folder numbers belong to one list, so the cached texts must not carry over to the next.
        // The day and m_first do carry over, which puts the comma between two lists.
        m_folders.assign(std::size_t(files.folderCount()), QByteArray());
        m_folderKnown.assign(std::size_t(files.folderCount()), false);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const ScannedFiles::Record &file = files.record(i);
            if (recent && file.modifiedMs < nowMs - FolderScan::recentWithinMs)
                break; // newest first: the rest are older still
            const QByteArray &folder = folderText(files, i);
            m_json += m_first ? "{\"id\":\"" : ",{\"id\":\"";
            m_first = false;
            m_json += idPrefix;
            if (!folder.isEmpty()) {
                m_json += folder;
                m_json += '/';
            }
            // An offset and not a pointer, because writing the name may move the buffer. The title
            // repeats these bytes, so each name is decoded and escaped once.
            const qsizetype nameStart = m_json.size();
            appendName(m_json, files.rawName(i));
            const qsizetype nameLength = m_json.size() - nameStart;
            m_json += "\",\"section\":\"";
            m_json += section;
            m_json += "\",\"title\":\"";
            m_json.append(m_json.constData() + nameStart, nameLength);
            m_json += "\",\"subtitle\":\"";
            appendFileSize(m_json, file.size);
            m_json += " \xc2\xb7 ";
            // Both texts are escaped already; an empty folder means the file lies at the top.
            m_json += folder.isEmpty() ? m_rootName : folder;
            m_json += "\",\"meta\":\"";
            m_json += dayText(file.modifiedMs);
            m_json += recent && file.modifiedMs > nowMs - FolderScan::newWithinMs ? "\",\"unread\":true}"
                                                                                  : "\"}";
        }
    }

private:
    const QByteArray &folderText(const ScannedFiles &files, qsizetype index)
    {
        // A flag of its own is needed because an empty text is a valid result, that of the top
        // folder. The returned reference holds until the next write() resets the vectors.
        const auto folder = std::size_t(files.record(index).folder);
        if (!m_folderKnown[folder]) {
            appendEscaped(m_folders[folder], DisplayText::fileName(files.rawFolder(index)));
            m_folderKnown[folder] = true;
        }
        return m_folders[folder];
    }

    // The relative day, worked out once per calendar day rather than per file.
    const QByteArray &dayText(qint64 modifiedMs)
    {
        // Rows come newest first, so files of one day follow each other and mostly hit this range.
        // It includes its start but not its end.
        if (modifiedMs >= m_dayStartMs && modifiedMs < m_dayEndMs)
            return m_dayText;
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(modifiedMs);
        m_dayText.clear();
        appendEscaped(m_dayText, DisplayText::relativeDay(when, m_now));
        const QTimeZone zone = m_now.timeZone();
        const QDate day = when.toTimeZone(zone).date();
        m_dayStartMs = QDateTime(day, QTime(0, 0), zone).toMSecsSinceEpoch();
        // Taken from the next day's midnight, not by adding 24 hours, since a day on which the
        // clocks change is shorter or longer.
        m_dayEndMs = QDateTime(day.addDays(1), QTime(0, 0), zone).toMSecsSinceEpoch();
        // Where midnight is skipped or repeated, keep only this one instant.
        if (modifiedMs < m_dayStartMs || modifiedMs >= m_dayEndMs) {
            m_dayStartMs = modifiedMs;
            m_dayEndMs = modifiedMs + 1;
        }
        return m_dayText;
    }

    QDateTime m_now;
    QByteArray &m_json;
    QByteArray m_rootName;
    std::vector<QByteArray> m_folders;
    std::vector<bool> m_folderKnown;
    bool m_first = true;
    QByteArray m_dayText;
    // Start and end both 0 make an empty range, so the first file works out its day.
    qint64 m_dayStartMs = 0;
    qint64 m_dayEndMs = 0;
};

} // namespace

namespace {

// A snapshot without file rows, cut where they go: after `"items":[`, before the other items.
struct Frame
{
    QByteArray bytes;
    // Offset just behind the '[' of the items array, where the rows go in.
    qsizetype items = 0;
    // Tells whether other items follow the rows, which then need a comma after them.
    bool moreItems = false;
};

Frame frame(const AppSnapshot &snapshot)
{
    Frame frame;
    frame.bytes = SnapshotJson::encode(snapshot);
    // No string holds an unescaped quote, so the first match is the key itself.
    static constexpr QByteArrayView key(",\"items\":[");
    // Relies on SnapshotJson writing no spaces here and putting `items` after another member,
    // since the match includes the comma in front.
    frame.items = frame.bytes.indexOf(key) + key.size();
    frame.moreItems = frame.bytes.at(frame.items) != ']';
    return frame;
}

} // namespace

FolderSnapshotDocuments::FolderSnapshotDocuments(const FolderScan &scan, QString ownerName,
                                                 VolumeUsage volume, const QDateTime &now)
    : m_ownerName(std::move(ownerName))
    , m_volume(volume)
    , m_now(now)
{
    m_summary.source = scan.source;
    m_summary.rootName = scan.rootName;
    m_summary.fileCount = scan.fileCount;
    // The sizes are noted because the lists stay behind; headline() reads them to tell whether a
    // list was cut.
    m_summary.listedCount = scan.newest.size();
    m_summary.sharedListedCount = scan.newestShared.size();
    m_summary.totalBytes = scan.totalBytes;
    m_summary.sharedCount = scan.sharedCount;
    m_summary.recentCount = scan.recentCount;
    m_summary.skippedCount = scan.skippedCount;
    m_summary.beyondPathLimit = scan.beyondPathLimit;
    m_summary.buckets = scan.buckets;

    // Which lists the bound cut is known from the lists, which the summary leaves out.
    m_sectionTotals = FolderSnapshotBuilder::sectionTotals(scan, now);

    // The English document is written in place, rows and all; the other languages take
    // its rows from it.
    const Frame english = frame(withoutRows(DisplayText::Language::English));
    QByteArray &document = m_documents[std::size_t(DisplayText::Language::English)];
    // About 140 bytes a row: enough for most, so the buffer rarely moves.
    document.reserve(english.bytes.size() + (scan.newest.size() * 2 + scan.newestShared.size()) * 140);
    // The start of the frame up to the '[', then the rows, then the rest of the frame.
    document.append(english.bytes.constData(), english.items);
    m_rowsStart = document.size();
    RowWriter rows(scan.rootName, now, document);
    // One writer for all three lists, in the order build() uses, so the commas between them come
    // out right.
    rows.write(scan.newest, AppSection::files);
    rows.write(scan.newestShared, AppSection::shared);
    rows.write(scan.newest, AppSection::recent);
    m_rowsLength = document.size() - m_rowsStart;
    // The comma belongs only between two non-empty parts; with no buckets or no file rows it would
    // make the JSON invalid.
    if (english.moreItems && m_rowsLength > 0)
        document += ',';
    document.append(english.bytes.constData() + english.items, english.bytes.size() - english.items);
}

AppSnapshot FolderSnapshotDocuments::withoutRows(DisplayText::Language language) const
{
    AppSnapshot snapshot = FolderSnapshotBuilder::build(m_summary, m_ownerName, m_volume, m_now, language);
    // Replaces what build() worked out from the summary: with no rows to count, it would report
    // Recent as cut whenever recentCount is above 0.
    snapshot.sectionTotals = m_sectionTotals;
    return snapshot;
}

QByteArray FolderSnapshotDocuments::document(QStringView language) const
{
    return document(DisplayText::language(language));
}

QByteArray FolderSnapshotDocuments::document(DisplayText::Language language) const
{
    // Held while the document is made, so two callers asking for the same language do not both
    // build it.
    const std::lock_guard guard(m_lock);
    QByteArray &cached = m_documents[std::size_t(language)];
    // Empty means not made yet; a finished document holds at least its frame.
    if (!cached.isEmpty())
        return cached;
    const Frame localized = frame(withoutRows(language));
    // Filled by the constructor, so a request for English has returned above, and `cached` is a
    // different array from the one read here.
    const QByteArray &english = m_documents[std::size_t(DisplayText::Language::English)];
    cached.reserve(localized.bytes.size() + m_rowsLength + 1);
    cached.append(localized.bytes.constData(), localized.items);
    cached.append(english.constData() + m_rowsStart, m_rowsLength);
    if (localized.moreItems && m_rowsLength > 0)
        cached += ',';
    cached.append(localized.bytes.constData() + localized.items, localized.bytes.size() - localized.items);
    return cached;
}
