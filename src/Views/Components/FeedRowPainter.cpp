/*
 * Lays out and draws one feed row without being a widget itself. Nearly everything goes through
 * geometry(), which turns an item and a rectangle into the places of the dot, the texts, the meta
 * and the badge; the height queries read its height and paint() draws into its rectangles, so
 * measured and painted rows agree. Whether the badge is the item's own or the sample one is
 * decided in badgeText(), which measuring and painting share. The static functions at the end turn
 * the same item into text for screen readers and the clipboard.
 */
#include "FeedRowPainter.h"

#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/RoundedBackground.h"
#include "Views/Toolkit/TextStyle.h"
#include "Views/Toolkit/WrappedText.h"

#include <QCoreApplication>
#include <QFontMetricsF>

#include <cmath>

// The fonts are read once, here. After a change of the application font the painter has to be
// replaced by a new one, as FeedRow does, and the sample flag set again on the replacement.
FeedRowPainter::FeedRowPainter()
    : m_title(TextStyles::font(TextStyle::body))
    , m_titleUnread(TextStyles::font(TextStyle::body, QFont::DemiBold))
    , m_subtitle(TextStyles::font(TextStyle::caption))
    , m_meta(TextStyles::font(TextStyle::caption2))
    , m_badge(TextStyles::font(TextStyle::caption2, QFont::Medium))
{ }

void FeedRowPainter::setSample(bool sample)
{
    // The word is translated at this moment and kept, so a later change of language shows only
    // after another call. The stored text doubles as the flag that isSample() reads.
    m_sampleBadge = sample ? std::optional(sampleText()) : std::nullopt;
}

bool FeedRowPainter::isSample() const
{
    return m_sampleBadge.has_value();
}

QString FeedRowPainter::sampleText()
{
    //: The badge on a row of the built-in sample data, and the first word read for it.
    return QCoreApplication::translate("FeedRow", "Sample");
}

const std::optional<QString> &FeedRowPainter::badgeText(const FeedItem &item) const
{
    // Both branches are const optionals that outlive the call, so the reference points at the
    // member or into the item and no copy is made. It must not be kept longer than the item.
    return m_sampleBadge ? m_sampleBadge : item.badge;
}

bool FeedRowPainter::isUnread(const FeedItem &item)
{
    return item.unread.value_or(false);
}

const TextMeasurer &FeedRowPainter::titleMeasurer(const FeedItem &item) const
{
    // The unread title is demi-bold and so may wrap at other places. Measuring and painting both
    // choose the font here, or the title could need more lines than its rectangle has room for.
    return isUnread(item) ? m_titleUnread : m_title;
}

QFont FeedRowPainter::titleFont(const FeedItem &item) const
{
    return titleMeasurer(item).font();
}

QFont FeedRowPainter::subtitleFont() const
{
    return m_subtitle.font();
}

QFont FeedRowPainter::metaFont() const
{
    return m_meta.font();
}

QFont FeedRowPainter::badgeFont() const
{
    return m_badge.font();
}

QColor FeedRowPainter::dotColor(const FeedItem &item, const QPalette &palette) const
{
    // An item that is not unread, or does not say, still gets a dot, a faint one, so the titles of
    // all rows start at the same x.
    return isUnread(item) ? Colors::accent() : Colors::withOpacity(Colors::fixedSecondary(palette), 0.35);
}

// Size of the meta line with the badge capsule below it, as wide as the wider of the two. With a
// meta advance of 50.2 and a badge advance of 30, the widths are 51 and 30 + 2 * 7 = 44, so the
// column is 51 wide.
QSizeF FeedRowPainter::trailingSize(const FeedItem &item) const
{
    qreal width = 0;
    qreal height = 0;
    if (item.meta) {
        width = std::ceil(m_meta.advance(*item.meta));
        height = m_meta.heightOfLines(1);
    }
    // Tests whether a badge is set, not whether it has text: a set but empty one still takes up
    // its padding.
    if (const std::optional<QString> &badge = badgeText(item)) {
        const qreal badgeWidth = std::ceil(m_badge.advance(*badge)) + 2 * badgeHorizontalPadding;
        width = qMax(width, badgeWidth);
        height += (item.meta ? trailingSpacing : 0) + m_badge.heightOfLines(1) + 2 * badgeVerticalPadding;
    }
    return { width, height };
}

