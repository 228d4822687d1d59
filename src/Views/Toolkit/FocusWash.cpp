#include "FocusWash.h"

#include "Colors.h"
#include "RoundedBackground.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal washOpacity = 0.8;
// How far the mark reaches past the control: enough to be seen around a field or button
// whose own frame covers all of its rectangle.
constexpr int margin = 4;

} // namespace

FocusWash::FocusWash(QWidget *area)
    : QWidget(area)
    , m_area(area)
{
    setObjectName(u"focusWash"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_area->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    follow(QApplication::focusWidget());
}

void FocusWash::paint(QPainter *painter, const QRectF &rect, const QPalette &palette)
{
    RoundedBackground::paintRoundedRect(painter, rect, cornerRadius, Colors::quaternary(palette),
                                        washOpacity);
}

QRect FocusWash::markedRect() const
{
    if (!m_target || !m_target->isVisible())
        return {};
    // The control alone, not its row: a row may hold more than one (a field and its button).
    const QRect control(m_target->mapTo(m_area, QPoint(0, 0)), m_target->size());
    return control.adjusted(-margin, -margin, margin, margin) & rect();
}

void FocusWash::follow(QWidget *focused)
{
    QWidget *target = focused && focused != this && m_area->isAncestorOf(focused) ? focused : nullptr;
    if (target == m_target)
        return;
    watchPath(false);
    m_target = target;
    watchPath(true);
    if (m_target) {
        setGeometry(m_area->rect());
        // Under the area's children, over the area's own background.
        lower();
        show();
        update();
    } else {
        hide();
    }
}

// The control and the widgets between it and the area: a move of any of them moves the mark.
void FocusWash::watchPath(bool watch)
{
    for (QWidget *each = m_target; each && each != m_area; each = each->parentWidget())
        if (watch)
            each->installEventFilter(this);
        else
            each->removeEventFilter(this);
}

bool FocusWash::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_area)
            setGeometry(m_area->rect());
        update();
        break;
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusWash::paintEvent(QPaintEvent *)
{
    const QRect marked = markedRect();
    if (marked.isEmpty())
        return;
    QPainter painter(this);
    paint(&painter, QRectF(marked), palette());
}
