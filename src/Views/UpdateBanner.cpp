/*
 * Builds a row out of one update: an icon, the title with any notes below it, and a download
 * button when there is an address to open. The contents are read once, in the constructor. The
 * child widgets show them, while paintEvent() only fills the rounded background behind.
 */
#include "UpdateBanner.h"

#include "Views/Toolkit/Colors.h"
#include "Views/Toolkit/ElidedLabel.h"
#include "Views/Toolkit/ProminentButton.h"
#include "Views/Toolkit/RoundedBackground.h"
#include "Views/Toolkit/StyledLabel.h"
#include "Views/Toolkit/SymbolView.h"
#include "Views/Toolkit/UrlOpener.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

UpdateBanner::UpdateBanner(const AppUpdate &update, QWidget *parent)
    : QWidget(parent)
    , m_target(update.downloadTarget())
{
    setObjectName(QStringLiteral("updateBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(spacing);

    // Sized from a font derived from the application's, so the icon grows with the text.
    auto *icon = new SymbolView(QStringLiteral("arrow.down.circle.fill"),
                                SymbolView::sizeFor(TextStyles::font(TextStyle::title3)), this);
    icon->setObjectName(QStringLiteral("updateIcon"));
    icon->setTint(Colors::accent());
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new StyledLabel(title(update.version), TextStyle::subheadline, QFont::DemiBold,
                                       StyledLabel::Foreground::primary, this);
    titleLabel->setObjectName(QStringLiteral("updateTitle"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    // Without notes no label is made, so the title stands alone with no gap under it.
    if (!update.notes.isEmpty()) {
        auto *notes = new ElidedLabel(update.notes, 2, TextStyle::caption, std::nullopt,
                                      StyledLabel::Foreground::secondary, this);
        notes->setObjectName(QStringLiteral("updateNotes"));
        texts->addWidget(notes);
    }
    // The stretch of 1 gives the texts the spare width; the icon and the button have 0.
    row->addLayout(texts, 1);

    if (m_target) {
        auto *button = new ProminentButton(tr("Download"), this);
        button->setObjectName(QStringLiteral("downloadButton"));
        button->setAccessibleDescription(m_target->toDisplayString());
        // The lambda keeps its own copy of the address, and with `this` as context the connection
        // ends with the banner.
        const QUrl target = *m_target;
        connect(button, &QPushButton::clicked, this, [target] { UrlOpener::open(target); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The title wraps, so the height needed depends on the width; the flag states that in the size
    // policy.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title(update.version));
    setAccessibleDescription(update.notes);
}

QString UpdateBanner::title(const QString &version)
{
    //: %1 is the new version number, e.g. 1.2.0.
    return tr("Update available — v%1").arg(version);
}

const std::optional<QUrl> &UpdateBanner::target() const
{
    return m_target;
}

void UpdateBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedBackground::paintRoundedRect(&painter, rect(), cornerRadius, Colors::accent(), backgroundOpacity);
}
