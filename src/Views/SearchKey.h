#pragma once

#include <QByteArray>
#include <QStringView>

// The form in which texts are compared when the user searches: compatibility-decomposed
// with the combining marks dropped, then case-folded, as UTF-8, so that "resume" finds
// "Résumé" and "ﬁle" finds "FILE". Control characters are dropped, which leaves them free
// to separate texts in an index.
namespace SearchKey {

QByteArray fold(QStringView text);
void appendFolded(QByteArray &key, QStringView text);

} // namespace SearchKey
