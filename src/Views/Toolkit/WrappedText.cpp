/*
 * Measures and draws wrapped text in the same steps: the text is bounded, tried on one line, and
 * only then laid out by Lines. lineCount() and draw() have to keep these steps alike, because a
 * row gets its height from one and is filled by the other.
 */
#include "WrappedText.h"

#include "TextLimit.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace {

bool fitsOnOneLine(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    // A newline rules out the short cut however narrow the text is, since the line break then has
    // to come from a layout.
    return !text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= width;
}

QString forLayout(QString text)
{
    // QTextLayout breaks lines at U+2028, not at '\n'.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Lays out lines until the text is used up or `maxLines` are placed.
struct Lines
{
    Lines(const QString &text, const QFont &font, qreal width, int maxLines)
        : layout(forLayout(text), font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        // A `maxLines` of 0 or less sets no limit, and the loop ends when the layout has no text
        // left.
        while (maxLines <= 0 || count < maxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width decides how much text this line takes, so it must be set before the next
            // line is created.
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        const QTextLine last = layout.lineAt(count - 1);
        // With 100 characters and a last line that starts at 40 and holds 38, 78 < 100: text is
        // left over, and draw() elides that line.
        truncated = count > 0 && last.textStart() + last.textLength() < layout.text().length();
    }

    QTextLayout layout;
    int count = 0;
    bool truncated = false;
};

} // namespace

int WrappedText::lineCount(const QString &wholeText, const QFont &font, qreal width, int maxLines)
{
    const QString text = TextLimit::bounded(wholeText);
    const QFontMetricsF metrics(font);
    if (fitsOnOneLine(text, metrics, width))
        return 1;
    // Anything wider than one line needs at least two: no layout needed to know that.
    if (maxLines == 2 && !text.contains(QLatin1Char('\n')))
        return 2;
    return qMax(1, Lines(text, font, width, maxLines).count);
}

qreal WrappedText::heightOfLines(const QFont &font, int lines)
{
    const QFontMetricsF metrics(font);
    // A height of 17 and a line spacing of 18.2 give 17 + 2 × 18.2 = 53.4 for three lines, rounded
    // up to 54.
    return lines <= 0 ? 0 : std::ceil(metrics.height() + (lines - 1) * metrics.lineSpacing());
}

qreal WrappedText::height(const QString &text, const QFont &font, qreal width, int maxLines)
{
    return heightOfLines(font, lineCount(text, font, width, maxLines));
}

qreal WrappedText::draw(QPainter *painter, const QPointF &topLeft, qreal width, const QString &wholeText,
                        const QFont &font, const QColor &color, int maxLines)
{
    const QString text = TextLimit::bounded(wholeText);
    const QFontMetricsF metrics(font);
    painter->save();
    painter->setFont(font);
    painter->setPen(color);
    qreal used = 0;
    if (fitsOnOneLine(text, metrics, width)) {
        painter->drawText(topLeft + QPointF(0, metrics.ascent()), text);
        used = heightOfLines(font, 1);
    } else {
        Lines lines(text, font, width, maxLines);
        for (int i = 0; i < lines.count; ++i) {
            const QTextLine line = lines.layout.lineAt(i);
            const QPointF origin = topLeft + QPointF(0, i * metrics.lineSpacing());
            if (i == lines.count - 1 && lines.truncated) {
                // Everything from this line's start goes to elidedText(), not just the line's own
                // share, so the cut falls where the width runs out. The result is drawn as a
                // single line, hence spaces for the separators.
                QString rest = lines.layout.text().mid(line.textStart());
                rest.replace(QChar::LineSeparator, QLatin1Char(' '));
                const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
                painter->drawText(origin + QPointF(0, metrics.ascent()), elided);
            } else {
                // The layout's own y is taken off again, which leaves line i at i × line spacing,
                // as heightOfLines() counts it.
                line.draw(painter, origin - QPointF(0, line.y()));
            }
        }
        used = heightOfLines(font, lines.count);
    }
    painter->restore();
    return used;
}
