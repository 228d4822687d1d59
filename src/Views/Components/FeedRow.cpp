#include "FeedRow.h"

#include "Views/Toolkit/FocusWash.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

namespace {
// What a row asks for before its container gives it a width.
constexpr int preferredWidth = 320;
} // namespace

FeedRow::FeedRow(const FeedItem &item, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
{
    setObjectName(QStringLiteral("feedRow"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(FeedRowPainter::accessibleName(m_item));
    setAccessibleDescription(FeedRowPainter::accessibleDescription(m_item));

    // A row does nothing when clicked, so it has no hover highlight that would promise
    // otherwise; it takes the focus (Tab or click) only so that it can be copied.
    setFocusPolicy(Qt::StrongFocus);
    QAction *copy = createCopyAction(this);
    connect(copy, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(FeedRowPainter::copyText(m_item)); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

QAction *FeedRow::createCopyAction(QWidget *parent)
{
    auto *copy = new QAction(tr("Copy"), parent);
    copy->setObjectName(QStringLiteral("copyRowAction"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    return copy;
}

void FeedRow::setSample(bool sample)
{
    if (sample == m_painter.isSample())
        return;
    m_painter.setSample(sample);
    setAccessibleDescription(FeedRowPainter::accessibleDescription(m_item, sample));
    updateGeometry();
    update();
}

bool FeedRow::isSample() const
{
    return m_painter.isSample();
}

const FeedItem &FeedRow::item() const
{
    return m_item;
}

const FeedRowPainter &FeedRow::rowPainter() const
{
    return m_painter;
}

bool FeedRow::hasHeightForWidth() const
{
    return true;
}

int FeedRow::heightForWidth(int width) const
{
    return m_painter.heightForWidth(m_item, width);
}

QSize FeedRow::sizeHint() const
{
    return m_painter.sizeHint(m_item, preferredWidth);
}

QSize FeedRow::minimumSizeHint() const
{
    return { FeedRowPainter::dotSize + FeedRowPainter::spacing + 40, heightForWidth(preferredWidth) };
}

void FeedRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (hasFocus()) {
        // The section list's focus mark, so a focused row looks the same everywhere.
        FocusWash::paint(&painter, QRectF(rect()), palette());
    }
    m_painter.paint(&painter, rect(), m_item, palette());
}

void FeedRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        const bool sample = m_painter.isSample();
        m_painter = FeedRowPainter();
        m_painter.setSample(sample);
        updateGeometry();
    }
}
