/*
 * Sets an icon label inside equal padding and paints a yellow rounded background under it, with
 * the height following from the width.
 */
#include "OfflineBanner.h"

#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/IconLabel.h"
#include "Views/Toolkit/RoundedBackground.h"
#include "Views/Toolkit/StyledLabel.h"

#include <QPainter>
#include <QVBoxLayout>

OfflineBanner::OfflineBanner(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("offlineBanner"));
    auto *label = new IconLabel(QStringLiteral("wifi.slash"), text(), TextStyle::caption, std::nullopt, this);
    label->textLabel()->setObjectName(QStringLiteral("offlineText"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(label);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes the surrounding layout ask for a height at the width it gives, which QWidget answers
    // from the layout above.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString OfflineBanner::text()
{
    return tr("Offline — showing sample data. Start the backend to sync.");
}

void OfflineBanner::paintEvent(QPaintEvent *)
{
    // Qt paints a parent before its children, so the fill ends up behind the label.
    QPainter painter(this);
    RoundedBackground::paintRoundedRect(&painter, rect(), cornerRadius, Colors::systemYellow(palette()),
                                        backgroundOpacity);
}
