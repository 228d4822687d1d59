/*
 * Builds one figure as a column of up to three wrapped labels and paints a rounded, translucent
 * background behind them. The constructor does all the work: it shortens the texts, creates the
 * labels as children of the card, and sets the size policy and the accessible texts. The metric is
 * not kept, so a card shows the same figure for its whole life.
 */
#include "MetricCard.h"

#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/RoundedBackground.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/TextLimit.h"

#include <QPainter>
#include <QVBoxLayout>

MetricCard::MetricCard(const Metric &metric, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("metricCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(lineSpacing);

    // Cut before upper-casing: that too takes time in proportion to the text.
    const QString label = TextLimit::bounded(metric.label);
    const QString value = TextLimit::bounded(metric.value);
    const std::optional<QString> detail
        = metric.detail ? std::optional(TextLimit::bounded(*metric.detail)) : std::nullopt;

    auto *labelLine = new StyledLabel(label.toUpper(), TextStyle::caption2, std::nullopt,
                                      StyledLabel::Foreground::secondary, this);
    labelLine->setObjectName(QStringLiteral("metricLabel"));
    auto *valueLine
        = new StyledLabel(value, TextStyle::title2, QFont::DemiBold, StyledLabel::Foreground::primary, this);
    valueLine->setObjectName(QStringLiteral("metricValue"));
    // The order of the list is the order on screen. Both casts are needed because a braced list
    // must have a single element type.
    for (QLabel *line : { static_cast<QLabel *>(labelLine), static_cast<QLabel *>(valueLine) }) {
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    if (detail) {
        auto *detailLine = new StyledLabel(*detail, TextStyle::caption, std::nullopt,
                                           StyledLabel::Foreground::secondary, this);
        detailLine->setObjectName(QStringLiteral("metricDetail"));
        detailLine->setWordWrap(true);
        layout->addWidget(detailLine);
    }

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Wrapped labels grow taller as the card gets narrower; with this flag a surrounding layout
    // asks for the height that fits the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The label is given in its own case, not in the capitals shown. A value "42 GB" with the
    // detail "of 100 GB" is described as "42 GB, of 100 GB".
    setAccessibleName(label);
    setAccessibleDescription(detail ? value + QStringLiteral(", ") + *detail : value);
}

void MetricCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedBackground::paintRoundedRect(&painter, rect(), cornerRadius, Colors::quaternary(palette()),
                                        backgroundOpacity);
}
