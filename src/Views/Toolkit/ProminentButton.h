#pragma once

#include <QColor>
#include <QPushButton>

// A filled button in the accent colour with contrasting text, the look of a
// primary action, drawn the same under every widget style.
class ProminentButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ProminentButton(const QString &text, QWidget *parent = nullptr);

    QColor fillColor() const;
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_hovered = false;
};
