#include "SectionLink.h"

#include "Views/Toolkit/FocusWash.h"
#include "Views/Toolkit/IconLabel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

SectionLink::SectionLink(const QString &symbol, const QString &title, TextStyle style, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(new IconLabel(symbol, title, style, std::nullopt, this))
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // As tall as its title needs at the width it is given, like the heading it replaces.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Clicks anywhere on the heading, text or symbol, belong to the link.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    // No margins: the heading stands exactly where a plain one would.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
}

IconLabel *SectionLink::label() const
{
    return m_label;
}

void SectionLink::paintEvent(QPaintEvent *)
{
    // The label paints the heading itself; the link adds only its focus mark, the same
    // rounded wash as a focused row.
    if (!hasFocus())
        return;
    QPainter painter(this);
    FocusWash::paint(&painter, QRectF(rect()), palette());
}

void SectionLink::keyPressEvent(QKeyEvent *event)
{
    // Space is the button's own; a link also follows Return and Enter.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
