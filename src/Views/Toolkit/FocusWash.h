#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;
class QPalette;

// The app's keyboard-focus mark: a faint rounded wash in the text's colour, behind what has
// the focus, the same on a list row, a heading link and a form row.
//
// paint() draws it for widgets that paint themselves. A FocusWash widget puts it behind
// standard controls: given an area (a form section), it lies under the area's children and
// reaches a little past whichever control inside has the focus, so the mark shows around
// the control however the style draws the control itself.
class FocusWash : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 6;

    explicit FocusWash(QWidget *area);

    static void paint(QPainter *painter, const QRectF &rect, const QPalette &palette);

    // Where the mark lies in the area, or an empty rectangle when nothing inside has the focus.
    QRect markedRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *focused);
    void watchPath(bool watch);

    QWidget *m_area;
    QPointer<QWidget> m_target;
};
