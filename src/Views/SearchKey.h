#pragma once

#include <QByteArray>
#include <QStringView>

#include <vector>

// The form in which texts are compared when the user searches: compatibility-decomposed
// with the combining marks dropped, then case-folded, as UTF-8, so that "resume" finds
// "Résumé" and "ﬁle" finds "FILE". Control characters are dropped, which leaves them free
// to separate texts in an index.
//
// Decomposition and case folding work character by character (and the marks whose order
// decomposition would settle are dropped), so a key is the folded characters in a row; an
// instance remembers each character's folded form, which makes folding a million rows of
// any script quick. Use one instance from one thread.
class SearchKey
{
public:
    SearchKey();

    void append(QByteArray &key, QStringView text);

    static QByteArray fold(QStringView text);

private:
    // The folded form of characters of the Basic Multilingual Plane, once asked for.
    std::vector<QByteArray> m_folded;
    std::vector<bool> m_known;
};
