#pragma once

#include "Models/FeedItem.h"
#include "Views/Toolkit/TextMeasurer.h"

#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// Measures and paints one feed row: unread dot, title and subtitle, and a trailing
// column with the meta text and the badge. The dashboard's FeedRow widget and the
// section list's delegate both draw through this, so they look the same.
class FeedRowPainter
{
public:
    static constexpr int dotSize = 9;
    static constexpr int spacing = 12;
    static constexpr int verticalPadding = 4;
    static constexpr int textSpacing = 3;
    static constexpr int trailingSpacing = 4;
    static constexpr int badgeHorizontalPadding = 7;
    static constexpr int badgeVerticalPadding = 2;
    static constexpr int subtitleMaxLines = 2;

    // Where each part goes in a row of a given rectangle.
    struct Geometry
    {
        QRectF dot;
        QRectF title;
        QRectF subtitle;
        QRectF meta; // empty when there is no meta
        QRectF badge; // the capsule; empty when there is no badge
        int height = 0;
    };

    FeedRowPainter();

    // Rows of sample data (shown while the backend cannot be used) carry a "Sample" badge
    // in place of their own, so that no screenshot or screen reader takes them for the
    // person's files.
    void setSample(bool sample);
    bool isSample() const;
    static QString sampleText();

    int heightForWidth(const FeedItem &item, int width) const;
    QSize sizeHint(const FeedItem &item, int width) const;
    Geometry geometry(const FeedItem &item, const QRect &rect) const;
    // `palette`'s WindowText is the row's primary text colour.
    void paint(QPainter *painter, const QRect &rect, const FeedItem &item, const QPalette &palette) const;

    QFont titleFont(const FeedItem &item) const;
    QFont subtitleFont() const;
    QFont metaFont() const;
    QFont badgeFont() const;
    QColor dotColor(const FeedItem &item, const QPalette &palette) const;

    // What assistive technologies read for a row: the title as its name, the other
    // texts (and "unread") as its description; a sample row's description starts with
    // "Sample" and names the badge it shows in place of the item's own.
    static QString accessibleName(const FeedItem &item);
    static QString accessibleDescription(const FeedItem &item, bool sample = false);
    // What "Copy" puts on the clipboard for a row: the title, and the subtitle on a line
    // of its own when there is one. The date and the badge stay behind: out of the list
    // they say little, while title and subtitle name the thing itself.
    static QString copyText(const FeedItem &item);

private:
    static bool isUnread(const FeedItem &item);
    const TextMeasurer &titleMeasurer(const FeedItem &item) const;
    QSizeF trailingSize(const FeedItem &item) const;
    // The badge on display: the item's own, or "Sample".
    const std::optional<QString> &badgeText(const FeedItem &item) const;

    // Measuring goes through cached advances: a long list measures every row's height.
    TextMeasurer m_title;
    TextMeasurer m_titleUnread;
    TextMeasurer m_subtitle;
    TextMeasurer m_meta;
    TextMeasurer m_badge;
    // "Sample" while the rows are sample data.
    std::optional<QString> m_sampleBadge;
};
