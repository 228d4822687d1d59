/*
 * Folds text into UTF-8 search keys appended to the caller's buffer. ASCII is folded directly;
 * other characters go through Qt's normalization and case folding, and those of one UTF-16 unit
 * are cached per instance. The static fold starts with an empty cache on each call.
 */
#include "SearchKey.h"

#include <QString>

#include <cstring>

namespace {

constexpr size_t planeSize = 0x10000;

bool isDropped(QChar c)
{
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
        return true;
    default:
        return false;
    }
}

QByteArray foldSlowly(QStringView text)
{
    // Decomposing first splits é into e and U+0301, so the mark can be dropped alone.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (!isDropped(c))
            kept += c;
    return kept.toCaseFolded().toUtf8();
}

} // namespace

SearchKey::SearchKey() = default;

void SearchKey::append(QByteArray &key, QStringView text)
{
    // Room for the common case, ASCII, written through a pointer; anything longer grows it.
    qsizetype used = key.size();
    key.resize(used + text.size());
    const auto reserve = [&](qsizetype more) {
        // In a key that starts empty, ﬁ reserves one byte but folds to two: 0 + 2 exceeds 1, so
        // the key grows to 2.
        if (used + more > key.size())
            key.resize(qMax(used + more, key.size() + key.size() / 2));
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t code = text[i].unicode();
        if (code < 0x80) {
            if (code < 0x20 || code == 0x7f)
                continue;
            reserve(1);
            key.data()[used++] = char(code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code);
            continue;
        }
        QByteArray pairFolded;
        const QByteArray *folded = nullptr;
        // A pair is folded whole and not cached; a lone surrogate takes the table path below.
        if (QChar::isHighSurrogate(code) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            pairFolded = foldSlowly(text.mid(i, 2));
            folded = &pairFolded;
            ++i;
        } else {
            // Allocated at the first non-ASCII character and not resized again, so `folded` may
            // point into it.
            if (m_known.empty()) {
                m_folded.resize(planeSize);
                m_known.assign(planeSize, false);
            }
            if (!m_known[code]) {
                m_folded[code] = foldSlowly(text.mid(i, 1));
                m_known[code] = true;
            }
            folded = &m_folded[code];
        }
        reserve(folded->size());
        std::memcpy(key.data() + used, folded->constData(), size_t(folded->size()));
        used += folded->size();
    }
    // Cuts the room dropped characters left: a, tab, b reserves 3 bytes and keeps 2.
    key.resize(used);
}

QByteArray SearchKey::fold(QStringView text)
{
    QByteArray key;
    SearchKey folder;
    folder.append(key, text);
    return key;
}
