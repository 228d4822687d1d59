#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QString>

// Measuring and drawing text that wraps at word boundaries (or anywhere, for a
// word wider than the line), optionally cut after `maxLines` lines with an
// ellipsis at the end of the last one. Measuring and drawing agree exactly, so a
// row measured once is drawn in the height it was given. Each takes the text as
// TextLimit::bounded() gives it: a text of megabytes is measured and drawn by its
// beginning.
namespace WrappedText {

// Lines the text takes at `width`; never more than `maxLines` when that is > 0.
int lineCount(const QString &text, const QFont &font, qreal width, int maxLines = 0);
// Height of `lines` lines of `font`.
qreal heightOfLines(const QFont &font, int lines);
qreal height(const QString &text, const QFont &font, qreal width, int maxLines = 0);
// Draws from `topLeft`; returns the height used.
qreal draw(QPainter *painter, const QPointF &topLeft, qreal width, const QString &text, const QFont &font,
           const QColor &color, int maxLines = 0);

} // namespace WrappedText