FeedRowPainter::Geometry FeedRowPainter::geometry(const FeedItem &item, const QRect &rect) const
{
    Geometry result;
    const std::optional<QString> &badge = badgeText(item);
    const bool hasTrailing = item.meta || badge;
    QSizeF trailing = trailingSize(item);
    // The trailing column takes what it needs but never squeezes the text below half the row.
    trailing.setWidth(qMin(trailing.width(), qMax<qreal>(0, rect.width() / 2.0)));
    // In a 320 wide row at x 0 with a trailing column of 60, the text starts at 9 + 12 = 21 and
    // ends at 320 - 60 - 12 = 248, which leaves it 227.
    const qreal textLeft = rect.left() + dotSize + spacing;
    const qreal textRight = rect.left() + rect.width() - (hasTrailing ? trailing.width() + spacing : 0);
    // A very narrow row would give a zero or negative width; the line counts and rectangles below
    // get at least 1.
    const qreal textWidth = qMax<qreal>(1, textRight - textLeft);

    const TextMeasurer &title = titleMeasurer(item);
    const qreal titleHeight = title.heightOfLines(title.lineCount(item.title, textWidth));
    const qreal subtitleHeight
        = m_subtitle.heightOfLines(m_subtitle.lineCount(item.subtitle, textWidth, subtitleMaxLines));
    const qreal textHeight = titleHeight + textSpacing + subtitleHeight;
    const qreal contentHeight = qMax<qreal>(qMax<qreal>(textHeight, trailing.height()), dotSize);
    // Content of 35.2 gives 36 + 2 * 4 = 44. Rounding up keeps the last line from being cut by a
    // fraction of a pixel.
    result.height = int(std::ceil(contentHeight)) + 2 * verticalPadding;

    // Everything is centred on the row's middle, as the stack aligns its children.
    const qreal top = rect.top() + verticalPadding;
    // The middle of the content, counted from the top of the rectangle. The rectangle's own height
    // is not read, so in a taller one the spare room stays below.
    const qreal middle = top + contentHeight / 2;
    result.dot = QRectF(rect.left(), middle - dotSize / 2.0, dotSize, dotSize);
    const qreal textTop = middle - textHeight / 2;
    result.title = QRectF(textLeft, textTop, textWidth, titleHeight);
    result.subtitle = QRectF(textLeft, textTop + titleHeight + textSpacing, textWidth, subtitleHeight);
    if (hasTrailing) {
        const qreal right = rect.left() + rect.width();
        // The block is centred as a whole and y then walks down it. The steps have to add up to
        // the height from trailingSize(): meta line, gap, then capsule.
        qreal y = middle - trailing.height() / 2;
        if (item.meta) {
            const qreal metaHeight = m_meta.heightOfLines(1);
            const qreal metaWidth = qMin(trailing.width(), std::ceil(m_meta.advance(*item.meta)));
            result.meta = QRectF(right - metaWidth, y, metaWidth, metaHeight);
            y += metaHeight + trailingSpacing;
        }
        if (badge) {
            const qreal badgeWidth
                = qMin(trailing.width(), std::ceil(m_badge.advance(*badge)) + 2 * badgeHorizontalPadding);
            const qreal badgeHeight = m_badge.heightOfLines(1) + 2 * badgeVerticalPadding;
            result.badge = QRectF(right - badgeWidth, y, badgeWidth, badgeHeight);
        }
    }
    return result;
}

int FeedRowPainter::heightForWidth(const FeedItem &item, int width) const
{
    // The height of 0 does no harm, since geometry() works the height out from the width and the
    // texts alone.
    return geometry(item, QRect(0, 0, width, 0)).height;
}

QSize FeedRowPainter::sizeHint(const FeedItem &item, int width) const
{
    return { width, heightForWidth(item, width) };
}

void FeedRowPainter::paint(QPainter *painter, const QRect &rect, const FeedItem &item,
                           const QPalette &palette) const
{
    const Geometry parts = geometry(item, rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    painter->setPen(Qt::NoPen);
    painter->setBrush(dotColor(item, palette));
    painter->drawEllipse(parts.dot);

    WrappedText::draw(painter, parts.title.topLeft(), parts.title.width(), item.title, titleFont(item),
                      Colors::primary(palette));
    WrappedText::draw(painter, parts.subtitle.topLeft(), parts.subtitle.width(), item.subtitle,
                      subtitleFont(), Colors::secondary(palette), subtitleMaxLines);

    if (item.meta) {
        painter->setFont(metaFont());
        painter->setPen(Colors::secondary(palette));
        // The rectangle is narrower than the text when the column was capped, and then the text is
        // elided. The extra 0.5 allows for small differences between the measurer's advances and
        // these metrics, which could otherwise elide a text that fits.
        const QString meta
            = QFontMetricsF(metaFont()).elidedText(*item.meta, Qt::ElideRight, parts.meta.width() + 0.5);
        painter->drawText(parts.meta.adjusted(0, 0, 1, 0), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                          meta);
    }
    if (const std::optional<QString> &text = badgeText(item)) {
        // A sample badge takes the offline notice's yellow, and the primary colour for
        // its word, which the accent would not keep readable on yellow.
        if (isSample()) {
            RoundedBackground::paintCapsule(painter, parts.badge, Colors::systemYellow(palette), 0.45);
            painter->setPen(Colors::primary(palette));
        } else {
            RoundedBackground::paintCapsule(painter, parts.badge, Colors::accent(), 0.15);
            painter->setPen(Colors::accent());
        }
        painter->setFont(badgeFont());
        const QRectF textRect = parts.badge.adjusted(badgeHorizontalPadding, badgeVerticalPadding,
                                                     -badgeHorizontalPadding + 1, -badgeVerticalPadding);
        const QString badge
            = QFontMetricsF(badgeFont()).elidedText(*text, Qt::ElideRight, textRect.width() + 0.5);
        painter->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, badge);
    }
    painter->restore();
}

QString FeedRowPainter::accessibleName(const FeedItem &item)
{
    return item.title;
}

QString FeedRowPainter::copyText(const FeedItem &item)
{
    if (item.subtitle.isEmpty())
        return item.title;
    return item.title + u'\n' + item.subtitle;
}

// Joins the texts with commas. A sample item with the subtitle "18 GB · 412 files", an empty meta
// and no unread mark gives "Sample, 18 GB · 412 files".
QString FeedRowPainter::accessibleDescription(const FeedItem &item, bool sample)
{
    QStringList parts;
    if (sample)
        parts << sampleText();
    parts << item.subtitle;
    if (item.meta && !item.meta->isEmpty())
        parts << *item.meta;
    if (!sample && item.badge && !item.badge->isEmpty())
        parts << *item.badge;
    if (isUnread(item))
        //: Read out after a feed row's texts when its item is marked unread.
        parts << QCoreApplication::translate("FeedRow", "unread");
    // The subtitle was added unchecked. An empty QString equals a null one, so this drops it and
    // no stray comma is read.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}
