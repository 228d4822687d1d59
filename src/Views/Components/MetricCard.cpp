#include "MetricCard.h"

#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/RoundedBackground.h"
#include "Views/Toolkit/StyledLabel.h"

#include <QPainter>
#include <QVBoxLayout>

MetricCard::MetricCard(const Metric &metric, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("metricCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(lineSpacing);

    auto *label = new StyledLabel(metric.label.toUpper(), TextStyle::caption2, std::nullopt,
                                  StyledLabel::Foreground::secondary, this);
    label->setObjectName(QStringLiteral("metricLabel"));
    auto *value = new StyledLabel(metric.value, TextStyle::title2, QFont::DemiBold,
                                  StyledLabel::Foreground::primary, this);
    value->setObjectName(QStringLiteral("metricValue"));
    for (QLabel *line : { static_cast<QLabel *>(label), static_cast<QLabel *>(value) }) {
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    if (metric.detail) {
        auto *detail = new StyledLabel(*metric.detail, TextStyle::caption, std::nullopt,
                                       StyledLabel::Foreground::secondary, this);
        detail->setObjectName(QStringLiteral("metricDetail"));
        detail->setWordWrap(true);
        layout->addWidget(detail);
    }

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(metric.label);
    setAccessibleDescription(metric.detail ? metric.value + QStringLiteral(", ") + *metric.detail
                                           : metric.value);
}

void MetricCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedBackground::paintRoundedRect(&painter, rect(), cornerRadius, Colors::quaternary(palette()),
                                        backgroundOpacity);
}
