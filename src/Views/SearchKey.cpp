#include "SearchKey.h"

#include <QString>

namespace {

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

} // namespace

void SearchKey::appendFolded(QByteArray &key, QStringView text)
{
    // Most texts are plain ASCII: lower-casing is all the folding they need, and it is what
    // keeps building an index of a million rows quick.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            if (code < 0x20 || code == 0x7f)
                continue;
            key += char(code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code);
        }
        return;
    }
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!isDropped(c))
            kept += c;
    }
    key += kept.toCaseFolded().toUtf8();
}

QByteArray SearchKey::fold(QStringView text)
{
    QByteArray key;
    appendFolded(key, text);
    return key;
}
